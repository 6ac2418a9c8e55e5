// QtSerialLine: SerialLine over QSerialPort, with blocking waits only
// (waitForReadyRead / waitForBytesWritten), so no event loop runs inside a
// transfer and no poll tick can nest in another. Writing a request discards
// input left from an earlier exchange; a device that disappears (an adapter
// pulled out) is closed, so IsOpen turns false and the name is free again.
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
    bool Write(const std::uint8_t* data, int length, int writeTimeoutMs) override;
    int Read(std::uint8_t* buffer, int maxLength, int totalMs, int interByteMs) override;

private:
    // Closes the port when the device has gone away; true if it did.
    bool CheckDeviceGone();

    std::unique_ptr<QSerialPort> port_;
};
