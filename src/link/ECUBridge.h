// TBigECU: the bridge between the user interface and the ECU. It owns the
// driver and the one EcuMirror of the program and runs one PollCycle per
// poll-timer tick. Everything runs on the UI thread. The transfers are
// coroutines (the ...Async calls) that suspend at each wait on the line while
// the event loop runs, so the mirror may be edited meanwhile; the plain calls
// run them to their end. One transfer holds the line at a time: a cycle or a
// direct command started while another runs waits for its turn.
#pragma once

#include "link/ModbusDriver.h"
#include "mirror/EcuMirror.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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
    // Live reads that brought values, since the bridge was made: a fast
    // cycle without one brought no new live values.
    long long LiveReads() const { return liveReads_; }
    // The operating system's text of the last failed Connect (for the status
    // line and diagnosis; the bridge itself only tests success).
    const QString& LastOpenError() const { return lastOpenError_; }

    QCoro::Task<> PollCycleAsync();
    void PollCycle();
    // True while a transfer holds the line (or waits for it).
    bool Busy() const { return lineHeld_; }

    // An ECU that answers after the port was lost or opened again, or after
    // no poll cycle heard it for this long, may be another ECU or may have
    // lost settings. Its first answer starts a read of the whole memory
    // (EcuMirror::MarkReadPendingKeepingEdits); the pending edits stay, and
    // nothing is written until that read has ended. When it shows that the
    // ECU's settings differ from what the mirror held before, beyond the
    // bytes with pending edits, the edits stay held until the tuner chose
    // (ReturnQuestion, ResolveReturn).
    static constexpr int kReturnSilenceMs = 5000;

    // What a returned ECU's read found, while the tuner's choice is due.
    struct ReturnQuestion {
        std::vector<int> differing;  // ImageOffsets whose value differs
        std::vector<int> edited;     // ImageOffsets with edits not yet written
    };
    const std::optional<ReturnQuestion>& PendingReturnQuestion() const { return question_; }
    // The tuner's choice: send the edits (true), or keep the ECU's settings,
    // the edits replaced by the ECU's values as one undoable step (false,
    // shown through show).
    void ResolveReturn(bool sendEdits, const std::function<void()>& show = {});
    // True while no settings write may go out: a whole read is under way, or
    // the tuner's choice about a returned ECU is due.
    bool WritesHeld() const;

    // The text of the ECU's refusal of the last write (its exception reply),
    // empty once a write went through or none was refused.
    const QString& WriteRefusal() const { return writeRefusal_; }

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
    QCoro::Task<bool> CaptureLiveValueAsync(int sourceRegister, int targetImageOffset,
                                            std::function<void(int)> setControl);
    bool CaptureLiveValue(int sourceRegister, int targetImageOffset,
                          const std::function<void(int)>& setControl);
    // Reads bytes [first, first + out.size()) of the settings memory as the
    // ECU holds them now (first and the size even, at most 52 bytes), without
    // touching the mirror. False when it failed or the range is not one.
    // out must outlive the task.
    QCoro::Task<bool> ReadSettingsNowAsync(int first, std::span<std::uint8_t> out);
    bool ReadSettingsNow(int first, std::span<std::uint8_t> out);
    // results must outlive the task.
    QCoro::Task<bool> InjectorTestAsync(std::array<std::uint16_t, 200>& results);
    bool InjectorTest(std::array<std::uint16_t, 200>& results);
    // refused, when given, tells a failure the ECU answered (it refused a
    // word) from one it never answered; it must outlive the task.
    QCoro::Task<bool> OutputTestAsync(std::uint16_t overrideWord, std::uint16_t enableWord,
                                      bool* refused = nullptr);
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
    const TModbusDriver* Driver() const { return driver_.get(); }

    std::uint8_t WastegateDuty = 128;  // 128: no value
    std::int16_t AdvMetric = -32768;   // -32768: no value
    std::array<std::uint16_t, 52> EcuDataBlock{};
    std::array<std::uint16_t, 7> EcuDataBlock2{};

private:
    // The line's turn: awaiting it takes the line once no other transfer
    // holds it; the Turn it leaves in the frame gives the line back.
    struct TurnAwaiter {
        TBigECU& ecu;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const noexcept { }
    };
    // The line session is pinned for the turn: once the port is closed or
    // opened again, every transfer left in it ends at once.
    class Turn {
    public:
        explicit Turn(TBigECU& ecu) : ecu_(ecu)
        {
            if (ecu_.driver_)
                ecu_.driver_->PinSession();
        }
        ~Turn()
        {
            if (ecu_.driver_)
                ecu_.driver_->UnpinSession();
            ecu_.ReleaseLine();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        TBigECU& ecu_;
    };
    TurnAwaiter TakeLine() { return TurnAwaiter{*this}; }
    void ReleaseLine();

    // Transfers with slave 1 whose error text is not needed: the bridge only
    // tests success, and what failed stays pending for a later cycle.
    QCoro::Task<bool> Read(int first, int count, std::uint16_t* values);
    QCoro::Task<bool> WriteOne(int reg, std::uint16_t value);

    enum class WriteOutcome {
        Nothing,     // no register can be written now
        Written,     // the run reached the ECU
        Refused,     // the ECU answered and did not take it
        Unanswered,  // no valid reply to any try
        LineClosed,  // the line session ended under it: nothing is known
    };
    // True when the transfer's line session ended (its cycle stops).
    bool SessionEnded() const { return driver_ && driver_->SessionEnded(); }
    // After a cycle: a returned ECU's whole read has ended; compares it with
    // what the mirror held before.
    void CheckReturnedEcu();
    QCoro::Task<WriteOutcome> WritePass();
    // Three failed exchanges in a row mark the ECU silent.
    void NoteFailedExchange();
    QCoro::Task<bool> LiveRead();
    QCoro::Task<> AfterLiveRead();
    void MarkChangedBlocks(const std::array<std::uint16_t, 16>& bitmap);
    void UpdateCamAngles();
    // False when the read failed (nothing changed).
    QCoro::Task<bool> ReadPass();
    QCoro::Task<> FastCycle();
    // True while the next answer is to be taken as an ECU returning.
    bool MayBeReturning() const;
    // The ECU answered just now.
    void NoteHeard();
    // Around a direct command (between cycles): what it heard counts as the
    // ECU heard, and an answer after a long silence is the ECU returning.
    struct DirectStart {
        bool returning = false;
        long long replies = 0;
    };
    DirectStart BeginDirect() const;
    void EndDirect(const DirectStart& start);
    // The injector test's writes and reads.
    QCoro::Task<bool> InjectorRuns(std::array<std::uint16_t, 200>& results);
    // A cycle of the live read alone; on an answer everything but the
    // pending edits is marked for reading and the cycle goes on as after a
    // live read. True when it marked.
    QCoro::Task<bool> ReturnCycle();
    // The pending flags and count from counts; what the line and the ECU
    // did since repliesBefore.
    void FinishCycle(const StateCounts& counts, long long repliesBefore);
    QCoro::Task<> TimedLiveRead();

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
    long long liveReads_ = 0;
    bool heard_ = false;            // some poll cycle has had a valid reply
    std::int64_t lastHeardMs_ = 0;  // clock_ at the end of the last such cycle
    bool returnPending_ = false;    // the port was lost or opened again since then
    // The image before a returned ECU's whole read, until that read ended.
    std::optional<EcuMirror::Image> beforeReturn_;
    std::optional<ReturnQuestion> question_;
    QString writeRefusal_;
    // The run whose last write went unanswered: a reply to a later write of
    // the same run may be the late reply to that one, so it is read back.
    std::optional<std::pair<int, int>> unansweredRun_;
    double camHome1_ = 0.0;
    double camHome2_ = 0.0;
    bool lineHeld_ = false;
    // Transfers waiting for the line, first come first served; each is
    // resumed from the event loop, through context_, which goes with the
    // bridge (a bridge destroyed first resumes none).
    std::deque<std::coroutine_handle<>> waitingForLine_;
    QObject context_;
};
