// QtSerialLine: SerialLine over QSerialPort. Its waits are awaitables on the
// port's signals (readyRead, bytesWritten, errorOccurred) and a precise
// timer: a transfer suspends while the event loop runs and resumes, once and
// from the event loop, when bytes came or its time ran out. Writing a request
// discards input left from an earlier exchange; a device that disappears (an
// adapter pulled out) is closed, so IsOpen turns false and the name is free
// again. Closing during a wait ends the transfer: the port is closed at once
// and the waiting transfer resumes to find it closed; a line destroyed during
// a wait never resumes it.
//
// The signal awaiters of the coroutine library are not used: with the Qt of
// the supported systems a signal queued before a time-out resumed the
// transfer still reaches the awaiter afterwards, which is gone by then.
#pragma once

#include "link/SerialLine.h"

#include <QObject>
#include <QTimer>
#include <coroutine>
#include <memory>

class QSerialPort;

class QtSerialLine final : public SerialLine {
public:
    QtSerialLine();
    ~QtSerialLine() override;

    bool Open(const QString& portName, QString& error) override;
    void Close() override;
    bool IsOpen() const override;
    int Session() const override { return session_; }
    QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) override;
    QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                          int interByteMs) override;

private:
    enum class Waiting { Nothing, Read, Write };
    // Suspends the transfer until the port's signal for what it waits for,
    // an error, a close or ms passed; true unless the time ran out.
    struct Wait {
        QtSerialLine& line;
        int ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting);
        bool await_resume() const noexcept { return line.woken_; }
    };
    // Ends the wait under way, if any; its transfer resumes from the event
    // loop.
    void EndWait(bool woken);

    // Closes the port when the device has gone away; true if it did.
    bool CheckDeviceGone();

    std::unique_ptr<QSerialPort> port_;
    Waiting waiting_ = Waiting::Nothing;
    std::coroutine_handle<> waitingTransfer_;
    bool woken_ = false;
    QTimer waitTimer_;
    // Resumes the transfer; goes with the line, and a resumption not yet
    // delivered with it.
    QObject context_;
    // Changes at every open and close: a transfer that wakes to another
    // session ends, even when a new port was opened meanwhile.
    int session_ = 0;
};
