#include "link/ModbusDriver.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {

constexpr int kInterByteMs = 50;
constexpr int kFastReadReplyMs = 150;
constexpr int kSlowReadReplyMs = 300;
constexpr int kSlowPollAboveMs = 300;
constexpr int kWriteReplyMs = 500;
constexpr int kWriteReplyLength = 8;
// A write's reply repeats the request's slave, function, register and value
// (function 6) or first register and count (function 16).
constexpr int kWriteEchoBytes = 6;
constexpr int kDrainReads = 4;
// After a garbled reply the line is clean once it stayed quiet this long.
constexpr int kQuietMs = 2 * kInterByteMs;
constexpr int kReadAttemptsResponding = 3;
constexpr int kWriteTries = 5;
// A request leaves at wire speed (well under 1 ms a byte at 57600 baud);
// a write that is still blocked after this has met a stalled port.
constexpr int kWriteConstantMs = 70;
constexpr int kWriteMsPerByte = 1;

constexpr std::uint8_t kReadHolding = 3;
constexpr std::uint8_t kWriteSingle = 6;
constexpr std::uint8_t kWriteMultiple = 16;

// Largest counts that keep a frame inside the 200-byte buffers.
constexpr int kMaxReadCount = (TModbusDriver::kBufferSize - 5) / 2;
constexpr int kMaxWriteCount = (TModbusDriver::kBufferSize - 9) / 2;

const QString kPortNotOpen = QStringLiteral("Port not open");
const QString kWriteFailed = QStringLiteral("Write file failed (?)");
const QString kNoResponse = QStringLiteral("No response");
const QString kBadCrc = QStringLiteral("Bad CRC");
const QString kSendRecvError = QStringLiteral("Send/recv error");
const QString kShapeError = QStringLiteral("Packet shape error - ");
const QString kLineClosed = QStringLiteral("Line closed");
const QString kRefused = QStringLiteral("Refused by the ECU (exception ");

// An exception reply: slave, the request's function with its high bit set,
// the exception code, CRC (already checked).
constexpr int kExceptionReplyLength = 5;
bool IsExceptionReply(const std::uint8_t* reply, int got, const std::uint8_t* request)
{
    return got == kExceptionReplyLength && reply[0] == request[0]
           && reply[1] == (request[1] | 0x80);
}

QString RefusalText(std::uint8_t code) { return kRefused + QString::number(code) + ')'; }

using Buffer = std::array<std::uint8_t, TModbusDriver::kBufferSize>;

QString Hex2(std::uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

void PutBigEndian(Buffer& frame, int at, int value)
{
    frame[at] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    frame[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Appends the CRC, low byte first, and returns the frame's full length.
int SealFrame(Buffer& frame, int length)
{
    const std::uint16_t crc = TModbusDriver::Crc16({frame.data(), static_cast<size_t>(length)});
    frame[length] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    return length + 2;
}

// Function 3 request: slave, 3, first register, count, CRC.
int BuildReadRequest(Buffer& frame, int slave, int first, int count)
{
    frame[0] = static_cast<std::uint8_t>(slave);
    frame[1] = kReadHolding;
    PutBigEndian(frame, 2, first);
    PutBigEndian(frame, 4, count);
    return SealFrame(frame, 6);
}

// Function 6 request (and its echo): slave, 6, register, value, CRC.
int BuildWriteSingleRequest(Buffer& frame, int slave, int reg, std::uint16_t value)
{
    frame[0] = static_cast<std::uint8_t>(slave);
    frame[1] = kWriteSingle;
    PutBigEndian(frame, 2, reg);
    PutBigEndian(frame, 4, value);
    return SealFrame(frame, 6);
}

// Function 16 request: slave, 16, first register, count, byte count, values, CRC.
int BuildWriteMultipleRequest(Buffer& frame, int slave, int first, int count,
                              const std::uint16_t* values)
{
    frame[0] = static_cast<std::uint8_t>(slave);
    frame[1] = kWriteMultiple;
    PutBigEndian(frame, 2, first);
    PutBigEndian(frame, 4, count);
    frame[6] = static_cast<std::uint8_t>(2 * count);
    for (int i = 0; i < count; ++i) PutBigEndian(frame, 7 + 2 * i, values[i]);
    return SealFrame(frame, 7 + 2 * count);
}

bool RegisterRangeValid(int first, int count, int maxCount)
{
    return count >= 1 && count <= maxCount && first >= 0 && first + count <= 0x10000;
}

}  // namespace

TModbusDriver::TModbusDriver(std::unique_ptr<SerialLine> line, std::function<bool()> responding,
                             std::function<int()> pollPeriodMs)
    : line_(std::move(line)), responding_(std::move(responding)),
      pollPeriodMs_(std::move(pollPeriodMs))
{
}

bool TModbusDriver::OpenPort(const QString& portName, QString& error)
{
    ClosePort();
    error.clear();
    if (!line_) {
        error = QStringLiteral("No serial line");
        return false;
    }
    QString message;
    if (line_->Open(portName, message))
        return true;
    line_->Close();
    message.remove(QLatin1Char('\r'));
    message.remove(QLatin1Char('\n'));
    error = message.isEmpty() ? QStringLiteral("Cannot open ") + portName : message;
    return false;
}

void TModbusDriver::ClosePort()
{
    if (line_)
        line_->Close();
}

bool TModbusDriver::IsOpen() const { return line_ && line_->IsOpen(); }

namespace {

// CRC-16 of one byte value, for the table that makes the CRC a lookup per
// byte (init 0xFFFF, reflected polynomial 0xA001, no final XOR).
constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint16_t TModbusDriver::Crc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

void TModbusDriver::PinSession()
{
    pinned_ = true;
    pinnedSession_ = line_ ? line_->Session() : 0;
}

bool TModbusDriver::SessionEnded() const
{
    return pinned_ && (!line_ || line_->Session() != pinnedSession_);
}

int TModbusDriver::TransferSession() const
{
    if (pinned_)
        return pinnedSession_;
    return line_ ? line_->Session() : 0;
}

bool TModbusDriver::InSession(int session) const { return line_ && line_->Session() == session; }

QCoro::Task<bool> TModbusDriver::Send(const std::uint8_t* frame, int length, int session,
                                      QString& error)
{
    if (!InSession(session)) {
        error = kLineClosed;
        co_return false;
    }
    if (!IsOpen()) {
        error = kPortNotOpen;
        co_return false;
    }
    // Every co_await is a statement of its own: the compilers of the
    // supported systems mishandle one inside && and ?:.
    const bool written =
        co_await line_->Write(frame, length, kWriteConstantMs + kWriteMsPerByte * length);
    if (!InSession(session)) {
        error = kLineClosed;
        co_return false;
    }
    if (!written) {
        error = kWriteFailed;
        co_return false;
    }
    co_return true;
}

QCoro::Task<int> TModbusDriver::Receive(std::uint8_t* reply, int expected, int replyTimeoutMs,
                                        int session, QString& error)
{
    if (!InSession(session)) {
        error = kLineClosed;
        co_return -1;
    }
    if (!IsOpen()) {
        error = kPortNotOpen;
        co_return -1;
    }
    std::fill(reply, reply + kBufferSize, std::uint8_t{0});
    // The line is asked for no more than the buffer holds, and a count it
    // reports beyond what was asked is not trusted.
    const int arrived = co_await line_->Read(reply, expected, replyTimeoutMs, kInterByteMs);
    // What a closed session heard belongs to no transfer any more.
    if (!InSession(session)) {
        error = kLineClosed;
        co_return -1;
    }
    const int got = std::clamp(arrived, 0, expected);
    if (got == 0) {
        error = kNoResponse;
        co_return -1;
    }
    const bool crcGood =
        got >= 2
        && Crc16({reply, static_cast<size_t>(got - 2)}) == (reply[got - 2] | (reply[got - 1] << 8));
    if (crcGood) {
        ++validReplies_;
        co_return got;
    }
    error = kBadCrc;
    ++garbledReplies_;
    // The reply was on the line: whatever is left of it follows at once.
    co_await Drain(reply, expected, kQuietMs, session, true);
    if (!InSession(session))
        error = kLineClosed;
    co_return -1;
}

QCoro::Task<> TModbusDriver::Drain(std::uint8_t* buffer, int expected, int replyTimeoutMs,
                                   int session, bool untilQuiet)
{
    // The rest of a garbled or late reply may still be on its way; take it
    // off the line so the next request starts clean.
    for (int i = 0; i < kDrainReads && IsOpen() && InSession(session); ++i) {
        const int got = co_await line_->Read(buffer, expected, replyTimeoutMs, kInterByteMs);
        if (untilQuiet && got == 0)
            break;
    }
}

QCoro::Task<bool> TModbusDriver::ReadRegistersAsync(int slave, int first, int count,
                                                    std::uint16_t* values, QString& error)
{
    co_return co_await ReadIn(slave, first, count, values, TransferSession(), error);
}

QCoro::Task<bool> TModbusDriver::ReadIn(int slave, int first, int count, std::uint16_t* values,
                                        int session, QString& error)
{
    if (!values || !RegisterRangeValid(first, count, kMaxReadCount)) {
        error = QStringLiteral("Bad register range");
        co_return false;
    }
    const int pollPeriod = pollPeriodMs_ ? pollPeriodMs_() : 0;
    const int replyTimeout = pollPeriod > kSlowPollAboveMs ? kSlowReadReplyMs : kFastReadReplyMs;
    const bool responding = responding_ && responding_();
    const int attempts = responding ? kReadAttemptsResponding : 1;
    const int expected = 2 * count + 5;

    Buffer request{};
    Buffer reply{};
    const int requestLength = BuildReadRequest(request, slave, first, count);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        error = kSendRecvError;
        const bool sent = co_await Send(request.data(), requestLength, session, error);
        if (error == kLineClosed || error == kPortNotOpen)
            co_return false;
        if (!sent)
            continue;
        const int got = co_await Receive(reply.data(), expected, replyTimeout, session, error);
        if (error == kLineClosed)
            co_return false;
        if (got < 0)
            continue;
        // An exception reply (function 0x83) is the ECU's answer: asking
        // again would only be refused again.
        if (IsExceptionReply(reply.data(), got, request.data())) {
            error = RefusalText(reply[2]);
            co_return false;
        }
        if (reply[0] != slave || reply[1] != kReadHolding || reply[2] != got - 5
            || reply[2] != 2 * count) {
            error = kShapeError + Hex2(reply[0]) + ' ' + Hex2(reply[1]) + ' ' + Hex2(reply[3])
                    + QStringLiteral(" (%1 vs %2)").arg(got - 6).arg(2 * count);
            continue;
        }
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<std::uint16_t>(256 * reply[3 + 2 * i] + reply[4 + 2 * i]);
        error.clear();
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> TModbusDriver::Transact(const std::uint8_t* request, int length, int session,
                                          QString& error)
{
    Buffer reply{};
    const bool sent = co_await Send(request, length, session, error);
    if (!sent)
        co_return false;
    const int got =
        co_await Receive(reply.data(), kWriteReplyLength, kWriteReplyMs, session, error);
    if (got < 0)
        co_return false;
    // An exception reply with a good CRC is whole: the ECU refused this
    // request, and nothing more of it is on its way.
    if (IsExceptionReply(reply.data(), got, request)) {
        error = RefusalText(reply[2]);
        co_return false;
    }
    // The reply to this request echoes its first six bytes: slave, function
    // and register for function 6 with the value, for function 16 with the
    // count. Anything else (an exception, or the late reply to an earlier
    // request that arrived while this one waited) does not say that this
    // request was taken; the line is out of step as after a bad CRC.
    if (got != kWriteReplyLength
        || !std::equal(reply.begin(), reply.begin() + kWriteEchoBytes, request)) {
        error = kShapeError + Hex2(reply[0]);
        for (int i = 1; i < std::min(got - 2, kWriteEchoBytes); ++i) error += ' ' + Hex2(reply[i]);
        co_await Drain(reply.data(), kWriteReplyLength, kWriteReplyMs, session, false);
        if (!InSession(session))
            error = kLineClosed;
        co_return false;
    }
    error.clear();
    co_return true;
}

QCoro::Task<bool> TModbusDriver::WriteRegisterAsync(int slave, int reg, std::uint16_t value,
                                                    QString& error)
{
    co_return co_await WriteSingle(slave, reg, value, TransferSession(), error);
}

QCoro::Task<bool> TModbusDriver::WriteSingle(int slave, int reg, std::uint16_t value, int session,
                                             QString& error)
{
    if (!RegisterRangeValid(reg, 1, 1)) {
        error = QStringLiteral("Bad register range");
        co_return false;
    }
    Buffer request{};
    const int length = BuildWriteSingleRequest(request, slave, reg, value);
    co_return co_await Transact(request.data(), length, session, error);
}

bool TModbusDriver::Unanswered(const QString& error)
{
    return error == kNoResponse || error == kBadCrc || error == kLineClosed;
}

bool TModbusDriver::Refused(const QString& error) { return error.startsWith(kRefused); }

bool TModbusDriver::LineClosed(const QString& error) { return error == kLineClosed; }

QCoro::Task<bool> TModbusDriver::WriteRegisterRetryAsync(int slave, int reg, std::uint16_t value,
                                                         QString& error)
{
    if (!RegisterRangeValid(reg, 1, 1)) {
        error = QStringLiteral("Bad register range");
        co_return false;
    }
    const int session = TransferSession();
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        // Every single-register write reaches the ECU twice; writing the same
        // value twice is harmless there.
        bool written = co_await WriteSingle(slave, reg, value, session, error);
        if (written)
            written = co_await WriteSingle(slave, reg, value, session, error);
        if (written)
            co_return true;
        // A refusal is the ECU's answer, and a line session that ended (or a
        // port not open) has no ECU to try again: nothing more goes out.
        if (error == kLineClosed || error == kPortNotOpen || Refused(error))
            co_return false;
        if (error == kNoResponse || error == kBadCrc || error.startsWith(kShapeError)) {
            // No reply, a garbled one or one that was not this request's: a
            // short read of the same register re-aligns the line before the
            // next try; its value is not needed.
            std::uint16_t ignored = 0;
            QString readError;
            co_await ReadIn(slave, reg, 1, &ignored, session, readError);
            if (readError == kLineClosed) {
                error = kLineClosed;
                co_return false;
            }
        }
    }
    co_return false;
}

QCoro::Task<bool> TModbusDriver::WriteRegistersAsync(int slave, int first, int count,
                                                     const std::uint16_t* values, QString& error)
{
    if (!values || !RegisterRangeValid(first, count, kMaxWriteCount)) {
        error = QStringLiteral("Bad register range");
        co_return false;
    }
    Buffer request{};
    const int length = BuildWriteMultipleRequest(request, slave, first, count, values);
    co_return co_await Transact(request.data(), length, TransferSession(), error);
}

bool TModbusDriver::ReadRegisters(int slave, int first, int count, std::uint16_t* values,
                                  QString& error)
{
    return QCoro::waitFor(ReadRegistersAsync(slave, first, count, values, error));
}

bool TModbusDriver::WriteRegister(int slave, int reg, std::uint16_t value, QString& error)
{
    return QCoro::waitFor(WriteRegisterAsync(slave, reg, value, error));
}

bool TModbusDriver::WriteRegisterRetry(int slave, int reg, std::uint16_t value, QString& error)
{
    return QCoro::waitFor(WriteRegisterRetryAsync(slave, reg, value, error));
}

bool TModbusDriver::WriteRegisters(int slave, int first, int count, const std::uint16_t* values,
                                   QString& error)
{
    return QCoro::waitFor(WriteRegistersAsync(slave, first, count, values, error));
}

QString DevicePathForPort(const QString& portName)
{
#ifdef Q_OS_WIN
    return DevicePathForPortOn(portName, PortSystem::Windows);
#else
    return DevicePathForPortOn(portName, PortSystem::Posix);
#endif
}

QString DevicePathForPortOn(const QString& portName, PortSystem system)
{
    if (system == PortSystem::Windows) {
        static const QRegularExpression highCom(QStringLiteral("^COM([1-9][0-9]+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (highCom.match(portName).hasMatch())
            return QStringLiteral("\\\\.\\") + portName.toUpper();
        return portName;
    }
#ifdef Q_OS_WIN
    // A Windows build has no serial devices under /dev to map to.
    return portName;
#else
    static const QRegularExpression comName(QStringLiteral("^COM([1-9]|1[0-6])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portName);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return portName;
#endif
}
