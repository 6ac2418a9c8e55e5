// RawMaster: a minimal Modbus RTU master for the simulator's own tests. It
// opens the pty's slave side with plain POSIX calls, sends frames byte for
// byte and collects whatever comes back, so the tests see the simulator's
// replies (and faults) exactly, independent of the program's driver.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Owns the descriptor from constructor to destructor. A failed open is not reported there, so
// callers check IsOpen().
class RawMaster {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit RawMaster(const QString& path)
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK lets
        // Drain() end when no bytes are left instead of waiting for more.
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            // Raw mode stops the terminal from echoing, translating or line-buffering bytes, which
            // would corrupt binary frames.
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~RawMaster()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    RawMaster(const RawMaster&) = delete;
    RawMaster& operator=(const RawMaster&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Bitwise Modbus CRC, low bit first. For a first byte of 1, 0xFFFF becomes 0xFFFE, the first
    // shift gives 0x7FFF, and the second, with a 1 shifted out, gives 0x3FFF ^ 0xA001 = 0x9FFE.
    static std::uint16_t Crc(const std::uint8_t* data, std::size_t n)
    {
        std::uint16_t crc = 0xFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= data[i];
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                : static_cast<std::uint16_t>(crc >> 1);
        }
        return crc;
    }
    static bool CrcOk(const Bytes& frame)
    {
        // Also keeps size() - 2 below from wrapping around on a shorter frame.
        if (frame.size() < 3)
            return false;
        const std::uint16_t crc = Crc(frame.data(), frame.size() - 2);
        // The CRC travels low byte first, unlike the register words, which go high byte first.
        return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
    }
    static Bytes WithCrc(Bytes body)
    {
        const std::uint16_t crc = Crc(body.data(), body.size());
        body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        body.push_back(static_cast<std::uint8_t>(crc >> 8));
        return body;
    }
    // Function 3 to unit 1: ReadRequest(4096, 10) starts 01 03 10 00 00 0A.
    static Bytes ReadRequest(int first, int count)
    {
        return WithCrc({1, 3, Hi(first), Lo(first), Hi(count), Lo(count)});
    }
    static Bytes WriteRequest(int reg, int value)
    {
        return WithCrc({1, 6, Hi(reg), Lo(reg), Hi(value), Lo(value)});
    }
    static Bytes WriteManyRequest(int first, const std::vector<int>& values)
    {
        const int n = static_cast<int>(values.size());
        // The byte count is a single byte, so at most 127 values fit before it wraps.
        Bytes body{1, 16, Hi(first), Lo(first), Hi(n), Lo(n), static_cast<std::uint8_t>(2 * n)};
        for (int v : values) {
            body.push_back(Hi(v));
            body.push_back(Lo(v));
        }
        return WithCrc(body);
    }

    // Sends a frame and collects the reply: returns once `expect` bytes came,
    // or when nothing more arrived for quietMs, or after totalMs.
    Bytes Exchange(const Bytes& request, std::size_t expect, int totalMs = 500, int quietMs = 60)
    {
        // Discards late bytes of an earlier exchange, which would otherwise be taken for the start
        // of this reply.
        Drain();
        // A failed or partial write gives an empty result, the same as no reply.
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return {};
        return Receive(expect, totalMs, quietMs);
    }

    // The first byte may take the whole of totalMs; after it, a gap of quietMs ends the reply. The
    // result may be shorter than expect, or longer, since a read takes whatever is there up to 512
    // bytes.
    Bytes Receive(std::size_t expect, int totalMs, int quietMs)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
        Bytes got;
        while (got.size() < expect) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            // The cast cuts off fractions, so 0.4 ms left would be 0 and poll would not wait at
            // all; the added 1 avoids that.
            const int left =
                static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count())
                + 1;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, got.empty() ? left : std::min(left, quietMs)) <= 0)
                break;
            std::uint8_t buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Data follows address, function and byte count, so word 1 is bytes 5 and 6. The reply must
    // hold at least 5 + 2 * i bytes; this is not checked.
    static std::uint16_t Word(const Bytes& reply, int i)
    {
        return static_cast<std::uint16_t>((reply[3 + 2 * i] << 8) | reply[4 + 2 * i]);
    }

private:
    static std::uint8_t Hi(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
    static std::uint8_t Lo(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
    void Drain()
    {
        std::uint8_t buf[512];
        while (::read(fd_, buf, sizeof buf) > 0) { }
    }

    int fd_ = -1;
};
