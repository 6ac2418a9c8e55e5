// TModbusDriver: the Modbus RTU master, the only code that touches the serial
// line. Every transfer is a coroutine (the ...Async calls) that suspends at
// each wait on the line and returns success plus an error text (empty on
// success); the plain calls run the same coroutine to its end, for callers
// that have nothing else to do meanwhile (the command line, tests). It never
// throws, never shows anything and never closes the port because a transfer
// failed. UI thread only; one transfer at a time (the bridge sees to it).
// Pointers and references handed to a transfer must outlive it.
#pragma once

#include "link/SerialLine.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

struct EcuMirror;

class TModbusDriver {
public:
    static constexpr int kBufferSize = 200;

    // responding tells whether the ECU is marked responding (EcuResponding),
    // pollPeriodMs the main window's current poll period; both are asked at
    // the start of every register read.
    TModbusDriver(std::unique_ptr<SerialLine> line, std::function<bool()> responding,
                  std::function<int()> pollPeriodMs);

    bool OpenPort(const QString& portName, QString& error);
    void ClosePort();
    bool IsOpen() const;

    QCoro::Task<bool> ReadRegistersAsync(int slave, int first, int count, std::uint16_t* values,
                                         QString& error);
    QCoro::Task<bool> WriteRegisterAsync(int slave, int reg, std::uint16_t value, QString& error);
    QCoro::Task<bool> WriteRegisterRetryAsync(int slave, int reg, std::uint16_t value,
                                              QString& error);
    QCoro::Task<bool> WriteRegistersAsync(int slave, int first, int count,
                                          const std::uint16_t* values, QString& error);

    bool ReadRegisters(int slave, int first, int count, std::uint16_t* values, QString& error);
    bool WriteRegister(int slave, int reg, std::uint16_t value, QString& error);
    bool WriteRegisterRetry(int slave, int reg, std::uint16_t value, QString& error);
    bool WriteRegisters(int slave, int first, int count, const std::uint16_t* values,
                        QString& error);

    // Modbus RTU CRC-16 (init 0xFFFF, reflected poly 0xA001), sent low byte first.
    static std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

    SerialLine& Line() { return *line_; }

    // True when error (a transfer's error text) means the peer gave no
    // usable answer (nothing, a garbled reply, or the line session ended
    // under the transfer), as opposed to an answer that refused the request.
    static bool Unanswered(const QString& error);
    // True when error says the ECU answered with an exception reply.
    static bool Refused(const QString& error);
    // True when error says the transfer's line session ended (the port was
    // closed, or closed and opened again) before it finished.
    static bool LineClosed(const QString& error);

    // Line sessions. While pinned, every transfer belongs to the line
    // session that was current at PinSession: once the port was closed or
    // opened again, each ends at once as "line closed" without sending a
    // byte, and no try or attempt goes on. Unpinned, each transfer belongs
    // to the session it started in.
    void PinSession();
    void UnpinSession() { pinned_ = false; }
    // True when pinned and that session has ended.
    bool SessionEnded() const;

    // How many replies with a good checksum have arrived since the driver was
    // made, refusals and exception replies included: a caller compares two
    // counts to tell a peer that answered from one that did not.
    long long ValidReplies() const { return validReplies_; }
    // How many replies failed their checksum (bytes came, but garbled).
    long long GarbledReplies() const { return garbledReplies_; }

private:
    // The session a transfer starting now belongs to.
    int TransferSession() const;
    bool InSession(int session) const;
    // Writes one request frame in one call.
    QCoro::Task<bool> Send(const std::uint8_t* frame, int length, int session, QString& error);
    // Reads a reply of up to expected bytes into reply (kBufferSize bytes)
    // and checks its CRC; returns the byte count, or -1 with error set.
    QCoro::Task<int> Receive(std::uint8_t* reply, int expected, int replyTimeoutMs, int session,
                             QString& error);
    // Takes whatever more arrives within the time-out, four reads of up to
    // expected bytes, and throws it away; untilQuiet ends it at the first
    // read that heard nothing.
    QCoro::Task<> Drain(std::uint8_t* buffer, int expected, int replyTimeoutMs, int session,
                        bool untilQuiet);
    // One write transaction: send, take the 8-byte reply and compare it with
    // the request's first six bytes; a reply that differs is drained after.
    // An exception reply is a refusal, taken at once.
    QCoro::Task<bool> Transact(const std::uint8_t* request, int length, int session,
                               QString& error);
    QCoro::Task<bool> WriteSingle(int slave, int reg, std::uint16_t value, int session,
                                  QString& error);
    QCoro::Task<bool> ReadIn(int slave, int first, int count, std::uint16_t* values, int session,
                             QString& error);

    std::unique_ptr<SerialLine> line_;
    std::function<bool()> responding_;
    std::function<int()> pollPeriodMs_;
    long long validReplies_ = 0;
    long long garbledReplies_ = 0;
    bool pinned_ = false;
    int pinnedSession_ = 0;
};

// The device behind a port name on this system (DevicePathForPortOn).
QString DevicePathForPort(const QString& portName);

enum class PortSystem { Windows, Posix };
// The device behind a port name on a system. On Windows the name itself,
// but COM10 and above as \\.\COM10, the only way Windows opens them;
// elsewhere "COM1".."COM16" are /dev/ttyS0../dev/ttyS15 and any other name
// is a path (a Windows build keeps every name as it is there).
QString DevicePathForPortOn(const QString& portName, PortSystem system);
