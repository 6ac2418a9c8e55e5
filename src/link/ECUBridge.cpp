#include "link/ECUBridge.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kLiveFirst = 4096;
constexpr int kBitmapFirst = 4117;
constexpr int kBitmapCount = 16;
constexpr int kBitmapBlockBytes = 32;
constexpr int kBitmapRegisterBytes = 512;
constexpr int kDataFirst = 4136;
constexpr int kDataHalf = 26;
constexpr int kData2First = 4200;
constexpr int kWastegateRegister = 4152;
constexpr int kAdvanceFirst = 4184;
constexpr int kAdvanceFiltered = 4185;
constexpr int kVvtFirst = 4192;
constexpr int kOverrideRegister = 4202;
constexpr int kInjectorSelectRegister = 4203;
constexpr int kOutputEnableRegister = 4204;
constexpr int kInjectorResultsFirst = 4250;
constexpr int kInjectorResultsHalf = 25;
constexpr int kInjectorCount = 4;
constexpr int kSpeedFirst = 4188;
constexpr int kSpeedLast = 4191;

constexpr int kWriteRunBytes = 10;
constexpr int kReadRunBytes = 52;
constexpr int kFiringIntervalOffset = 5132;

constexpr std::uint8_t kNoWastegate = 128;
constexpr std::int16_t kNoAdvance = -32768;
constexpr std::uint16_t kNoCamRaw = EcuMirror::kNoCamRaw;
constexpr std::uint8_t kNoCamByte = EcuMirror::kNoCamByte;

struct Run {
    int first = 0;   // even ImageOffset
    int length = 0;  // even byte count
};

// The lowest run of bytes from first on for which take holds, at most
// maxBytes long, widened to whole registers because the ECU transfers both
// bytes of a register.
template <class Take> bool FindRunFrom(int first, int maxBytes, Take take, Run& run)
{
    if (first < 0)
        return false;
    int k = first;
    while (k < kImageSize && !take(k)) ++k;
    if (k >= kImageSize)
        return false;
    int n = 1;
    while (n < maxBytes && k + n < kImageSize && take(k + n)) ++n;
    if (k % 2 != 0) {
        --k;
        ++n;
    }
    if (n % 2 != 0)
        ++n;
    run = {k, n};
    return true;
}

// The lowest run of bytes to read: ReadPending ones, and the edited ones a
// whole read still wants the ECU's value of.
bool FindReadRun(const EcuMirror& m, int maxBytes, Run& run)
{
    const auto wanted = [&](int j) { return m.State(j) == ReadPending || m.AwaitingEcu(j); };
    int first = m.FirstInState(ReadPending);
    if (m.WholeReadUnderWay()) {
        for (int k = 0; k < kImageSize && (first < 0 || k < first); ++k) {
            if (m.AwaitingEcu(k)) {
                first = k;
                break;
            }
        }
    }
    return FindRunFrom(first, maxBytes, wanted, run);
}

// The lowest run of WritePending bytes that may be written now. A register
// whose other byte is still ReadPending waits: the ECU's value of that byte
// must arrive first, or the write would send the stale one over it.
bool FindWriteRun(const EcuMirror& m, int maxBytes, Run& run)
{
    const auto writable = [&](int j) {
        return m.State(j) == WritePending && m.State(j ^ 1) != ReadPending;
    };
    return FindRunFrom(m.FirstInState(WritePending), maxBytes, writable, run);
}

double WrapCamAngle(double angle, int period)
{
    const int half = period / 2;
    if (angle < -half)
        angle += period;
    if (angle > half)
        angle -= period;
    return angle;
}

}  // namespace

std::int64_t SteadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

TBigECU::TBigECU(SerialLineFactory makeLine, MsClock clock)
    : makeLine_(std::move(makeLine)), clock_(clock ? std::move(clock) : MsClock(SteadyMs))
{
}

TBigECU::~TBigECU() = default;

bool TBigECU::Connect(const QString& portName)
{
    portName_ = portName;
    lastOpenError_.clear();
    if (!driver_) {
        std::unique_ptr<SerialLine> line = makeLine_ ? makeLine_() : nullptr;
        driver_ = std::make_unique<TModbusDriver>(
            std::move(line), [this] { return mirror_.Has(EcuResponding); },
            [this] { return pollPeriodMs_; });
    }
    const bool opened = driver_->OpenPort(portName, lastOpenError_);
    mirror_.Set(PortOpen, opened);
    // Whatever answers on a port opened now may be another ECU, or the same
    // one with other settings.
    if (heard_)
        returnPending_ = true;
    return opened;
}

void TBigECU::Disconnect()
{
    if (driver_)
        driver_->ClosePort();
    mirror_.Set(PortOpen, false);
}

bool TBigECU::Reconnect()
{
    // The same port closed and opened again at once: the ECU behind it is
    // the one that answered, unless the port had been lost before.
    const bool returnPending = returnPending_;
    Disconnect();
    const bool opened = Connect(portName_);
    returnPending_ = returnPending;
    return opened;
}

bool TBigECU::TurnAwaiter::await_ready() const noexcept
{
    if (ecu.lineHeld_)
        return false;
    ecu.lineHeld_ = true;
    return true;
}

void TBigECU::TurnAwaiter::await_suspend(std::coroutine_handle<> waiting)
{
    ecu.waitingForLine_.push_back(waiting);
}

void TBigECU::ReleaseLine()
{
    if (waitingForLine_.empty()) {
        lineHeld_ = false;
        return;
    }
    // The line passes straight to the next transfer, which resumes from the
    // event loop (not inside the one that just ended).
    const std::coroutine_handle<> next = waitingForLine_.front();
    waitingForLine_.pop_front();
    QTimer::singleShot(0, &context_, [next] { next.resume(); });
}

QCoro::Task<bool> TBigECU::Read(int first, int count, std::uint16_t* values)
{
    QString error;
    co_return co_await driver_->ReadRegistersAsync(kSlave, first, count, values, error);
}

QCoro::Task<bool> TBigECU::WriteOne(int reg, std::uint16_t value)
{
    QString error;
    co_return co_await driver_->WriteRegisterRetryAsync(kSlave, reg, value, error);
}

void TBigECU::PollCycle() { QCoro::waitFor(PollCycleAsync()); }

QCoro::Task<> TBigECU::PollCycleAsync()
{
    co_await TakeLine();
    const Turn turn(*this);
    if (!driver_) {
        mirror_.PendingCount = 0;
        co_return;
    }
    StateCounts counts = mirror_.CountStates();
    const long long repliesBefore = driver_->ValidReplies();

    if (MayBeReturning()) {
        // The status line shows the read at once.
        const bool marked = co_await ReturnCycle();
        if (marked)
            counts = mirror_.CountStates();
        FinishCycle(counts, repliesBefore);
        co_return;
    }

    if (fastTransfers_ && mirror_.Has(EcuResponding)
        && (counts.readPending + counts.writePending > 0 || mirror_.WholeReadUnderWay())) {
        co_await FastCycle();
        FinishCycle(counts, repliesBefore);
        co_return;
    }

    bool liveRead = true;
    if (counts.writePending > 0 && mirror_.Has(EcuResponding)) {
        const WriteOutcome outcome = co_await WritePass();
        switch (outcome) {
        case WriteOutcome::Written:
            mirror_.LiveFailCount = 0;
            liveRead = false;
            break;
        case WriteOutcome::Unanswered:
            liveRead = false;
            break;
        case WriteOutcome::LineClosed:
            FinishCycle(counts, repliesBefore);
            co_return;
        case WriteOutcome::Refused:
            // The ECU answered: it is there, and the live values go on.
            mirror_.LiveFailCount = 0;
            break;
        case WriteOutcome::Nothing:
            break;
        }
    }
    // Every co_await here is a statement of its own: the compilers of the
    // supported systems mishandle one inside && and ?:.
    if (liveRead) {
        const bool live = co_await LiveRead();
        if (live)
            co_await AfterLiveRead();
    }

    if (mirror_.Has(EcuResponding) && !SessionEnded())
        co_await ReadPass();
    FinishCycle(counts, repliesBefore);
}

void TBigECU::NoteHeard()
{
    heard_ = true;
    lastHeardMs_ = clock_();
}

bool TBigECU::MayBeReturning() const
{
    return heard_ && (returnPending_ || clock_() - lastHeardMs_ >= kReturnSilenceMs);
}

QCoro::Task<bool> TBigECU::ReturnCycle()
{
    // Nothing is written before the ECU has answered: a pending edit shares
    // its register with a byte that may no longer be the ECU's.
    const long long before = driver_->ValidReplies();
    const bool live = co_await LiveRead();
    if (driver_->ValidReplies() == before || SessionEnded())
        co_return false;
    // What the mirror held before this ECU answered; an ECU that returns
    // again during the read is compared with the same.
    if (!beforeReturn_)
        beforeReturn_ = mirror_.SettingsImage();
    question_.reset();
    mirror_.MarkReadPendingKeepingEdits();
    returnPending_ = false;
    if (live) {
        co_await AfterLiveRead();
        if (!SessionEnded())
            co_await ReadPass();
    }
    co_return true;
}

void TBigECU::CheckReturnedEcu()
{
    if (!beforeReturn_)
        return;
    switch (mirror_.WholeRead()) {
    case EcuMirror::WholeReadEnd::UnderWay:
        return;
    case EcuMirror::WholeReadEnd::Completed:
        break;
    case EcuMirror::WholeReadEnd::Abandoned:
        // An Open dropped the returned ECU's read and loaded nothing: the
        // read starts again, and nothing goes to this ECU before it ended.
        mirror_.MarkReadPendingKeepingEdits();
        return;
    default:
        // A file or Write All replaced the read: what goes out now is what
        // the tuner chose then.
        beforeReturn_.reset();
        return;
    }
    ReturnQuestion found;
    for (int k = 0; k < kImageSize; ++k) {
        if (mirror_.State(k) == WritePending)
            found.edited.push_back(k);
        else if (mirror_.Byte(k) != (*beforeReturn_)[k])
            found.differing.push_back(k);
    }
    beforeReturn_.reset();
    // The same settings (or nothing to send): the edits go out as they are.
    if (!found.differing.empty() && !found.edited.empty())
        question_ = std::move(found);
}

void TBigECU::ResolveReturn(bool sendEdits, const std::function<void()>& show)
{
    if (!question_)
        return;
    question_.reset();
    if (!sendEdits)
        mirror_.KeepEcuValues(QStringLiteral("Keep the ECU's settings"), show);
}

bool TBigECU::WritesHeld() const { return mirror_.WholeReadUnderWay() || question_.has_value(); }

void TBigECU::FinishCycle(const StateCounts& counts, long long repliesBefore)
{
    // A port whose device went away is closed by the line; the flags must
    // not claim it is still open.
    if (!driver_->IsOpen()) {
        mirror_.Set(PortOpen, false);
        // Without a port no ECU is heard.
        mirror_.Set(EcuResponding, false);
        if (heard_)
            returnPending_ = true;
    }
    if (driver_->ValidReplies() != repliesBefore)
        NoteHeard();
    CheckReturnedEcu();
    if (counts.readPending > 0)
        mirror_.Set(ReadsPending, true);
    if (counts.writePending > 0)
        mirror_.Set(WritesPending, true);
    mirror_.PendingCount = counts.readPending + counts.writePending;
}

bool TBigECU::FastCycleDue() const
{
    if (!fastTransfers_ || !driver_ || !mirror_.Has(EcuResponding))
        return false;
    const StateCounts c = mirror_.CountStates();
    // Held edits wait for the read or the tuner's choice, not for a cycle.
    return c.readPending > 0 || mirror_.WholeReadUnderWay()
           || (c.writePending > 0 && !WritesHeld());
}

QCoro::Task<> TBigECU::TimedLiveRead()
{
    lastFastLiveReadMs_ = clock_();
    const bool live = co_await LiveRead();
    if (live)
        co_await AfterLiveRead();
}

// The runs of as many normal cycles as fit the traffic budget, in the same
// order: each step is the write (when one is pending) followed by the read.
// The live values and the change bitmap come once a poll period, before the
// runs, so the gauges, the log and the ECU's own changes keep moving. The
// budget counts from after them: however long they took, the cycle makes
// its first step, so a slow line slows the transfer but never stops it.
QCoro::Task<> TBigECU::FastCycle()
{
    if (!lastFastLiveReadMs_ || clock_() - *lastFastLiveReadMs_ >= pollPeriodMs_) {
        co_await TimedLiveRead();
        if (!mirror_.Has(EcuResponding))
            co_return;
    }
    const std::int64_t start = clock_();
    do {
        const StateCounts c = mirror_.CountStates();
        const bool readsWanted = c.readPending > 0 || mirror_.WholeReadUnderWay();
        if (!readsWanted && c.writePending == 0)
            break;
        bool moved = false;
        if (c.writePending > 0) {
            const WriteOutcome outcome = co_await WritePass();
            switch (outcome) {
            case WriteOutcome::Written:
                mirror_.LiveFailCount = 0;
                moved = true;
                break;
            case WriteOutcome::Unanswered:
            case WriteOutcome::LineClosed:
                co_return;
            case WriteOutcome::Refused:
                // Answered but not taken: the next try waits for the next
                // cycle, as in a normal one.
                mirror_.LiveFailCount = 0;
                break;
            case WriteOutcome::Nothing:
                break;
            }
        }
        if (readsWanted && mirror_.Has(EcuResponding)) {
            const bool read = co_await ReadPass();
            if (!read || SessionEnded())
                break;  // a read that failed is tried again next cycle
            moved = true;
        }
        if (!moved)
            break;
    } while (clock_() - start < kFastTrafficMs && mirror_.Has(EcuResponding));
}

QCoro::Task<TBigECU::WriteOutcome> TBigECU::WritePass()
{
    Run run;
    if (WritesHeld() || !FindWriteRun(mirror_, kWriteRunBytes, run))
        co_return WriteOutcome::Nothing;
    const int registers = run.length / 2;
    std::array<std::uint16_t, kWriteRunBytes / 2 + 1> values{};
    for (int j = 0; j < registers; ++j) values[j] = mirror_.Word(run.first + 2 * j);
    QString error;
    const long long repliesBefore = driver_->ValidReplies();
    bool written = false;
    if (registers == 1)
        written =
            co_await driver_->WriteRegisterRetryAsync(kSlave, run.first / 2, values[0], error);
    else
        written = co_await driver_->WriteRegistersAsync(kSlave, run.first / 2, registers,
                                                        values.data(), error);
    if (SessionEnded() || TModbusDriver::LineClosed(error))
        co_return WriteOutcome::LineClosed;  // the bytes stay WritePending
    const std::pair<int, int> thisRun{run.first, run.length};
    if (written && unansweredRun_ == thisRun) {
        // The reply may be the late one to the earlier, unanswered write of
        // this run, which carried other values: only the ECU's memory tells.
        unansweredRun_.reset();
        std::array<std::uint16_t, kWriteRunBytes / 2 + 1> back{};
        const bool readBack = co_await Read(run.first / 2, registers, back.data());
        if (SessionEnded())
            co_return WriteOutcome::LineClosed;
        if (!readBack) {
            NoteFailedExchange();
            co_return WriteOutcome::Unanswered;
        }
        if (!std::equal(values.begin(), values.begin() + registers, back.begin()))
            co_return WriteOutcome::Refused;  // not in the ECU: sent again
    }
    if (written) {
        unansweredRun_.reset();
        writeRefusal_.clear();
        // A partner byte that arrived Fresh was sent as read and still has to
        // be shown by its control.
        std::array<std::uint8_t, kWriteRunBytes + 2> sent{};
        for (int j = 0; j < registers; ++j) {
            sent[2 * j] = static_cast<std::uint8_t>(values[j] & 0xFF);
            sent[2 * j + 1] = static_cast<std::uint8_t>(values[j] >> 8);
        }
        mirror_.WrittenToEcu(run.first, std::span(sent.data(), run.length));
        co_return WriteOutcome::Written;
    }
    if (driver_->ValidReplies() != repliesBefore) {
        if (TModbusDriver::Refused(error))
            writeRefusal_ = error;
        co_return WriteOutcome::Refused;  // the bytes stay WritePending
    }
    unansweredRun_ = thisRun;
    if (registers == 1) {
        // Every try of a single-register write went unanswered, which took
        // seconds: the ECU is gone, and the next tick must not wait again.
        mirror_.Set(EcuResponding, false);
        mirror_.LiveFailCount = 2;
    } else {
        NoteFailedExchange();
    }
    co_return WriteOutcome::Unanswered;
}

void TBigECU::NoteFailedExchange()
{
    if (mirror_.LiveFailCount >= 2)
        mirror_.Set(EcuResponding, false);
    else
        ++mirror_.LiveFailCount;
}

QCoro::Task<bool> TBigECU::LiveRead()
{
    std::array<std::uint16_t, kLiveRegisterCount> regs{};
    const bool read = co_await Read(kLiveFirst, kLiveRegisterCount, regs.data());
    if (!read) {
        // A session that ended says nothing about the ECU.
        if (!SessionEnded())
            NoteFailedExchange();
        co_return false;
    }
    mirror_.LiveFailCount = 0;
    mirror_.LinkFlags = PortOpen | EcuResponding;
    mirror_.Live.Decode(regs);
    mirror_.EcuVersion = 1;
    ++liveReads_;
    co_return true;
}

QCoro::Task<> TBigECU::AfterLiveRead()
{
    // Every block marked until a read replaces it: a failed read taken for a
    // bitmap would show as a full re-read, never lose a change unseen.
    std::array<std::uint16_t, kBitmapCount> bitmap;
    bitmap.fill(0xFFFF);
    const bool bitmapRead = co_await Read(kBitmapFirst, kBitmapCount, bitmap.data());
    if (bitmapRead)
        MarkChangedBlocks(bitmap);

    if (!ecuDataVisible_) {
        std::uint16_t wastegate = 0;
        const bool wastegateRead = co_await Read(kWastegateRegister, 1, &wastegate);
        WastegateDuty = wastegateRead ? static_cast<std::uint8_t>(wastegate & 0xFF) : kNoWastegate;
        std::array<std::uint16_t, 2> advance{};
        const bool advanceRead = co_await Read(kAdvanceFirst, 2, advance.data());
        AdvMetric = advanceRead ? static_cast<std::int16_t>(advance[1]) : kNoAdvance;
        std::array<std::uint16_t, 4> vvt{};
        const bool vvtRead = co_await Read(kVvtFirst, 4, vvt.data());
        if (vvtRead) {
            mirror_.VvtRaw2 = vvt[0];
            mirror_.VvtRaw1 = vvt[1];
            mirror_.VvtSet2 = static_cast<std::int8_t>(vvt[2] & 0xFF);
            mirror_.VvtDuty2 = static_cast<std::uint8_t>(vvt[2] >> 8);
            mirror_.VvtSet1 = static_cast<std::int8_t>(vvt[3] & 0xFF);
            mirror_.VvtDuty1 = static_cast<std::uint8_t>(vvt[3] >> 8);
            UpdateCamAngles();
        } else {
            mirror_.VvtRaw1 = kNoCamRaw;
            mirror_.VvtRaw2 = kNoCamRaw;
            mirror_.VvtSet1 = static_cast<std::int8_t>(kNoCamByte);
            mirror_.VvtDuty1 = kNoCamByte;
            mirror_.VvtSet2 = static_cast<std::int8_t>(kNoCamByte);
            mirror_.VvtDuty2 = kNoCamByte;
        }
        co_return;
    }

    // A half that could not be read keeps its previous values for the ECU
    // data window, but the words taken from it show their no-value markers.
    std::array<std::uint16_t, kDataHalf> half{};
    const bool firstHalf = co_await Read(kDataFirst, kDataHalf, half.data());
    if (firstHalf)
        std::copy(half.begin(), half.end(), EcuDataBlock.begin());
    const bool secondHalf = co_await Read(kDataFirst + kDataHalf, kDataHalf, half.data());
    if (secondHalf)
        std::copy(half.begin(), half.end(), EcuDataBlock.begin() + kDataHalf);
    decltype(EcuDataBlock2) block2{};
    const bool block2Read =
        co_await Read(kData2First, static_cast<int>(block2.size()), block2.data());
    if (block2Read)
        EcuDataBlock2 = block2;
    WastegateDuty =
        firstHalf ? static_cast<std::uint8_t>(EcuDataBlock[kWastegateRegister - kDataFirst] & 0xFF)
                  : kNoWastegate;
    AdvMetric = secondHalf ? static_cast<std::int16_t>(EcuDataBlock[kAdvanceFiltered - kDataFirst])
                           : kNoAdvance;
}

void TBigECU::MarkChangedBlocks(const std::array<std::uint16_t, 16>& bitmap)
{
    for (int j = 0; j < kBitmapCount; ++j) {
        if (bitmap[j] == 0)
            continue;
        for (int b = 0; b < 16; ++b) {
            if ((bitmap[j] & (1u << b)) == 0)
                continue;
            // Only Clean bytes move: a pending edit or a value not yet shown
            // is not overrun by the ECU's own change.
            mirror_.ChangedInEcu(kBitmapRegisterBytes * j + kBitmapBlockBytes * b,
                                 kBitmapBlockBytes);
        }
    }
}

void TBigECU::UpdateCamAngles()
{
    const int period = mirror_.Byte(kFiringIntervalOffset);
    mirror_.VvtAngle1 =
        WrapCamAngle(mirror_.VvtRaw1 * static_cast<double>(period) / 65536.0 - camHome1_, period);
    mirror_.VvtAngle2 =
        WrapCamAngle(mirror_.VvtRaw2 * static_cast<double>(period) / 65536.0 - camHome2_, period);
}

QCoro::Task<bool> TBigECU::ReadPass()
{
    Run run;
    if (!FindReadRun(mirror_, kReadRunBytes, run))
        co_return true;
    const int registers = run.length / 2;
    std::array<std::uint16_t, kReadRunBytes / 2 + 1> values{};
    const bool read = co_await Read(run.first / 2, registers, values.data());
    if (!read)
        co_return false;
    for (int j = 0; j < registers; ++j) {
        const int k = run.first + 2 * j;
        const std::uint16_t v = values[j];
        // A byte the tuner changed keeps the edit; it goes out with the
        // ECU's value of the other byte on the next write.
        mirror_.ArrivedFromEcu(k, static_cast<std::uint8_t>(v & 0xFF));
        mirror_.ArrivedFromEcu(k + 1, static_cast<std::uint8_t>(v >> 8));
    }
    co_return true;
}

bool TBigECU::CaptureLiveValue(int sourceRegister, int targetImageOffset,
                               const std::function<void(int)>& setControl)
{
    return QCoro::waitFor(CaptureLiveValueAsync(sourceRegister, targetImageOffset, setControl));
}

QCoro::Task<bool> TBigECU::CaptureLiveValueAsync(int sourceRegister, int targetImageOffset,
                                                 std::function<void(int)> setControl)
{
    co_await TakeLine();
    const Turn turn(*this);
    if (!driver_ || !EcuMirror::InImage(targetImageOffset) || sourceRegister < 0
        || sourceRegister > 0xFFFF)
        co_return false;
    std::uint16_t value = 0;
    const DirectStart direct = BeginDirect();
    bool written = co_await Read(sourceRegister, 1, &value);
    if (written) {
        // Road-speed readings are stored scaled for the 50 km/h calibration.
        if (sourceRegister >= kSpeedFirst && sourceRegister <= kSpeedLast)
            value = static_cast<std::uint16_t>(value / 10 + 5);
        written = co_await WriteOne(targetImageOffset / 2, value);
    }
    EndDirect(direct);
    if (written && setControl)
        setControl(value);
    co_return written;
}

bool TBigECU::ReadSettingsNow(int first, std::span<std::uint8_t> out)
{
    return QCoro::waitFor(ReadSettingsNowAsync(first, out));
}

QCoro::Task<bool> TBigECU::ReadSettingsNowAsync(int first, std::span<std::uint8_t> out)
{
    co_await TakeLine();
    const Turn turn(*this);
    const int count = static_cast<int>(out.size());
    if (!driver_ || first % 2 != 0 || count % 2 != 0 || count == 0 || count > kReadRunBytes
        || !EcuMirror::InImage(first, count))
        co_return false;
    std::array<std::uint16_t, kReadRunBytes / 2> values{};
    const bool read = co_await Read(first / 2, count / 2, values.data());
    if (!read)
        co_return false;
    for (int j = 0; j < count / 2; ++j) {
        out[2 * j] = static_cast<std::uint8_t>(values[j] & 0xFF);
        out[2 * j + 1] = static_cast<std::uint8_t>(values[j] >> 8);
    }
    co_return true;
}

bool TBigECU::InjectorTest(std::array<std::uint16_t, 200>& results)
{
    return QCoro::waitFor(InjectorTestAsync(results));
}

QCoro::Task<bool> TBigECU::InjectorTestAsync(std::array<std::uint16_t, 200>& results)
{
    co_await TakeLine();
    const Turn turn(*this);
    if (!driver_)
        co_return false;
    const DirectStart direct = BeginDirect();
    const bool ok = co_await InjectorRuns(results);
    EndDirect(direct);
    co_return ok;
}

QCoro::Task<bool> TBigECU::InjectorRuns(std::array<std::uint16_t, 200>& results)
{
    constexpr int perInjector = 2 * kInjectorResultsHalf;
    for (int i = 0; i < kInjectorCount; ++i) {
        std::uint16_t* out = results.data() + perInjector * i;
        const bool selected =
            co_await WriteOne(kInjectorSelectRegister, static_cast<std::uint16_t>(i));
        if (!selected)
            co_return false;
        const bool firstHalf = co_await Read(kInjectorResultsFirst, kInjectorResultsHalf, out);
        if (!firstHalf)
            co_return false;
        const bool secondHalf = co_await Read(kInjectorResultsFirst + kInjectorResultsHalf,
                                              kInjectorResultsHalf, out + kInjectorResultsHalf);
        if (!secondHalf)
            co_return false;
    }
    co_return true;
}

bool TBigECU::OutputTest(std::uint16_t overrideWord, std::uint16_t enableWord, bool* refused)
{
    return QCoro::waitFor(OutputTestAsync(overrideWord, enableWord, refused));
}

QCoro::Task<bool> TBigECU::OutputTestAsync(std::uint16_t overrideWord, std::uint16_t enableWord,
                                           bool* refused)
{
    co_await TakeLine();
    const Turn turn(*this);
    if (refused)
        *refused = false;
    if (!driver_)
        co_return false;
    const DirectStart direct = BeginDirect();
    bool ok = true;
    for (const auto& [reg, value] : {std::pair{kOverrideRegister, overrideWord},
                                     std::pair{kOutputEnableRegister, enableWord}}) {
        QString error;
        const bool written = co_await driver_->WriteRegisterRetryAsync(kSlave, reg, value, error);
        if (!written) {
            if (refused)
                *refused = !TModbusDriver::Unanswered(error);
            ok = false;
            break;
        }
    }
    EndDirect(direct);
    co_return ok;
}

TBigECU::DirectStart TBigECU::BeginDirect() const
{
    return {MayBeReturning(), driver_->ValidReplies()};
}

void TBigECU::EndDirect(const DirectStart& start)
{
    // The poll cycles wait meanwhile: what the command heard counts as the
    // ECU heard, and an answer after a long silence is the ECU returning,
    // read again by the next cycle.
    if (driver_ && driver_->ValidReplies() != start.replies) {
        if (start.returning)
            returnPending_ = true;
        NoteHeard();
    }
}
