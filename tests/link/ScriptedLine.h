// ScriptedLine: the scripted SerialLine for byte-exact tests of the link. It
// records every frame written and every read asked for, and answers reads from
// a queue of arrivals that a test fills directly or through a responder such as
// ScriptedEcu, a small register model that speaks functions 3, 6 and 16.
// Header-only so that every test folder can use it.
#pragma once

#include "link/ModbusDriver.h"
#include "link/SerialLine.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The Modbus CRC-16 worked bit by bit, apart from the driver's table, so that
// a fault in the driver's checksum shows as frames the scripted ECU refuses
// and replies the driver refuses.
constexpr std::uint16_t ScriptCrc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Reference frames: a read of the 21 live registers and of registers 0..9.
static_assert(ScriptCrc16(std::array<std::uint8_t, 6>{0x01, 0x03, 0x10, 0x00, 0x00, 0x15})
              == 0xC580);
static_assert(ScriptCrc16(std::array<std::uint8_t, 6>{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A})
              == 0xCDC5);

// Appends the Modbus CRC (low byte first) to a frame.
inline Bytes WithCrc(Bytes frame)
{
    const std::uint16_t crc = ScriptCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// Everything a scripted line does and is asked; shared, so a test keeps it
// while the driver owns the line.
struct LineScript {
    struct ReadCall {
        int maxLength = 0;
        int totalMs = 0;
        int interByteMs = 0;
        int returned = 0;
    };

    // Opening.
    bool openSucceeds = true;
    QString openError = QStringLiteral("No such file or directory\r\n");
    bool open = false;
    std::vector<QString> openedNames;
    int closes = 0;
    int session = 0;  // changes at every open and close

    // Writing: every frame handed to Write, whether or not it was accepted.
    bool writeSucceeds = true;
    std::vector<Bytes> writes;
    std::vector<int> writeTimeouts;

    // What arrives. Each chunk is bytes that come together and are followed
    // by a pause longer than the gap between bytes, so one Read takes at most
    // one chunk; an empty chunk is a read that sees nothing before its
    // time-out. Unlike a real port, input is not discarded when a request is
    // written: scripts queue replies ahead.
    std::deque<Bytes> arrivals;
    // Called with every accepted frame; what it returns is queued.
    std::function<std::vector<Bytes>(const Bytes&)> responder;

    std::vector<ReadCall> reads;
    // Off, nothing is logged (for benchmarks that run millions of exchanges).
    bool record = true;

    void Queue(Bytes chunk) { arrivals.push_back(std::move(chunk)); }
    void QueueSilence(int reads = 1)
    {
        for (int i = 0; i < reads; ++i) arrivals.emplace_back();
    }
    void ClearLog()
    {
        writes.clear();
        writeTimeouts.clear();
        reads.clear();
    }
};

class ScriptedLine final : public SerialLine {
public:
    explicit ScriptedLine(std::shared_ptr<LineScript> script) : s_(std::move(script)) { }

    bool Open(const QString& portName, QString& error) override
    {
        s_->openedNames.push_back(portName);
        s_->open = s_->openSucceeds;
        if (!s_->open)
            error = s_->openError;
        else
            ++s_->session;
        return s_->open;
    }
    void Close() override
    {
        if (s_->open) {
            ++s_->closes;
            ++s_->session;
        }
        s_->open = false;
    }
    bool IsOpen() const override { return s_->open; }
    int Session() const override { return s_->session; }

    // Both complete at once: nothing of a scripted exchange waits.
    QCoro::Task<bool> Write(const std::uint8_t* data, int length, int writeTimeoutMs) override
    {
        Bytes frame(data, data + length);
        if (s_->record) {
            s_->writes.push_back(frame);
            s_->writeTimeouts.push_back(writeTimeoutMs);
        }
        if (!s_->open || !s_->writeSucceeds)
            co_return false;
        if (s_->responder)
            for (Bytes& chunk : s_->responder(frame)) s_->arrivals.push_back(std::move(chunk));
        co_return true;
    }

    QCoro::Task<int> Read(std::uint8_t* buffer, int maxLength, int totalMs,
                          int interByteMs) override
    {
        int got = 0;
        if (s_->open && maxLength > 0 && !s_->arrivals.empty()) {
            Bytes& chunk = s_->arrivals.front();
            got = std::min<int>(maxLength, static_cast<int>(chunk.size()));
            std::copy_n(chunk.begin(), got, buffer);
            chunk.erase(chunk.begin(), chunk.begin() + got);
            if (chunk.empty())
                s_->arrivals.pop_front();
        }
        if (s_->record)
            s_->reads.push_back({maxLength, totalMs, interByteMs, got});
        co_return got;
    }

private:
    std::shared_ptr<LineScript> s_;
};

// A factory for TBigECU that makes scripted lines over one script.
inline std::function<std::unique_ptr<SerialLine>()>
ScriptedFactory(std::shared_ptr<LineScript> script)
{
    return [script] { return std::make_unique<ScriptedLine>(script); };
}

// A register model of the ECU answering as slave 1: 65536 holding registers,
// the standard reply frames, and a hook to tamper with any reply (drop it,
// cut it, corrupt it). Reads of the change bitmap (4117..4132) clear it, as
// the ECU does.
class ScriptedEcu {
public:
    struct Request {
        int function = 0;
        int first = 0;
        int count = 0;
    };

    std::vector<std::uint16_t> regs = std::vector<std::uint16_t>(0x10000, 0);
    std::vector<Request> requests;
    bool record = true;  // off, requests are not logged
    bool silent = false;
    bool clearBitmapOnRead = true;
    // Given the request and the reply the model would send, returns what is
    // sent instead.
    std::function<std::vector<Bytes>(const Bytes& request, std::vector<Bytes> reply)> tamper;

    void Attach(LineScript& script)
    {
        script.responder = [this](const Bytes& request) { return Answer(request); };
    }

    // Settings register r holds image bytes 2r (low) and 2r + 1 (high).
    std::uint8_t SettingsByte(int k) const
    {
        const std::uint16_t r = regs[k / 2];
        return static_cast<std::uint8_t>(k % 2 == 0 ? r & 0xFF : r >> 8);
    }

    int Count(int function, int first = -1) const
    {
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(), [&](const Request& r) {
                return r.function == function && (first < 0 || r.first == first);
            }));
    }

    std::vector<Bytes> Answer(const Bytes& request)
    {
        if (!record)
            requests.clear();
        std::vector<Bytes> reply = Build(request);
        if (tamper)
            reply = tamper(request, std::move(reply));
        if (silent)
            reply.clear();
        return reply;
    }

private:
    static int Word(const Bytes& f, int at) { return (f[at] << 8) | f[at + 1]; }

    std::vector<Bytes> Build(const Bytes& f)
    {
        if (f.size() < 8 || f[0] != 1)
            return {};
        const std::uint16_t crc = ScriptCrc16({f.data(), f.size() - 2});
        if (f[f.size() - 2] != (crc & 0xFF) || f[f.size() - 1] != (crc >> 8))
            return {};
        const int function = f[1];
        const int first = Word(f, 2);
        if (function == 3) {
            const int count = Word(f, 4);
            requests.push_back({3, first, count});
            if (count < 1 || count > 125 || first + count > 0x10000)
                return {WithCrc({1, 0x83, 2})};
            Bytes out{1, 3, static_cast<std::uint8_t>(2 * count)};
            for (int i = 0; i < count; ++i) {
                out.push_back(static_cast<std::uint8_t>(regs[first + i] >> 8));
                out.push_back(static_cast<std::uint8_t>(regs[first + i] & 0xFF));
            }
            if (clearBitmapOnRead)
                for (int r = std::max(first, 4117); r < std::min(first + count, 4133); ++r)
                    regs[r] = 0;
            return {WithCrc(out)};
        }
        if (function == 6) {
            requests.push_back({6, first, 1});
            regs[first] = static_cast<std::uint16_t>(Word(f, 4));
            return {Bytes(f.begin(), f.begin() + 8)};
        }
        if (function == 16) {
            const int count = Word(f, 4);
            requests.push_back({16, first, count});
            if (static_cast<int>(f.size()) != 9 + 2 * count || f[6] != 2 * count
                || first + count > 0x10000)
                return {WithCrc({1, 0x90, 3})};
            for (int i = 0; i < count; ++i)
                regs[first + i] = static_cast<std::uint16_t>(Word(f, 7 + 2 * i));
            return {WithCrc({1, 16, f[2], f[3], f[4], f[5]})};
        }
        requests.push_back({function, first, 0});
        return {WithCrc({1, static_cast<std::uint8_t>(function | 0x80), 1})};
    }
};
