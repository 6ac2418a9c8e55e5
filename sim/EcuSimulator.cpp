/*
 * Emulates an ECU as a Modbus RTU slave on a pseudo-terminal, with a single array of 16-bit
 * registers as its memory. A master's request passes from Serve through HandleFrame and Answer
 * into that array, and the reply waits in a queue until FlushOutputs writes it out in line time.
 * Between requests AdvanceEngine ticks the engine model against the same settings registers, so
 * written settings take effect on the next tick, and learned changes are flagged for the change
 * bitmap. The public methods may be called from other threads while the server runs: they take the
 * mutex, and the Impl helpers they share with the server thread expect it to be held already.
 */
#include "sim/EcuSimulator.h"

#include "sim/DefaultTune.h"
#include "sim/EngineModel.h"
#include "sim/FaultSpec.h"

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// How it is put together: the pump (the server thread) reads request bytes
// from the master side of the pty and cuts them into frames by their
// function code. It decides each request's fault, hands the frame to libmodbus
// through one end of a socket pair, lets libmodbus parse it, check its CRC and
// build the reply from the register file, takes the reply back from the
// socket pair and sends it to the pty — on time, late, cut, corrupted or not
// at all. libmodbus itself stays untouched and never sees a tty.

namespace {

using Clock = std::chrono::steady_clock;

// One past 4299, the last register in kReadable, so each address that passes Covered lies inside
// the mapping.
constexpr int kRegisterCount = 4300;
// Two image bytes per register: 4096 registers hold the 8192 bytes of the settings image.
constexpr int kSettingsRegisters = 4096;
// 16 registers of 16 bits give 256 flags, each for 16 settings registers, which covers all 4096.
// The block ends at 4132, the end of the first readable range.
constexpr int kBitmapFirst = 4117;
constexpr int kBitmapCount = 16;
// A write here runs the injector test; Answer accepts only the values 0 to 3.
constexpr int kInjectorRegister = 4203;
constexpr int kSamplesFirst = 4250;
// Limit on the engine ticks made up in one AdvanceEngine call, so that a long gap cannot hold the
// mutex without bound.
constexpr int kMaxCatchUpTicks = 2000;
// One character on the wire: start bit, 8 data bits, stop bit.
constexpr auto kByteTime = std::chrono::nanoseconds(10LL * 1000000000LL / EcuSimulator::kBaud);
constexpr auto kTurnaround = std::chrono::microseconds(EcuSimulator::kTurnaroundMicroseconds);
// Bytes of an unfinished frame that see no follow-up for this long are line
// noise and are thrown away, as a slave does after a frame gap.
constexpr auto kFrameGap = std::chrono::milliseconds(20);
// Longest sleep of the server loop; it keeps the engine ticking and the frame gap checked when the
// line is quiet.
constexpr auto kIdleWake = std::chrono::milliseconds(20);

struct Range {
    int first;
    int last;
};
// The registers between these ranges (4133..4135 and 4207..4249) exist in the mapping but are
// refused to the master.
constexpr Range kReadable[] = {{0, 4132}, {4136, 4206}, {4250, 4299}};
constexpr Range kWritable[] = {{0, 4095}, {4202, 4204}};

// Registers the engine model computes: the live block and the ECU data
// (but not the command registers 4202..4204).
bool Computed(int r)
{
    // The bitmap at 4117..4132 is left out, so SetRegister does not pin it; FillBitmap rewrites it
    // from the change flags anyway.
    return (r >= 4096 && r <= 4116) || (r >= 4136 && r <= 4201) || r == 4205 || r == 4206;
}

// The whole block must fit inside one range: reading 3 registers from 4130 ends at 4132 and
// passes, 4 registers end at 4133 and fail. A block that bridges two ranges fails as well.
template <std::size_t N> bool Covered(const Range (&ranges)[N], int first, int count)
{
    for (const Range& r : ranges) {
        if (first >= r.first && first + count - 1 <= r.last)
            return true;
    }
    return false;
}

// Length of the request frame at the start of buf: 0 while more bytes are
// needed, -1 for a function this ECU does not know (its length is unknown).
int RequestLength(const std::vector<std::uint8_t>& buf)
{
    if (buf.size() < 2)
        return 0;
    switch (buf[1]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        // Slave, function, two 16-bit fields and a 16-bit CRC.
        return 8;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // Byte 6 is the data byte count, so seven bytes must be there before the length is known.
        // Writing two registers has a count of 4 and makes 13 bytes: 7 of header, 4 of data, 2 of
        // CRC.
        return buf.size() < 7 ? 0 : 9 + buf[6];
    default:
        return -1;
    }
}

// Setting the descriptor to -1 makes a second call harmless, so Start's failure path can close
// everything, opened or not.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads errno, so call it before any other system call can change it.
QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// A reply waiting for the line. The start is when its first bit would go out, and sent counts the
// bytes already written or given up as lost.
struct Output {
    std::vector<std::uint8_t> bytes;
    Clock::time_point start;
    std::size_t sent = 0;
};

}  // namespace

struct EcuSimulator::Impl {
    explicit Impl(EcuSimulatorOptions o)
        : options(std::move(o)), engine(options.seed, options.fuelError),
          plan(FaultSpec{}, options.seed)
    {
        // Only holding registers are allocated; the three zeros are coils, discrete inputs and
        // input registers.
        mapping = modbus_mapping_new(0, 0, kRegisterCount, 0);
        if (mapping == nullptr)
            std::abort();
        const auto image = options.memory ? *options.memory : MakeDefaultTune();
        // The image is low byte first: bytes 0x34, 0x12 become register value 0x1234. Memory()
        // does the reverse, and the two must stay in step.
        for (int r = 0; r < kSettingsRegisters; ++r)
            mapping->tab_registers[r] =
                static_cast<std::uint16_t>(image[2 * r] | (image[2 * r + 1] << 8));
        std::uint16_t* regs = mapping->tab_registers;
        engine.SetDrive(options.drive);
        // Fills the computed registers and the samples once, so they hold model values before the
        // first tick or request.
        engine.Fill(regs, regs);
        engine.InjectorTest(regs, 0, regs + kSamplesFirst);
    }

    ~Impl() { modbus_mapping_free(mapping); }

    bool Start(QString* error);
    void Stop();
    void Serve();
    void HandleFrame(const std::uint8_t* frame, int length, Clock::time_point arrival);
    void Answer(const std::uint8_t* query, int length);
    void AfterWrite(int first, int count);
    void Illegal(const std::uint8_t* query, int code);
    void Schedule(std::vector<std::uint8_t> reply, int requestLength, Clock::time_point arrival,
                  FaultKind fault);
    Clock::time_point FlushOutputs(Clock::time_point now);
    void AdvanceEngine(Clock::time_point now);
    int Learn();
    void FillBitmap();
    void FillComputed();
    void ClearReportedChanges(const std::uint8_t* query);
    std::array<std::uint16_t, kBitmapCount> Bitmap() const;

    EcuSimulatorOptions options;

    // Guarded by mutex: the register file (libmodbus's mapping), the change
    // flags, the engine, silence and busy times, the statistics.
    mutable std::mutex mutex;
    modbus_mapping_t* mapping = nullptr;
    std::bitset<kSettingsRegisters>
        changed;  // changed by the ECU, not yet reported to, read or written by the master
    std::map<int, std::uint16_t> pinned;  // live and data registers held at a set value
    EngineModel engine;
    FaultPlan plan;
    bool silentByCall = false;
    // This and busyUntil begin at the clock's epoch, which lies before any arrival, so neither
    // blocks a request until a fault sets it.
    Clock::time_point silentUntil{};
    Clock::time_point busyUntil{};
    Clock::time_point lastTick{};
    EcuSimulatorStats stats;

    // Owned by the server thread while it runs.
    std::deque<Output> outputs;
    // When the last queued reply will have left the line; Schedule starts no reply before it.
    Clock::time_point lineFreeAt{};

    int ptyMaster = -1;
    int ptySlave = -1;   // held open so the line never hangs up between users
    int pumpEnd = -1;    // the pump's end of the socket pair
    int modbusEnd = -1;  // libmodbus's end
    int wakeRead = -1;
    int wakeWrite = -1;
    modbus_t* ctx = nullptr;
    QString ptyPath;  // guarded by mutex
    std::thread thread;
    std::atomic<bool> stop{false};
};

// Does nothing and returns true when the server already runs. The fault text is parsed before
// anything is opened, and the thread starts last, when all it uses is in place. On failure error
// holds the reason and the descriptors are closed again.
bool EcuSimulator::Impl::Start(QString* error)
{
    QString ignored;
    QString& err = error != nullptr ? *error : ignored;
    if (thread.joinable())
        return true;
    FaultSpec faults;
    if (!FaultSpec::Parse(options.faults, &faults, &err))
        return false;
    {
        std::lock_guard lock(mutex);
        // The fault sequence has its own stream so that it does not depend on the engine.
        plan = FaultPlan(faults, options.seed * 2654435761u + 1);
    }

    auto fail = [&](const char* what) {
        // The message is built first because closing descriptors may overwrite errno.
        err = SystemError(what);
        CloseFd(ptyMaster);
        CloseFd(ptySlave);
        CloseFd(pumpEnd);
        CloseFd(modbusEnd);
        CloseFd(wakeRead);
        CloseFd(wakeWrite);
        return false;
    };

    ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster < 0)
        return fail("cannot open a pseudo-terminal");
    char name[128] = {};
    // The slave side can be opened only after it has been granted and unlocked, so this comes
    // before the open below.
    if (::grantpt(ptyMaster) != 0 || ::unlockpt(ptyMaster) != 0
        || ::ptsname_r(ptyMaster, name, sizeof name) != 0)
        return fail("cannot prepare the pseudo-terminal");
    ::fcntl(ptyMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(ptyMaster, F_SETFL, ::fcntl(ptyMaster, F_GETFL) | O_NONBLOCK);
    ptySlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ptySlave < 0)
        return fail("cannot open the pseudo-terminal's slave side");
    // Raw from the start: no echo, no line editing, no CR/LF translation.
    termios tio{};
    if (::tcgetattr(ptySlave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        ::tcsetattr(ptySlave, TCSANOW, &tio);
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return fail("cannot create the socket pair");
    pumpEnd = pair[0];
    modbusEnd = pair[1];
    ::fcntl(pumpEnd, F_SETFL, ::fcntl(pumpEnd, F_GETFL) | O_NONBLOCK);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot create the wake-up pipe");
    wakeRead = wake[0];
    wakeWrite = wake[1];

    ctx = modbus_new_rtu(name, kBaud, 'N', 8, 1);
    if (ctx == nullptr)
        return fail("cannot create the Modbus context");
    modbus_set_slave(ctx, kSlave);
    // The context is never connected: it gets the socket end in place of a serial port, and the
    // pty name given above is not opened through it.
    modbus_set_socket(ctx, modbusEnd);
    // The pump hands over whole frames; this only bounds a malformed one.
    modbus_set_byte_timeout(ctx, 0, 20000);

    {
        std::lock_guard lock(mutex);
        ptyPath = QString::fromLocal8Bit(name);
        lastTick = Clock::now();
    }
    // Needs no lock, as the server thread does not exist yet.
    lineFreeAt = Clock::now();
    // Must come before the thread starts: after an earlier Stop the flag is still true and Serve
    // would return at once.
    stop = false;
    thread = std::thread(&Impl::Serve, this);
    err.clear();
    return true;
}

// Joins the thread before freeing anything, since Serve uses the context, the queue and the
// descriptors without a lock. The register file and the engine stay, so a later Start goes on with
// the same memory.
void EcuSimulator::Impl::Stop()
{
    if (!thread.joinable())
        return;
    stop = true;
    const char byte = 1;
    // Wakes ppoll at once; without it the thread would notice the flag only when its wait ends.
    [[maybe_unused]] auto n = ::write(wakeWrite, &byte, 1);
    thread.join();
    modbus_free(ctx);  // does not close the socket, which is ours
    ctx = nullptr;
    outputs.clear();
    CloseFd(ptyMaster);
    CloseFd(ptySlave);
    CloseFd(pumpEnd);
    CloseFd(modbusEnd);
    CloseFd(wakeRead);
    CloseFd(wakeWrite);
}

// Each round sends what is due, sleeps until the next byte is due or something arrives, cuts the
// input into frames and lets the engine catch up.
void EcuSimulator::Impl::Serve()
{
    std::vector<std::uint8_t> in;
    Clock::time_point lastByte = Clock::now();
    while (!stop) {
        Clock::time_point now = Clock::now();
        // FlushOutputs locks the mutex itself when it counts bytes, so it must be called without
        // the lock.
        const Clock::time_point wakeAt = std::min(FlushOutputs(now), now + kIdleWake);
        // The next due time may already have passed, and ppoll rejects a negative timeout.
        const auto wait = std::max(std::chrono::nanoseconds(0), wakeAt - now);
        timespec ts{static_cast<time_t>(wait.count() / 1000000000),
                    static_cast<long>(wait.count() % 1000000000)};
        pollfd fds[2] = {{ptyMaster, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int rc = ::ppoll(fds, 2, &ts, nullptr);
        if (stop)
            break;
        now = Clock::now();
        if (rc > 0 && (fds[0].revents & POLLIN) != 0) {
            std::uint8_t buf[512];
            const ssize_t n = ::read(ptyMaster, buf, sizeof buf);
            if (n > 0) {
                in.insert(in.end(), buf, buf + n);
                lastByte = now;
                std::lock_guard lock(mutex);
                stats.bytesIn += n;
            }
        } else if (rc > 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            // Nobody on the line; do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (rc > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[16];
            // The pipe is non-blocking, so the loop ends when it is empty. A byte left in it would
            // make every later ppoll return at once.
            while (::read(wakeRead, drain, sizeof drain) > 0) { }
        }
        // One read may bring several frames, or only part of one; the unfinished rest stays in the
        // buffer for the next round.
        while (!in.empty()) {
            const int length = RequestLength(in);
            // A write with a byte count of 248 would be 9 + 248 = 257 bytes, one more than an RTU
            // frame may have.
            if (length < 0 || length > MODBUS_RTU_MAX_ADU_LENGTH) {
                in.clear();  // unknown function or no frame at all: resynchronise on the next one
                break;
            }
            if (length == 0 || static_cast<int>(in.size()) < length)
                break;
            HandleFrame(in.data(), length, now);
            in.erase(in.begin(), in.begin() + length);
        }
        // Runs after the complete frames are cut out, so only an unfinished one can be thrown away
        // here.
        if (!in.empty() && now - lastByte > kFrameGap)
            in.clear();
        {
            std::lock_guard lock(mutex);
            AdvanceEngine(now);
        }
    }
}

// Runs on the server thread and holds the mutex from the silence check to the queueing of the
// reply, so no other thread sees a request half done.
void EcuSimulator::Impl::HandleFrame(const std::uint8_t* frame, int length,
                                     Clock::time_point arrival)
{
    if (frame[0] != kSlave)
        return;  // another slave's frame; libmodbus would then wait for that slave's reply
    std::vector<std::uint8_t> reply;
    FaultKind fault = FaultKind::None;
    {
        std::lock_guard lock(mutex);
        ++stats.requests;
        // Tested before plan.Next(), so requests ignored here use up no step of the fault
        // sequence.
        if (silentByCall || arrival < silentUntil || arrival < busyUntil) {
            ++stats.ignored;
            return;
        }
        // Brings the engine up to the arrival time first, so the reply shows its state at that
        // moment.
        AdvanceEngine(arrival);
        fault = plan.Next();
        if (fault == FaultKind::Silence) {
            // The request that draws this fault goes unanswered too, and so do those that arrive
            // before the time is up.
            silentUntil = arrival + std::chrono::milliseconds(plan.Faults().silenceMs);
            ++stats.silences;
            ++stats.ignored;
            return;
        }
        // The same thread reads the other end next, so the whole frame must be in the socket
        // before modbus_receive is called.
        if (::send(pumpEnd, frame, length, MSG_NOSIGNAL) != length)
            return;
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        const int received = modbus_receive(ctx, query);
        // Whatever libmodbus left of a malformed frame must not run into the next one.
        std::uint8_t rest[MODBUS_RTU_MAX_ADU_LENGTH];
        while (::recv(modbusEnd, rest, sizeof rest, MSG_DONTWAIT) > 0) { }
        if (received <= 0)
            return;  // bad CRC: a slave stays quiet
        // Answer is skipped here, so a write refused as busy leaves the registers and change flags
        // as they were.
        if (fault == FaultKind::Exception) {
            modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
            ++stats.exceptions;
        } else {
            Answer(query, received);
        }
        std::uint8_t buf[MODBUS_RTU_MAX_ADU_LENGTH];
        for (;;) {
            const ssize_t n = ::recv(pumpEnd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            reply.insert(reply.end(), buf, buf + n);
        }
        if (reply.empty())
            return;
        switch (fault) {
        // The request has been carried out by now: a write stays in the register file although the
        // master gets no reply.
        case FaultKind::Drop:
            ++stats.dropped;
            return;
        case FaultKind::Crc:
            // The last byte belongs to the CRC, so flipping a bit in it leaves the data intact but
            // makes the check fail.
            reply.back() ^= static_cast<std::uint8_t>(1u << plan.Pick(8));
            ++stats.badCrc;
            break;
        case FaultKind::Truncate:
            reply.resize(1 + plan.Pick(static_cast<int>(reply.size()) - 1));
            ++stats.truncated;
            break;
        case FaultKind::Delay:
            ++stats.delayed;
            break;
        default:
            break;
        }
        // Only a bitmap reply that leaves here whole and on time tells the
        // master what changed; after that the ECU forgets the change.
        if (fault == FaultKind::None)
            ClearReportedChanges(query);
        Schedule(std::move(reply), length, arrival, fault);
    }
}

// The exception goes into the socket pair like any other reply, so HandleFrame can still drop,
// delay or damage it.
void EcuSimulator::Impl::Illegal(const std::uint8_t* query, int code)
{
    modbus_reply_exception(ctx, query, static_cast<unsigned int>(code));
    ++stats.illegal;
}

// Addresses are checked here because the mapping also holds registers the master may not reach,
// and libmodbus would serve them. A request with a bad count is passed on for libmodbus to refuse;
// modbus_reply returns a positive length for that exception too, hence the extra test of shaped.
void EcuSimulator::Impl::Answer(const std::uint8_t* query, int length)
{
    const int function = query[1];
    // Modbus sends the high byte first: 0x10, 0x15 is register 4117.
    const int first = (query[2] << 8) | query[3];
    switch (function) {
    case MODBUS_FC_READ_HOLDING_REGISTERS: {
        const int count = (query[4] << 8) | query[5];
        const bool shaped = count >= 1 && count <= MODBUS_MAX_READ_REGISTERS;
        if (shaped && !Covered(kReadable, first, count)) {
            Illegal(query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            return;
        }
        // modbus_reply copies straight from the mapping, so the computed registers must be
        // refreshed before it.
        FillComputed();
        if (modbus_reply(ctx, query, length, mapping) > 0 && shaped) {
            ++stats.reads;
            // A read may run from the settings into the live block, and bitset::reset throws
            // beyond its size. Reading 10 registers from 4090 clears only 4090..4095.
            for (int r = first; r < std::min(first + count, kSettingsRegisters); ++r)
                changed.reset(r);
        }
        return;
    }
    case MODBUS_FC_WRITE_SINGLE_REGISTER: {
        const int value = (query[4] << 8) | query[5];
        if (!Covered(kWritable, first, 1)) {
            Illegal(query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            return;
        }
        if (first == kInjectorRegister && value > 3) {
            Illegal(query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
            return;
        }
        if (modbus_reply(ctx, query, length, mapping) > 0)
            AfterWrite(first, 1);
        return;
    }
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS: {
        const int count = (query[4] << 8) | query[5];
        // The frame was cut by its byte count while the registers are addressed by count, so the
        // two must agree before the data bytes are looked at.
        const bool shaped =
            count >= 1 && count <= MODBUS_MAX_WRITE_REGISTERS && query[6] == 2 * count;
        if (shaped && !Covered(kWritable, first, count)) {
            Illegal(query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            return;
        }
        if (shaped && first <= kInjectorRegister && kInjectorRegister < first + count) {
            // Finds the injector value inside the block: with first = 4202 and three registers, i
            // is 1 and the value is in bytes 9 and 10. A value above 3 refuses the whole block
            // before any of it is stored.
            const int i = kInjectorRegister - first;
            if (((query[7 + 2 * i] << 8) | query[8 + 2 * i]) > 3) {
                Illegal(query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
                return;
            }
        }
        if (modbus_reply(ctx, query, length, mapping) > 0 && shaped)
            AfterWrite(first, count);
        return;
    }
    default:
        // RequestLength lets only the three functions above through; a function added there needs
        // its case here.
        Illegal(query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
        return;
    }
}

// Call this after modbus_reply, which has stored the new values: the injector test reads its
// command from the register file, not from the request.
void EcuSimulator::Impl::AfterWrite(int first, int count)
{
    ++stats.writes;
    std::uint16_t* regs = mapping->tab_registers;
    for (int r = first; r < first + count; ++r) {
        if (r < kSettingsRegisters)
            changed.reset(r);  // the master's value now stands
        if (r == kInjectorRegister)
            engine.InjectorTest(regs, regs[kInjectorRegister], regs + kSamplesFirst);
    }
}

// Sets when the reply starts and appends it to the queue. No start lies before the end of the
// previous reply, so the queue is in time order and FlushOutputs need look only at its front.
void EcuSimulator::Impl::Schedule(std::vector<std::uint8_t> reply, int requestLength,
                                  Clock::time_point arrival, FaultKind fault)
{
    Clock::time_point start = arrival;
    // A pty passes bytes on without the delay of a serial line, so the request's time on the wire
    // is added here, then the ECU's turnaround.
    if (options.pace)
        start += requestLength * kByteTime + kTurnaround;
    start = std::max(start, lineFreeAt);
    if (fault == FaultKind::Delay) {
        start += std::chrono::milliseconds(plan.Faults().delayMs);
        // HandleFrame ignores requests that arrive before the late reply starts.
        busyUntil = start;
    }
    // Uses the reply's size, so it must stay ahead of the move below.
    lineFreeAt =
        start + (options.pace ? static_cast<long>(reply.size()) * kByteTime : Clock::duration(0));
    outputs.push_back(Output{std::move(reply), start, 0});
}

// Writes the bytes whose time has come and returns when it next needs to be called: at the front
// reply's start, at its next byte, or after the idle wait if the queue is empty.
Clock::time_point EcuSimulator::Impl::FlushOutputs(Clock::time_point now)
{
    while (!outputs.empty()) {
        Output& out = outputs.front();
        if (now < out.start)
            return out.start;
        std::size_t due = out.bytes.size();
        if (options.pace) {
            const auto elapsed = now - out.start;
            // A byte is due once its full time on the wire has passed: 3.5 byte times after the
            // start, three bytes are due.
            due = std::min(due, static_cast<std::size_t>(elapsed / kByteTime));
        }
        while (out.sent < due) {
            const ssize_t n = ::write(ptyMaster, out.bytes.data() + out.sent, due - out.sent);
            if (n <= 0) {
                // The master side is non-blocking, so a full buffer ends up here too; the rest of
                // the reply is given up rather than stalling the server.
                out.sent = out.bytes.size();  // nobody reads the line: the bytes are lost
                break;
            }
            out.sent += static_cast<std::size_t>(n);
            std::lock_guard lock(mutex);
            stats.bytesOut += n;
        }
        if (out.sent < out.bytes.size())
            return out.start + static_cast<long>(out.sent + 1) * kByteTime;
        outputs.pop_front();
    }
    return now + kIdleWake;
}

// Runs the ticks that have come due since lastTick; the caller holds the mutex. A time scale of 10
// makes each tick last a tenth of its simulated time, and the clamp keeps the divisor above zero.
void EcuSimulator::Impl::AdvanceEngine(Clock::time_point now)
{
    const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        EngineModel::kTickSeconds / std::clamp(options.timeScale, 0.01, 1000.0)));
    int n = 0;
    std::uint16_t* settings = mapping->tab_registers;
    // lastTick moves in whole ticks, so a remainder is kept: with a tick of 10 ms, a gap of 25 ms
    // runs two ticks and leaves 5 ms for the next call.
    while (lastTick + tick <= now) {
        if (++n > kMaxCatchUpTicks) {
            lastTick = now;  // a long pause: the engine does not replay it
            break;
        }
        engine.Tick(settings);
        if (engine.LearningDue(settings))
            Learn();
        lastTick += tick;
    }
}

// Shared by AdvanceEngine and LearnNow, with the mutex held. The model returns the byte offset of
// the setting it changed, so offset 101 flags register 50; a negative offset flags nothing.
int EcuSimulator::Impl::Learn()
{
    const int offset = engine.Learn(mapping->tab_registers);
    if (offset >= 0) {
        changed.set(offset / 2);
        ++stats.learningChanges;
    }
    return offset;
}

std::array<std::uint16_t, kBitmapCount> EcuSimulator::Impl::Bitmap() const
{
    // Bit b of register 4117 + j covers settings bytes 512j + 32b .. + 31,
    // i.e. the 16 registers from 256j + 16b.
    std::array<std::uint16_t, kBitmapCount> bits{};
    // Register 300, for example, sets bit 2 of the second bitmap register, 4118: 300 / 256 is 1,
    // and 300 / 16 is 18, which leaves 2 modulo 16.
    for (int r = 0; r < kSettingsRegisters; ++r) {
        if (changed.test(r))
            bits[r / 256] |= static_cast<std::uint16_t>(1u << ((r / 16) % 16));
    }
    return bits;
}

// Works from the bitmap as stored for the reply, not from the current flags, so just the groups
// the master was told about are cleared. Needs the mutex held since that reply was built.
void EcuSimulator::Impl::ClearReportedChanges(const std::uint8_t* query)
{
    if (query[1] != MODBUS_FC_READ_HOLDING_REGISTERS)
        return;
    const int first = (query[2] << 8) | query[3];
    const int count = (query[4] << 8) | query[5];
    // Only the part of the read that overlaps the bitmap counts: a read of four registers from
    // 4120 covers the flags of settings 768..1791. Without an overlap the loop does not run.
    const int from = std::max(first, kBitmapFirst);
    const int to = std::min(first + count, kBitmapFirst + kBitmapCount);
    for (int reg = from; reg < to; ++reg) {
        const std::uint16_t bits = mapping->tab_registers[reg];
        for (int b = 0; b < 16; ++b) {
            if ((bits >> b) & 1) {
                // Inverse of the mapping in Bitmap(): bit 2 of register 4118 stands for settings
                // 288..303.
                const int firstChanged = 256 * (reg - kBitmapFirst) + 16 * b;
                for (int r = firstChanged; r < firstChanged + 16; ++r) changed.reset(r);
            }
        }
    }
}

// The order matters: pinned values go in after the engine's, or the model would overwrite them.
// The caller holds the mutex.
void EcuSimulator::Impl::FillComputed()
{
    std::uint16_t* regs = mapping->tab_registers;
    engine.Fill(regs, regs);
    for (const auto& [r, v] : pinned) regs[r] = v;
    FillBitmap();
}

void EcuSimulator::Impl::FillBitmap()
{
    const auto bits = Bitmap();
    std::copy(bits.begin(), bits.end(), mapping->tab_registers + kBitmapFirst);
}

EcuSimulator::EcuSimulator(EcuSimulatorOptions options)
    : d_(std::make_unique<Impl>(std::move(options)))
{
}

// The thread must be joined before Impl goes: it uses Impl's members, and destroying a joinable
// std::thread ends the program.
EcuSimulator::~EcuSimulator() { d_->Stop(); }

bool EcuSimulator::Start(QString* error) { return d_->Start(error); }

void EcuSimulator::Stop() { d_->Stop(); }

QString EcuSimulator::PtyPath() const
{
    std::lock_guard lock(d_->mutex);
    return d_->ptyPath;
}

// The lock is held for the whole copy, so the image never mixes settings from before and after a
// request or a tick.
std::array<std::uint8_t, kImageSize> EcuSimulator::Memory() const
{
    std::array<std::uint8_t, kImageSize> image{};
    std::lock_guard lock(d_->mutex);
    const std::uint16_t* regs = d_->mapping->tab_registers;
    for (int r = 0; r < kSettingsRegisters; ++r) {
        image[2 * r] = static_cast<std::uint8_t>(regs[r] & 0xFF);
        image[2 * r + 1] = static_cast<std::uint8_t>(regs[r] >> 8);
    }
    return image;
}

// Returns 0 for a number outside the register file. Unlike a read by the master, it leaves the
// change flags alone.
std::uint16_t EcuSimulator::Register(int r) const
{
    if (r < 0 || r >= kRegisterCount)
        return 0;
    std::lock_guard lock(d_->mutex);
    // Computed registers are refreshed only on demand, so without this the value could date from
    // an earlier request.
    if (r >= kSettingsRegisters)
        d_->FillComputed();
    return d_->mapping->tab_registers[r];
}

// Acts as the ECU, not as the master: a setting is flagged as changed so that it shows in the
// bitmap, and a computed register is pinned against the model. Other registers are just stored, so
// writing 4203 here starts no injector test.
void EcuSimulator::SetRegister(int r, std::uint16_t v)
{
    if (r < 0 || r >= kRegisterCount)
        return;
    std::lock_guard lock(d_->mutex);
    d_->mapping->tab_registers[r] = v;
    if (r < kSettingsRegisters)
        d_->changed.set(r);
    else if (Computed(r))
        d_->pinned[r] = v;
}

// The model's value returns at the next FillComputed; a register that is not pinned is left as it
// is.
void EcuSimulator::ReleaseRegister(int r)
{
    std::lock_guard lock(d_->mutex);
    d_->pinned.erase(r);
}

// Requests are then counted but ignored, while the engine runs on and replies already queued still
// go out.
void EcuSimulator::SetSilent(bool silent)
{
    std::lock_guard lock(d_->mutex);
    d_->silentByCall = silent;
}

// Built afresh from the flags and clears none of them, so looking does not hide a change from the
// master.
std::array<std::uint16_t, 16> EcuSimulator::ChangeBitmap() const
{
    std::lock_guard lock(d_->mutex);
    return d_->Bitmap();
}

// Learns at once, without asking LearningDue, and returns the byte offset of the changed setting,
// or a negative number if there is none.
int EcuSimulator::LearnNow()
{
    std::lock_guard lock(d_->mutex);
    return d_->Learn();
}

EcuSimulatorStats EcuSimulator::Stats() const
{
    std::lock_guard lock(d_->mutex);
    return d_->stats;
}

std::array<std::uint8_t, kImageSize> EcuSimulator::DefaultTune() { return MakeDefaultTune(); }

void EcuSimulator::SetManual(std::optional<double> throttle, std::optional<double> dynoRpm)
{
    std::lock_guard lock(d_->mutex);
    d_->engine.SetManual(throttle, dynoRpm);
}

void EcuSimulator::WarmNow()
{
    std::lock_guard lock(d_->mutex);
    d_->engine.WarmNow();
}

// Everything is read under one lock, so the values belong to the same tick. They are matched by
// position and must keep the order SimEngineState expects.
SimEngineState EcuSimulator::EngineState() const
{
    std::lock_guard lock(d_->mutex);
    const EngineModel& e = d_->engine;
    return {e.Rpm(),      e.Throttle(), e.MapKpa(),    e.WaterC(),
            e.SpeedKmh(), e.TrueAfr(),  e.SensorAfr(), e.FuelCut()};
}
