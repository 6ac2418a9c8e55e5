// TBigECU: the bridge between the user interface and the ECU. It owns the
// driver and the one EcuMirror of the program and runs one PollCycle per
// poll-timer tick. Everything runs on the UI thread; PollCycle is never
// re-entered (the poll timer guards it) and the direct commands run between
// ticks.
#pragma once

#include "link/ModbusDriver.h"
#include "mirror/EcuMirror.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

using SerialLineFactory = std::function<std::unique_ptr<SerialLine>()>;
// Milliseconds of a steady clock.
using MsClock = std::function<std::int64_t()>;
std::int64_t SteadyMs();

// Makes the real line (QSerialPort).
std::unique_ptr<SerialLine> MakeQtSerialLine();

class TBigECU {
public:
    static constexpr int kSlave = 1;

    // clock times the fast cycles and the ECU's silences; SteadyMs when
    // empty.
    explicit TBigECU(SerialLineFactory makeLine = MakeQtSerialLine, MsClock clock = {});
    ~TBigECU();
    TBigECU(const TBigECU&) = delete;
    TBigECU& operator=(const TBigECU&) = delete;

    EcuMirror& Mirror() { return mirror_; }
    const EcuMirror& Mirror() const { return mirror_; }

    bool Connect(const QString& portName);
    void Disconnect();
    bool Reconnect();
    const QString& PortName() const { return portName_; }
    // The operating system's text of the last failed Connect (for the status
    // line and diagnosis; the bridge itself only tests success).
    const QString& LastOpenError() const { return lastOpenError_; }

    void PollCycle();

    // An ECU that answers after the port was lost or opened again, or after
    // no poll cycle heard it for this long, may be another ECU or may have
    // lost settings. Before anything is written to it, its first answer
    // marks every byte that is not WritePending ReadPending; the pending
    // edits stay and go out as the reads of their registers allow.
    static constexpr int kReturnSilenceMs = 5000;

    // Fast transfers: while bytes are pending and the ECU answers, one
    // PollCycle moves one run after its live reads and more back to back
    // until kFastTrafficMs have passed since them; the live values and the
    // change bitmap are read once a poll period. The
    // caller then starts the next cycle at once (FastCycleDue). Off, a
    // cycle moves one run each way, as always.
    static constexpr int kFastTrafficMs = 50;
    void SetFastTransfers(bool on) { fastTransfers_ = on; }
    bool FastTransfers() const { return fastTransfers_; }
    // True when the next cycle should follow without waiting for the poll
    // period: fast transfers are on, the ECU answers and bytes are pending.
    bool FastCycleDue() const;

    // Reads sourceRegister, writes it to the register that holds
    // targetImageOffset and, when that write succeeded, hands the value to
    // setControl (whose change handler stores it into the image like an edit).
    bool CaptureLiveValue(int sourceRegister, int targetImageOffset,
                          const std::function<void(int)>& setControl);
    // Reads bytes [first, first + out.size()) of the settings memory as the
    // ECU holds them now (first and the size even, at most 52 bytes), without
    // touching the mirror. False when it failed or the range is not one.
    bool ReadSettingsNow(int first, std::span<std::uint8_t> out);
    bool InjectorTest(std::array<std::uint16_t, 200>& results);
    // refused, when given, tells a failure the ECU answered (it refused a
    // word) from one it never answered.
    bool OutputTest(std::uint16_t overrideWord, std::uint16_t enableWord, bool* refused = nullptr);

    // Inputs the windows provide.
    void SetPollPeriod(int ms) { pollPeriodMs_ = ms; }
    int PollPeriod() const { return pollPeriodMs_; }
    void SetEcuDataVisible(bool visible) { ecuDataVisible_ = visible; }
    bool EcuDataVisible() const { return ecuDataVisible_; }
    // The VvtHome1 / VVTHome2 controls of the special-outputs page.
    void SetCamHomes(double h1, double h2)
    {
        camHome1_ = h1;
        camHome2_ = h2;
    }

    TModbusDriver* Driver() { return driver_.get(); }

    std::uint8_t WastegateDuty = 128;  // 128: no value
    std::int16_t AdvMetric = -32768;   // -32768: no value
    std::array<std::uint16_t, 52> EcuDataBlock{};
    std::array<std::uint16_t, 7> EcuDataBlock2{};

private:
    // Transfers with slave 1 whose error text is not needed: the bridge only
    // tests success, and what failed stays pending for a later cycle.
    bool Read(int first, int count, std::uint16_t* values);
    bool WriteOne(int reg, std::uint16_t value);

    enum class WriteOutcome {
        Nothing,     // no register can be written now
        Written,     // the run reached the ECU
        Refused,     // the ECU answered and did not take it
        Unanswered,  // no valid reply to any try
    };
    WriteOutcome WritePass();
    // Three failed exchanges in a row mark the ECU silent.
    void NoteFailedExchange();
    bool LiveRead();
    void AfterLiveRead();
    void MarkChangedBlocks(const std::array<std::uint16_t, 16>& bitmap);
    void UpdateCamAngles();
    // False when the read failed (nothing changed).
    bool ReadPass();
    void FastCycle();
    // True while the next answer is to be taken as an ECU returning.
    bool MayBeReturning() const;
    // The ECU answered just now.
    void NoteHeard();
    // Runs a direct command (between cycles) and notes what it heard.
    bool Direct(const std::function<bool()>& command);
    // A cycle of the live read alone; on an answer everything but the
    // pending edits is marked for reading and the cycle goes on as after a
    // live read. True when it marked.
    bool ReturnCycle();
    // The pending flags and count from counts; what the line and the ECU
    // did since repliesBefore.
    void FinishCycle(const StateCounts& counts, long long repliesBefore);
    void TimedLiveRead();

    SerialLineFactory makeLine_;
    MsClock clock_;
    EcuMirror mirror_;
    std::unique_ptr<TModbusDriver> driver_;
    QString portName_;
    QString lastOpenError_;
    int pollPeriodMs_ = 100;
    bool ecuDataVisible_ = false;
    bool fastTransfers_ = false;
    // clock_ at the last live read of a fast cycle; none before the first.
    std::optional<std::int64_t> lastFastLiveReadMs_;
    bool heard_ = false;            // some poll cycle has had a valid reply
    std::int64_t lastHeardMs_ = 0;  // clock_ at the end of the last such cycle
    bool returnPending_ = false;    // the port was lost or opened again since then
    double camHome1_ = 0.0;
    double camHome2_ = 0.0;
};
