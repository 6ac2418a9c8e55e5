// HoldingLine: a scripted SerialLine for the table of tuner actions at the
// link's suspension points. Every Write and Read is a wait; the line counts
// them and, at the wait the plan names, really suspends the transfer, runs
// the plan's action from the event loop, and only then lets the transfer go
// on (closing the line lets it go on at once, as a real port does). Behind
// each port name sits a register model of its own (ScriptedEcu), so a port
// change reaches another ECU. Header-only.
#pragma once

#include "link/ScriptedLine.h"

#include <QObject>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct HoldPlan {
    std::map<QString, ScriptedEcu*> ecus;  // by port name; others do not open
    QString port;
    bool open = false;
    int session = 0;

    long waits = 0;    // every Write and Read so far
    long holdAt = -1;  // the wait to suspend at; -1: none
    std::function<void()> action;
    bool actionRan = false;
    long framesSent = 0;  // frames that left the line, in every session

    std::deque<Bytes> arrivals;
    std::coroutine_handle<> held;
};

class HoldingLine final : public SerialLine {
public:
    explicit HoldingLine(std::shared_ptr<HoldPlan> plan) : p_(std::move(plan)) { }
    ~HoldingLine() override { Close(); }

    bool Open(const QString& portName, QString& error) override
    {
        Close();
        if (!p_->ecus.count(portName)) {
            error = QStringLiteral("No such file or directory");
            return false;
        }
        p_->port = portName;
        p_->open = true;
        ++p_->session;
        p_->arrivals.clear();
        return true;
    }
    void Close() override
    {
        if (!p_->open)
            return;
        p_->open = false;
        ++p_->session;
        p_->arrivals.clear();
        Release();
    }
    bool IsOpen() const override { return p_->open; }
    int Session() const override { return p_->session; }

    QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) override
    {
        const int session = p_->session;
        co_await MaybeHold();
        if (!p_->open || p_->session != session)
            co_return false;
        const Bytes frame(data, data + length);
        ++p_->framesSent;
        p_->arrivals.clear();  // as a real port discards what came before
        for (Bytes& chunk : p_->ecus.at(p_->port)->Answer(frame))
            p_->arrivals.push_back(std::move(chunk));
        co_return true;
    }

    QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                          int interByteMs) override
    {
        const int session = p_->session;
        co_await MaybeHold();
        if (!p_->open || p_->session != session || maxLength <= 0 || p_->arrivals.empty())
            co_return 0;
        Bytes& chunk = p_->arrivals.front();
        const int got = std::min<int>(maxLength, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), got, buffer);
        chunk.erase(chunk.begin(), chunk.begin() + got);
        if (chunk.empty())
            p_->arrivals.pop_front();
        co_return got;
    }

private:
    struct Hold {
        HoldingLine& line;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            line.p_->held = waiting;
            QTimer::singleShot(0, &line.context_, [&l = line] {
                l.p_->actionRan = true;
                if (l.p_->action)
                    l.p_->action();
                // The action may have closed the line, which let it go on.
                l.Release();
            });
        }
        void await_resume() const noexcept { }
    };

    QCoro::Task<> MaybeHold()
    {
        if (p_->waits++ == p_->holdAt)
            co_await Hold{*this};
    }

    // Lets the held transfer go on, from the event loop.
    void Release()
    {
        if (!p_->held)
            return;
        const std::coroutine_handle<> held = p_->held;
        p_->held = {};
        QTimer::singleShot(0, &context_, [held] { held.resume(); });
    }

    std::shared_ptr<HoldPlan> p_;
    QObject context_;
};

inline std::function<std::unique_ptr<SerialLine>()> HoldingFactory(std::shared_ptr<HoldPlan> plan)
{
    return [plan] { return std::make_unique<HoldingLine>(plan); };
}
