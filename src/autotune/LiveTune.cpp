/*
 * Turns each poll period's live values into judged samples and proposed map cells. Poll is the
 * main path: it goes through the reasons to pause in a fixed order, and if none holds it sends the
 * values as a log line through parser_ into recent_, judges the newest row and keeps it in
 * samples_ when used. Remake then solves proposals_ from those samples, and Send stores the
 * proposals in the mirror. Send also updates expected_, so that the next Poll does not take the
 * sent cells for a change from outside. Poll collects nothing until Start was called.
 */
#include "autotune/LiveTune.h"

#include "maps/MapModel.h"
#include "monitor/DataLog.h"

#include <algorithm>
#include <cmath>

namespace {

// The rows kept for the steady time, the enrichment's hold and the delay.
constexpr double kKeptSeconds = 4.0;
// Trimming waits for this many rows, so the columns are not cut at every poll. With rows 0.1 s
// apart, 256 rows span 25.5 s and about 41 are left after a trim.
constexpr int kTrimRows = 256;

// A cell index is row * kLoadSites + load site. The integer division comes first, so index 2 *
// kLoadSites + 3 gives twice rpmStep and load site 3.
QString CellName(const MapAxes& axes, int c)
{
    return QStringLiteral("RPM %1, %2 %3")
        .arg(c / kLoadSites * axes.rpmStep)
        .arg(axes.LoadNameOfSite(c % kLoadSites))
        .arg(axes.LoadUnit());
}

}  // namespace

QString LivePauseName(LivePause pause)
{
    switch (pause) {
    case LivePause::None:
        return QStringLiteral("Collecting");
    case LivePause::Stopped:
        return QStringLiteral("Stopped");
    case LivePause::EcuSilent:
        return QStringLiteral("Paused: the ECU does not answer");
    case LivePause::PortChanged:
        return QStringLiteral("Paused: the port changed");
    case LivePause::WholeTransfer:
        return QStringLiteral("Paused: the settings are being read or written whole");
    case LivePause::MapChanged:
        return QStringLiteral("Paused: the map changed");
    case LivePause::AxesChanged:
        return QStringLiteral("Paused: the map's axes changed");
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn when
    // a new reason has no text.
    return {};
}

LiveTune::LiveTune(LiveTuneSettings settings) : settings_(std::move(settings))
{
    QString error;
    // The parser gets the header before any row, as at the top of a log file.
    const QByteArray header = LogHeader();
    parser_.Feed(header.constData(), static_cast<std::size_t>(header.size()), &error);
    SetPause(LivePause::Stopped, {});
}

void LiveTune::SetSettings(const LiveTuneSettings& settings)
{
    const bool kindChanged = settings.kind != settings_.kind;
    settings_ = settings;
    settings_.sendEverySeconds =
        std::max(LiveTuneSettings::kLeastSendEvery, settings_.sendEverySeconds);
    // Samples of one map say nothing about another. With expected_ and axes_ empty, the next Poll
    // takes the new map as it finds it instead of reporting a change. start_ can stay, since it
    // holds the whole image and not one map.
    if (kindChanged) {
        samples_.Clear();
        expected_.reset();
        axes_.reset();
    }
}

void LiveTune::SetPause(LivePause pause, QString text)
{
    pause_ = pause;
    pauseText_ = text.isEmpty() ? LivePauseName(pause) : std::move(text);
}

// The lowest bit of each word is masked off, so 0x1234 and 0x1235 compare as equal and a change in
// that bit alone is no map change.
std::array<std::uint16_t, kLogMapCells> LiveTune::MapWords(const EcuMirror& mirror) const
{
    std::array<std::uint16_t, kLogMapCells> w{};
    for (int c = 0; c < kLogMapCells; ++c)
        w[c] = static_cast<std::uint16_t>(
            mirror.Word(MapCellOffset(settings_.kind, c / kLoadSites, c % kLoadSites)) & 0xFFFE);
    return w;
}

void LiveTune::Start(const EcuMirror& mirror)
{
    // Kept across Stop and Start: the total limit goes on counting from the first start, and
    // resuming does not grant it anew.
    if (!start_) {
        const auto image = mirror.SettingsImage();
        start_.emplace();
        std::copy(image.begin(), image.end(), start_->begin());
    }
    if (!collecting_)
        Gap();  // what came before the stop is no steady time
    collecting_ = true;
    expected_ = MapWords(mirror);
    if (startSeconds_ < 0)
        lastSend_ = -1e300;
    SetPause(LivePause::None, {});
    Remake(mirror);
}

void LiveTune::Stop()
{
    collecting_ = false;
    SetPause(LivePause::Stopped, {});
}

void LiveTune::Reset()
{
    samples_.Clear();
    start_.reset();
    counts_ = {};
    last_.reset();
    // At 0 the next Send asks beforeFirstSend_ again.
    sends_ = 0;
    lastLargest_ = 0.0;
    // So far back that the first automatic send after a reset has no interval to wait for.
    lastSend_ = -1e300;
    sentCells_.clear();
    settledAt_ = -1e300;
    Gap();
    proposals_ = FuelCorrection();
}

void LiveTune::SetLocked(int cell, bool locked)
{
    if (cell >= 0 && cell < kLogMapCells)
        locks_[cell] = locked;
}

void LiveTune::Gap()
{
    const QByteArray line = SilentLogLine();
    QString error;
    parser_.Feed(line.constData(), static_cast<std::size_t>(line.size()), &error);
}

void LiveTune::Trim()
{
    const int rows = recent_.RowCount();
    if (rows < kTrimRows)
        return;
    const double newest = recent_.time.back();
    int keep = 0;
    while (keep < rows && recent_.time[keep] < newest - kKeptSeconds) ++keep;
    if (keep == 0)
        return;
    recent_.time.erase(recent_.time.begin(), recent_.time.begin() + keep);
    for (auto& column : recent_.columns)
        if (!column.empty())
            column.erase(column.begin(), column.begin() + keep);
    // Gap positions are row numbers and must move with the rows: with keep at 200, a gap before
    // row 230 becomes 30, and one before row 150 is dropped.
    std::vector<int> gaps;
    for (int g : recent_.gapsBefore)
        if (g - keep >= 0)
            gaps.push_back(g - keep);
    recent_.gapsBefore = std::move(gaps);
}

void LiveTune::Remake(const EcuMirror& mirror)
{
    proposals_ = SolveCorrection(samples_, mirror.SettingsImage(), settings_.kind,
                                 settings_.correction, start_, &locks_);
    // The solve returns a new result, so the running counts are put in after it.
    proposals_.counts = counts_;
}

void LiveTune::Poll(const LiveInput& in)
{
    if (!collecting_) {
        SetPause(LivePause::Stopped, {});
        return;
    }
    const EcuMirror& m = *in.mirror;
    const auto image = m.SettingsImage();
    // Set once, ahead of the pause checks, so log time runs on through pauses.
    if (startSeconds_ < 0)
        startSeconds_ = in.seconds;

    const MapAxes axes = MapAxesOf(image, settings_.kind);
    // Checked before the cells are compared: under new axes the same index means another speed or
    // load, so no sample can be kept.
    if (axes_ && *axes_ != axes) {
        axes_ = axes;
        samples_.Clear();
        expected_ = MapWords(m);
        Gap();
        SetPause(LivePause::AxesChanged,
                 QStringLiteral("Paused: the map's axes changed; what was collected is dropped"));
        Remake(m);
        return;
    }
    axes_ = axes;
    if (in.port != port_) {
        const bool first = port_.isEmpty();
        port_ = in.port;
        if (!first) {
            Gap();
            SetPause(LivePause::PortChanged, {});
            return;
        }
    }
    if (!m.Has(EcuResponding)) {
        Gap();
        SetPause(LivePause::EcuSilent, {});
        return;
    }
    // Reads and writes count together: 200 bytes to read and 56 to write reach 256 and pause.
    // expected_ is left alone here, so cells the transfer changed are found by the comparison in
    // the first poll after it.
    const StateCounts states = m.CountStates();
    if (in.writesHeld || m.WholeReadUnderWay()
        || states.readPending + states.writePending >= kTransferBytes) {
        Gap();
        SetPause(LivePause::WholeTransfer, {});
        return;
    }

    // The map changed under the data: by hand, an Undo, the ECU's learning.
    const auto words = MapWords(m);
    std::vector<int> changed;
    if (expected_)
        for (int c = 0; c < kLogMapCells; ++c)
            if (words[c] != (*expected_)[c])
                changed.push_back(c);
    // Taken over before the return below, so one change pauses one period and is not reported
    // again.
    expected_ = words;
    if (!changed.empty()) {
        int dropped = 0;
        for (int c : changed) dropped += samples_.DropCell(c);
        Gap();
        SetPause(LivePause::MapChanged,
                 QStringLiteral("Paused: %1 changed at %2%3 (not by a send): %4 samples dropped")
                     .arg(MapName(settings_.kind), CellName(axes, changed.front()))
                     .arg(changed.size() > 1
                              ? QStringLiteral(" and %1 more cells").arg(changed.size() - 1)
                              : QString())
                     .arg(dropped));
        Remake(m);
        return;
    }

    const double elapsed = std::max(0.0, in.seconds - startSeconds_);
    const QByteArray line =
        LogLine(m, in.words, static_cast<std::uint32_t>(std::llround(elapsed * 1000.0)));
    QString error;
    parser_.Feed(line.constData(), static_cast<std::size_t>(line.size()), &error);
    Trim();
    const int i = recent_.RowCount() - 1;
    if (i < 0)
        return;
    FilteredSample f = FilterRow(recent_, i, image, axes.LoadColumn(), settings_.correction);
    if (!sentCells_.empty()) {
        // A cell is two bytes, and the ECU has it only when neither is waiting. If the last one is
        // written at 20.0 s, samples count again from 21.0 s.
        const bool written = std::none_of(sentCells_.begin(), sentCells_.end(), [&](int c) {
            const int k = MapCellOffset(settings_.kind, c / kLoadSites, c % kLoadSites);
            return m.State(k) == WritePending || m.State(k + 1) == WritePending;
        });
        if (written) {
            sentCells_.clear();
            settledAt_ = in.seconds + kSettleSeconds;
        }
    }
    // Replaces the filter's verdict, so the row is counted but gives no sample; it stays in
    // recent_ for judging later rows.
    if (!sentCells_.empty() || in.seconds < settledAt_)
        f.verdict = SampleVerdict::AfterSend;
    ++counts_.rows;
    counts_.Add(f.verdict);
    last_ = f.verdict;
    if (f.verdict == SampleVerdict::Used)
        samples_.Add(recent_, f, image, axes, settings_.kind);
    SetPause(LivePause::None, {});
    Remake(m);
}

std::vector<FuelCellValue> LiveTune::CellsToSend() const
{
    std::vector<FuelCellValue> cells;
    for (int c = 0; c < kLogMapCells; ++c) {
        const CellCorrection& cell = proposals_.cells[c];
        if (cell.Changed() && !locks_[c])
            cells.push_back({c / kLoadSites, c % kLoadSites, cell.proposed});
    }
    return cells;
}

bool LiveTune::SendDue(double seconds) const
{
    // The least interval is applied here too, because the constructor takes its settings
    // unclamped. With 3 s set and a send at 30 s, the next is due at 35 s.
    return settings_.autoSend && collecting_ && pause_ == LivePause::None
           && seconds - lastSend_
                  >= std::max(LiveTuneSettings::kLeastSendEvery, settings_.sendEverySeconds)
           && !CellsToSend().empty();
}

int LiveTune::Send(EcuMirror& mirror, double seconds)
{
    const std::vector<FuelCellValue> cells = CellsToSend();
    if (cells.empty() || IsIgnitionMap(settings_.kind))
        return 0;
    if (sends_ == 0 && beforeFirstSend_) {
        // The settings as the ECU holds them: what it last gave or took,
        // where an edit waits to be written.
        std::array<std::uint8_t, kImageSize> held;
        for (int k = 0; k < kImageSize; ++k)
            held[k] = mirror.State(k) == WritePending ? mirror.EcuByte(k) : mirror.Byte(k);
        // A refusal leaves sends_ at 0 and nothing stored, so the next try asks again.
        if (!beforeFirstSend_(held))
            return 0;
    }
    double largest = 0.0;
    for (const FuelCellValue& v : cells) {
        const int c = v.r * kLoadSites + v.l;
        largest = std::max(largest, std::abs(proposals_.cells[c].changePercent));
        if (expected_)
            (*expected_)[c] = static_cast<std::uint16_t>(v.raw & 0xFFFE);
        sentCells_.push_back(c);
    }
    StoreLiveTuneCells(mirror, settings_.kind, cells);
    ++sends_;
    lastSend_ = seconds;
    lastLargest_ = largest;
    // Solved again against the map just stored, so the next send holds only what is still to
    // change.
    Remake(mirror);
    return static_cast<int>(cells.size());
}

// Example with a 15 % limit: a cell that started at 1000 and is now 1100 has 50 left upwards (to
// 1150) and 250 downwards (to 850), so the result is 5 %. Beyond the limit it is 0. A starting
// value of 0 returns early, as it cannot be divided by.
double LiveTune::HeadroomPercent(int c) const
{
    if (!start_ || c < 0 || c >= kLogMapCells)
        return settings_.correction.totalPercent;
    const int k = MapCellOffset(settings_.kind, c / kLoadSites, c % kLoadSites);
    const double origin = ((*start_)[k] | ((*start_)[k + 1] << 8)) & 0xFFFE;
    const double now = proposals_.cells[c].present & 0xFFFE;
    if (origin <= 0)
        return 0.0;
    const double total = settings_.correction.totalPercent / 100.0;
    const double up = origin * (1 + total) - now, down = now - origin * (1 - total);
    return std::max(0.0, std::min(up, down) / origin * 100.0);
}

// Cells without weight are passed over; when no cell has any, the whole total limit is returned.
double LiveTune::LeastHeadroomPercent() const
{
    double least = settings_.correction.totalPercent;
    for (int c = 0; c < kLogMapCells; ++c)
        if (proposals_.cells[c].weight > 0)
            least = std::min(least, HeadroomPercent(c));
    return least;
}
