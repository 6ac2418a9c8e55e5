// LiveTune: fuel corrections proposed while the engine runs, from the live
// values of each poll period, by the same filters, delay matching, solve and
// limits as the corrections from a log. Each period's values go through the
// data log's own line, so a live sample is what a logged one would be.
// Collecting pauses, saying why, while the ECU does not answer, the port
// changes, a whole read or write runs, or the map changes under it (a cell
// edited by hand, an Undo, the ECU's own learning: that cell's samples are
// dropped). A send stores the proposals of the cells with enough samples as
// one undoable step ("Live tune: 14 cells") through the mirror's one store
// operation, within a limit per send and in total against the map as it
// was when collecting started; locked cells never change. Widget-free; the
// "Live Auto-Tune" window and ostrel-cli autotune drive it. UI thread only.
#pragma once

#include "logs/FuelCorrection.h"
#include "maps/MapOperations.h"
#include "monitor/LiveText.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class EcuMirror;

struct LiveTuneSettings {
    static constexpr double kLeastSendEvery = 5.0;  // seconds between automatic sends, at least

    int kind = 0;  // Fuel1 or Fuel2
    CorrectionSettings correction = Defaults();
    bool autoSend = false;
    double sendEverySeconds = 15.0;

    static CorrectionSettings Defaults()
    {
        CorrectionSettings s;
        s.capPercent = 5.0;
        s.totalPercent = 15.0;
        s.solveRounds = 8;
        return s;
    }
};

// What holds collecting back this poll period.
enum class LivePause {
    None,
    Stopped,        // not collecting
    EcuSilent,      // the ECU does not answer
    PortChanged,    // another port, or the same one opened again
    WholeTransfer,  // a whole read or write (Read All, Write All, a file, a returned ECU)
    MapChanged,     // the map changed under the collected data (not by a send)
    AxesChanged,    // the map's axes changed: everything collected was dropped
};

// One poll period as the live tune sees it.
struct LiveInput {
    double seconds = 0.0;  // a clock in seconds, rising (engine time in tests)
    const EcuMirror* mirror = nullptr;
    BridgeWords words;
    QString port;                // the port the values came from
    bool writesHeld = false;     // the bridge holds settings writes (a whole read, a question)
};

class LiveTune {
public:
    // This many bytes waiting to go either way is a whole transfer (a file,
    // Write All, a map copied), as the main window's progress bar has it.
    static constexpr int kTransferBytes = 256;
    // After the ECU has a send, this long until samples count again.
    static constexpr double kSettleSeconds = 1.0;

    explicit LiveTune(LiveTuneSettings settings = {});

    const LiveTuneSettings& Settings() const { return settings_; }
    // A new map kind or new axes drop what was collected; the limits and
    // filters apply from the next proposal on.
    void SetSettings(const LiveTuneSettings& settings);

    // Starts (or resumes) collecting; the first start after a Reset keeps
    // the map as it is now as the one the total limit counts from.
    void Start(const EcuMirror& mirror);
    void Stop();
    // Forgets what was collected and the starting map; the locks stay.
    void Reset();
    bool Collecting() const { return collecting_; }

    // One poll period; the proposals are made again.
    void Poll(const LiveInput& in);

    LivePause Pause() const { return pause_; }
    QString PauseText() const { return pauseText_; }
    // The samples' verdicts since the start, and this period's.
    const SampleCounts& Counts() const { return counts_; }
    std::optional<SampleVerdict> LastVerdict() const { return last_; }
    const FuelCorrection& Proposals() const { return proposals_; }

    bool Locked(int cell) const { return locks_[cell]; }
    void SetLocked(int cell, bool locked);
    const std::array<bool, kLogMapCells>& Locks() const { return locks_; }

    // The cells a send stores now: enough samples, a change beyond the
    // deadband, within the limits, not locked.
    std::vector<FuelCellValue> CellsToSend() const;
    // Auto send is on, its time has come and there is something to send.
    bool SendDue(double seconds) const;
    // Before the first send: the map as the ECU holds it is to be kept as
    // a restore point; false from the callback stops the send.
    void SetBeforeFirstSend(std::function<bool(std::span<const std::uint8_t, kImageSize>)> keep)
    {
        beforeFirstSend_ = std::move(keep);
    }
    // Stores CellsToSend as one step "Live tune: N cells" (mirror's
    // history, if any, closes it); returns how many cells. The samples stay:
    // the fuel they needed is still what they needed.
    int Send(EcuMirror& mirror, double seconds);
    int Sends() const { return sends_; }
    // The largest change of the last send, in % (0 before any).
    double LastLargestPercent() const { return lastLargest_; }

    // What is left of the total limit for a cell (in % of its starting
    // value, the smaller side), and the least over the cells with samples.
    double HeadroomPercent(int cell) const;
    double LeastHeadroomPercent() const;
    // The map the total limit counts from (empty before the first start).
    const std::optional<std::array<std::uint8_t, kImageSize>>& StartImage() const
    {
        return start_;
    }
    std::size_t SampleCount() const { return samples_.Size(); }

private:
    void SetPause(LivePause pause, QString text);
    void Gap();
    void Trim();
    std::array<std::uint16_t, kLogMapCells> MapWords(const EcuMirror& mirror) const;
    void Remake(const EcuMirror& mirror);

    LiveTuneSettings settings_;
    bool collecting_ = false;
    LivePause pause_ = LivePause::Stopped;
    QString pauseText_;
    std::optional<SampleVerdict> last_;
    SampleCounts counts_;
    LogData recent_;  // the last seconds of live rows, for the steady time and the delay
    LogParser parser_{&recent_};
    double startSeconds_ = -1.0;
    QString port_;
    std::optional<MapAxes> axes_;
    std::optional<std::array<std::uint16_t, kLogMapCells>> expected_;  // the map as last seen or sent
    std::optional<std::array<std::uint8_t, kImageSize>> start_;
    CorrectionSamples samples_;
    FuelCorrection proposals_;
    std::array<bool, kLogMapCells> locks_{};
    std::function<bool(std::span<const std::uint8_t, kImageSize>)> beforeFirstSend_;
    // The cells of the last send until the ECU has them, then the time from
    // which the engine's exhaust shows them (the sensor's delay, its lag,
    // the fuel on the port walls): samples before that were made on the
    // map before the send.
    std::vector<int> sentCells_;
    double settledAt_ = -1e300;
    int sends_ = 0;
    double lastSend_ = -1e300;
    double lastLargest_ = 0.0;
};

// "Collecting", "Paused: the ECU does not answer", ...
QString LivePauseName(LivePause pause);
