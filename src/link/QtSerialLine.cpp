#include "link/QtSerialLine.h"

#include "link/ECUBridge.h"
#include "link/ModbusDriver.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

constexpr qint32 kBaudRate = 57600;

QString OsMessage(const QSerialPort& port)
{
    QString text = port.errorString();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

}  // namespace

std::unique_ptr<SerialLine> MakeQtSerialLine() { return std::make_unique<QtSerialLine>(); }

QtSerialLine::QtSerialLine()
{
    waitTimer_.setSingleShot(true);
    // A time-out never ends a wait early.
    waitTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&waitTimer_, &QTimer::timeout, &context_, [this] { EndWait(false); });
}

void QtSerialLine::Wait::await_suspend(std::coroutine_handle<> waiting)
{
    line.waitingTransfer_ = waiting;
    line.woken_ = false;
    line.waitTimer_.start(ms);
}

void QtSerialLine::EndWait(bool woken)
{
    if (!waitingTransfer_)
        return;
    const std::coroutine_handle<> waiting = waitingTransfer_;
    waitingTransfer_ = {};
    waitTimer_.stop();
    woken_ = woken;
    QMetaObject::invokeMethod(
        &context_, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QtSerialLine::~QtSerialLine() { Close(); }

bool QtSerialLine::Open(const QString& portName, QString& error)
{
    Close();
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(DevicePathForPort(portName));
    // QSerialPort opens an existing device only (never creates a file) and
    // takes it exclusively (lock file and TIOCEXCL); opening puts it in raw
    // mode without end-of-file, parity or error-character handling.
    if (!port->open(QIODevice::ReadWrite)) {
        error = OsMessage(*port);
        return false;
    }
    const bool configured = port->setBaudRate(kBaudRate) && port->setDataBits(QSerialPort::Data8)
                            && port->setParity(QSerialPort::NoParity)
                            && port->setStopBits(QSerialPort::OneStop)
                            && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        error = OsMessage(*port);
        port->close();
        return false;
    }
    // DTR and RTS are not used by the link. Pseudo-terminals and some
    // adapters have no modem lines; that is no reason to refuse the port.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clear();
    port->clearError();
    // A device error during a wait ends the wait, as the blocking waits did.
    QObject::connect(port.get(), &QSerialPort::errorOccurred, &context_,
                     [this](QSerialPort::SerialPortError why) {
                         if (why != QSerialPort::NoError && why != QSerialPort::TimeoutError)
                             EndWait(true);
                     });
    QObject::connect(port.get(), &QIODevice::readyRead, &context_, [this] {
        if (waiting_ == Waiting::Read)
            EndWait(true);
    });
    QObject::connect(port.get(), &QIODevice::bytesWritten, &context_, [this] {
        if (waiting_ == Waiting::Write)
            EndWait(true);
    });
    port_ = std::move(port);
    ++session_;
    error.clear();
    return true;
}

void QtSerialLine::Close()
{
    if (!port_)
        return;
    ++session_;
    if (port_->isOpen())
        port_->close();
    port_.reset();
    EndWait(true);
}

bool QtSerialLine::IsOpen() const { return port_ && port_->isOpen(); }

bool QtSerialLine::CheckDeviceGone()
{
    // A USB adapter pulled out leaves a dead handle. Letting go of it frees
    // the device name, so the adapter comes back under the same name and a
    // later Connect to it works; until then every transfer finds no port.
    // Some systems report the hung-up device as a plain read or write error,
    // so those count too once the system no longer lists the port.
    if (!port_)
        return false;
    const QSerialPort::SerialPortError why = port_->error();
    const bool gone = why == QSerialPort::ResourceError
                      || ((why == QSerialPort::ReadError || why == QSerialPort::WriteError)
                          && QSerialPortInfo(*port_).isNull());
    if (gone)
        Close();
    return gone;
}

QCoro::Task<bool> QtSerialLine::Write(const std::uint8_t* data, int length, int writeTimeoutMs)
{
    if (!IsOpen() || length <= 0 || waiting_ != Waiting::Nothing)
        co_return false;
    port_->clearError();
    // Whatever arrived before this request (a reply that came after its
    // time-out) belongs to an earlier exchange and must not be taken for the
    // answer to this one.
    port_->clear(QSerialPort::Input);
    const qint64 queued = port_->write(reinterpret_cast<const char*>(data), length);
    if (queued != length) {
        port_->clear(QSerialPort::Output);
        CheckDeviceGone();
        co_return false;
    }
    const int session = session_;
    QElapsedTimer clock;
    clock.start();
    while (port_->bytesToWrite() > 0) {
        const qint64 left = writeTimeoutMs - clock.elapsed();
        if (left <= 0) {
            // Nothing of a half-sent request may leak into the next exchange.
            port_->clear(QSerialPort::Output);
            CheckDeviceGone();
            co_return false;
        }
        waiting_ = Waiting::Write;
        co_await Wait{*this, static_cast<int>(left)};
        waiting_ = Waiting::Nothing;
        if (session != session_ || !IsOpen())
            co_return false;  // closed while the frame was going out: not written
        // A time-out ends the wait only once its whole time has passed (the
        // timer may fire a little early); the loop looks at the clock again.
        if (port_->error() != QSerialPort::NoError) {
            port_->clear(QSerialPort::Output);
            CheckDeviceGone();
            co_return false;
        }
    }
    co_return !CheckDeviceGone();
}

QCoro::Task<int> QtSerialLine::Read(std::uint8_t* buffer, int maxLength, int totalMs,
                                    int interByteMs)
{
    if (!IsOpen() || maxLength <= 0 || !buffer || waiting_ != Waiting::Nothing)
        co_return 0;
    const int session = session_;
    QElapsedTimer clock;
    clock.start();
    qint64 lastArrival = 0;
    int got = 0;
    while (got < maxLength) {
        const qint64 n = port_->read(reinterpret_cast<char*>(buffer + got), maxLength - got);
        if (n < 0) {
            CheckDeviceGone();
            break;
        }
        if (n > 0) {
            got += static_cast<int>(n);
            lastArrival = clock.elapsed();
            continue;
        }
        // Wait for the first byte until the total time-out; once bytes came,
        // a pause of interByteMs ends the frame. Nothing waits past totalMs.
        const qint64 now = clock.elapsed();
        const qint64 totalLeft = totalMs - now;
        const qint64 wait =
            got == 0 ? totalLeft : std::min(totalLeft, interByteMs - (now - lastArrival));
        if (wait <= 0)
            break;
        waiting_ = Waiting::Read;
        const bool ready = co_await Wait{*this, static_cast<int>(wait)};
        waiting_ = Waiting::Nothing;
        if (session != session_ || !IsOpen())
            break;
        const QSerialPort::SerialPortError why = port_->error();
        if (why != QSerialPort::NoError && why != QSerialPort::TimeoutError) {
            CheckDeviceGone();
            break;
        }
        // A wait that timed out is looked at again by the clock above: its
        // timer may fire a little early.
        (void)ready;
    }
    co_return got;
}
