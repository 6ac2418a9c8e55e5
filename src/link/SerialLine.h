// SerialLine: the byte pipe under TModbusDriver. Two implementations exist:
// QtSerialLine (a real port through QSerialPort) and, in the tests, a scripted
// line for byte-exact cases. Write and Read are coroutines: a wait suspends
// the caller and the event loop runs meanwhile. UI thread only; one owner
// (the driver), with at most one transfer in progress at a time.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Opens an existing device exclusively, 57600 8N1, raw, no flow control.
    // On failure no port is open and error holds the operating system's
    // message with CR and LF removed.
    virtual bool Open(const QString& portName, QString& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The line session: a number that changes at every open and every
    // close. A transfer belongs to the session it started in; once the
    // number differs, that transfer has nothing more to send or hear.
    virtual int Session() const = 0;

    // Closing wakes a transfer that is waiting: it ends at once, a write as
    // failed and a read with what it had; nothing further goes out.

    // Writes the whole frame; false when the operating system refused it.
    // writeTimeoutMs bounds how long the write may wait. data must stay
    // valid until the task finished.
    virtual QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) = 0;

    // Reads up to maxLength bytes into buffer. Returns when maxLength bytes
    // arrived, when interByteMs passed between two received bytes, or when
    // totalMs passed in all; the result is the number of bytes read (0 when
    // nothing came). buffer must stay valid until the task finished.
    virtual QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                                  int interByteMs) = 0;
};
