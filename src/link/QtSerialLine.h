// QtSerialLine: SerialLine over QSerialPort. Its waits are awaitables on the
// port's signals (readyRead, bytesWritten): a transfer suspends while the
// event loop runs and resumes when bytes came or its time ran out. Writing a
// request discards input left from an earlier exchange; a device that
// disappears (an adapter pulled out) is closed, so IsOpen turns false and the
// name is free again. Closing during a wait ends the transfer: the port is
// closed at once and the waiting transfer resumes (from the event loop) to
// find it closed; a line destroyed during a wait never resumes it.
#pragma once

#include "link/SerialLine.h"

#include <memory>

class QSerialPort;

class QtSerialLine final : public SerialLine {
public:
    QtSerialLine();
    ~QtSerialLine() override;

    bool Open(const QString& portName, QString& error) override;
    void Close() override;
    bool IsOpen() const override;
    QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) override;
    QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                          int interByteMs) override;

private:
    enum class Waiting { Nothing, Read, Write };
    // Wakes the transfer waiting on the port (its wake-up is queued).
    void WakeWaiting();
    // After a transfer ended: a port closed while it waited is let go now.
    void TransferEnded();

    // Closes the port when the device has gone away; true if it did.
    bool CheckDeviceGone();

    std::unique_ptr<QSerialPort> port_;
    // A port closed while a transfer waited on it: kept until that transfer
    // has resumed, because its wake-up is delivered through the port.
    std::unique_ptr<QSerialPort> retired_;
    Waiting waiting_ = Waiting::Nothing;
    // Counts the closes: a transfer that wakes to another count ends, even
    // when a new port was opened meanwhile.
    int closes_ = 0;
};
