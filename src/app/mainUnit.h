// TMainForm: the main window. It owns the TBigECU and the BoundControls,
// composes the menu, the twelve tab pages and the small windows, restores
// the stored preferences at start-up, runs the poll timer and fans every poll
// out to the views in one fixed order (RefreshAll). UI thread only.
#pragma once

#include "app/MainMenu.h"
#include "app/TransferProgress.h"
#include "files/RestorePoints.h"
#include "link/ECUBridge.h"
#include "logs/LogFile.h"
#include "mirror/BoundControls.h"
#include "mirror/EditHistory.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <array>
#include <memory>

class AnaloguePage;
class AuxInPage;
class AuxOutPage;
class BasicSetupPage;
class CorrectionsPage;
class DataLogActions;
class IdlePage;
class EditActions;
class PowerCutPage;
class RoadSpeedPage;
class SpecialOutputsPage;
class TargetAfrPage;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class SettingsFileActions;
class TAboutForm;
class TDebugForm;
class TECUData;
class TFastTuneForm;
class TGauge;
class TLogViewer;
class TGeneral32Form;
class TLogo;
class TPropForm;
class TSelectSerialForm;
class TStartupDialogue;
class TuningTab;
class WastegatePage;
class WindowPlaces;

struct MainFormOptions {
    // A port for this run only (--port, or the simulated ECU of --demo): used
    // instead of "ComPort" and never written to the preferences.
    QString port;
    // What the tuner reads for that port ("Simulated ECU"); empty: its name
    // with the system's description of the device.
    QString portCaption;
    // false: the start-up dialogue counts as done from the start (benchmarks,
    // and tests of the running window).
    bool startupDialogue = true;
    // Where restore points are kept; empty: RestorePoints::DefaultFolder().
    QString restorePointFolder;
    // The windows open where they were left and the file dialogues in the
    // folders last used, and both are kept in the preferences (WindowPlaces,
    // FolderMemory); false keeps the built-in places and leaves the
    // preferences untouched.
    bool rememberPlaces = true;
    // Makes the serial line; the real port when empty (tests put a
    // scripted line here).
    SerialLineFactory makeLine;
    // The port is the simulated ECU built into the program (--demo): its
    // settings are gone when the program ends.
    bool demo = false;
    // The hand on that ECU's engine: the Windows menu's "Simulated Engine".
    class EngineControl* demoEngine = nullptr;
};

class TMainForm : public QMainWindow {
public:
    enum Sheet {
        kBasicSetupSheet = 0,
        kAnalogueSheet,
        kCorrectionsSheet,
        kAuxOutSheet,
        kSpecialOutputsSheet,
        kRoadSpeedSheet,
        kAuxInSheet,
        kPowerCutSheet,
        kIdleSheet,
        kWastegateSheet,
        kTargetAfrSheet,
        kMapSheet,
        kSheetCount
    };
    static constexpr int kSilentPollPeriod = 1000;

    explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up step run once after all windows exist: owned windows,
    // preferences, the port, the first read, and the start-up dialogue
    // (modal; it returns when the first read is complete, a file was loaded
    // or the user chose "Exit").
    void FormsCreate();
    // True once the user left the start-up dialogue with "Exit": the program
    // ends without showing the main window.
    bool ExitRequested() const { return exitRequested_; }

    // The status routine: status line, ECU information, then every view.
    void RefreshAll();
    // The poll timer's tick: starts the poll cycle and returns to the event
    // loop; when the cycle finished, the rest of the tick runs (restore-point
    // watch, RefreshAll, ECU data, trace) and the next tick is timed. A tick
    // never overlaps the previous one.
    void ECUPollTimer();
    // True from a tick's start until its last step ran.
    bool TickRunning() const { return tickRunning_; }
    // The poll period chosen for the ticks now (the silent one while the ECU
    // does not answer); the timer's next interval is this less the time the
    // last tick took.
    int ChosenPollInterval() const { return chosenInterval_; }

    // The one way to change the port ("Close" closes it).
    void SelectPort(const QString& name);
    void SetPollPeriod(int ms);
    int PollPeriod() const { return pollPeriod_; }

    // Gives the keyboard to the map editor while the "Tuning" tab is shown.
    void FocusMapEditor();

    // True while a data log is open; the status line then names it, its time
    // and its lines.
    bool Logging() const;

    TBigECU& Ecu() { return ecu_; }
    BoundControls& Bound() { return bound_; }
    // The undo history of the tuner's edits ("New" clears it).
    EditHistory& History() { return history_; }
    EditActions& Edits() { return *editActions_; }
    const TMainMenu& Menu() const { return menu_; }
    SettingsFileActions& Files() { return *files_; }
    DataLogActions& DataLog() { return *dataLog_; }
    // Restore points of the whole reads, and why the last could not be kept
    // (empty when it was).
    RestorePoints Restore() const { return RestorePoints(restorePointFolder_); }
    const QString& RestorePointProblem() const { return restorePointProblem_; }
    // Why no port is open (the operating system's reason, or a port that went
    // away), for tooltips and the start-up and serial dialogues; empty when a
    // port is open or was closed on purpose.
    QString PortProblem() const;
    // A port as the tuner reads it: "Simulated ECU" for the demo's,
    // "/dev/ttyUSB0 (FT232R USB UART)" for an adaptor, else its name.
    QString PortCaptionOf(const QString& name) const;

    void ReadButtonClick();
    void WriteButtonClick();
    void ModbusModeClick(int period);
    void FastTransfersClick(bool on);
    void UpdatePollInterval();
    void PortItemClick(const QAction* item);
    void ShowSerialDialogue();
    // The start-up dialogue's "Load from file".
    void LoadFromFileAtStartup();
    void FuelIgn1Click();
    // Windows menu "Fast Tuner" (F12).
    void FastTuner1Click();
    // Windows menu "Gauges" (F2): the first time, where the window covers
    // neither the map grid nor the fast tuner.
    void GaugesClick();
    // File menu "Restore Points ...".
    void RestorePointsClick();

    QLabel* StatusLabel = nullptr;
    QLabel* EcuInfoLabel = nullptr;
    // "Port: Simulated ECU" while a port is open.
    QLabel* PortLabel = nullptr;
    // Beside the status line while a large transfer runs (Read All, Write
    // All, a file or a map on its way): how far it is and the time left.
    QProgressBar* TransferBar = nullptr;
    QPushButton* ReadButton = nullptr;
    QPushButton* WriteButton = nullptr;
    QTabWidget* PageControl = nullptr;
    QTimer* ECUPoll = nullptr;
    TLogo* Logo = nullptr;
    TuningTab* MapSheet = nullptr;
    AnaloguePage* AnalogueSheet = nullptr;
    BasicSetupPage* BasicSetupSheet = nullptr;
    PowerCutPage* PowerCutSheet = nullptr;
    SpecialOutputsPage* MiscSheet = nullptr;
    RoadSpeedPage* VSSSheet = nullptr;
    IdlePage* IdleSheet = nullptr;
    WastegatePage* WastegateSheet = nullptr;
    CorrectionsPage* CorrectionsSheet = nullptr;
    TargetAfrPage* AFRSetpointSheet = nullptr;
    AuxOutPage* AuxOutSheet = nullptr;
    AuxInPage* AuxInSheet = nullptr;

    TAboutForm* AboutForm = nullptr;
    TStartupDialogue* StartupDialogue = nullptr;
    TSelectSerialForm* SelectSerialForm = nullptr;
    TPropForm* PropForm = nullptr;
    TDebugForm* DebugForm = nullptr;
    TGeneral32Form* General32Form = nullptr;
    TGauge* Gauge = nullptr;
    TLogViewer* LogViewer = nullptr;                      // Windows menu "Log Viewer"
    class DashboardWindow* Dashboard = nullptr;           // Windows menu "Dashboard"
    class DashboardView* GaugeStrip = nullptr;            // above the map on the Tuning tab
    class SimulatedEngineWindow* EngineWindow = nullptr;  // --demo: "Simulated Engine"
    class LiveTuneWindow* LiveTune = nullptr;             // Windows menu "Live Auto-Tune"
    TECUData* EcuData = nullptr;
    TFastTuneForm* FastTuneForm = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTop();
    void CreatePages();
    // The Configure jumps of the Aux Out and Aux In pages.
    void ConnectAuxConfiguration();
    // Pages that lay out a fixed set of controls scroll on a small screen;
    // the "Tuning" page sizes its views to the tab itself.
    void PlaceSheet(Sheet sheet, const QString& caption, QWidget* page, bool scroll = true);
    void CreateWindows();
    void CreateOwnedWindows();
    void ConnectMenu();
    void ApplyPollPeriod(int ms);
    void FollowStartup(const QString& statusText);
    void ShowStatus(const QString& statusText);
    void ShowTransferProgress();
    void UpdatePortTicks();
    void ShowPortName();
    // Choosing another port (or "Close") while an ECU answers on this one
    // asks first; true when the tuner agreed or there was nothing to ask.
    bool ConfirmPortChange(const QString& name);
    void RefreshPortMenu();
    bool IsTransientPort(const QString& name) const;
    // Bound spin boxes report a typed value only once it is committed (Enter,
    // focus change, arrows); a menu item or shortcut commits nothing. Before
    // an action that reads or replaces the image, the focused spin box's
    // typed value is committed, so its change handler stores it first and the
    // screen, the image, the file and the ECU agree.
    void CommitTypedValue();
    // Asks before an exit that would lose edits not yet written, offering
    // to save the settings to a file first; true when the window may close.
    // Exit with edits no file holds: "Save the settings to a file?"; the
    // button chosen (Save, Discard for "Exit without saving", Cancel).
    int AskSaveBeforeExit(int unwritten);
    bool MayExitWithUnwrittenEdits(int unwritten);

    // Keeps a completed whole read as a restore point; a failure is told in
    // the status line's tooltip and stops nothing.
    void KeepRestorePoint(const SettingsBytes& asRead);

    // The fan-out, one routine per view, in RefreshAll's order.
    void RefreshMapArea();
    void RefreshGauges();
    void ApplyFocusRule();
    void RefreshCorrectionsPage();
    void RefreshBasicSetupPage();
    void RefreshAuxOutPage();
    void RefreshAuxInPage();
    void RefreshTargetAfrPage();
    void RefreshAnaloguePage();
    void RefreshPowerCutPage();
    void RefreshIdlePage();
    void RefreshWastegatePage();
    void RefreshSpecialOutputsPage();
    void RefreshRoadSpeedPage();
    void WriteLogLine();
    // The poll tick's steps after RefreshAll.
    void RefreshEcuData();
    void MarkTrace();
    // The part of a tick that waits on the line, and what follows it.
    // restartTimer: the tick came from the running poll timer, which is
    // started again when the tick has ended.
    QCoro::Task<> RunTick(bool restartTimer);
    // Stops the poll timer (a tick under way does not start it again).
    void StopPolling();
    // An ECU that answered again holds other settings while edits wait:
    // asks which the ECU keeps.
    void AskAboutReturnedEcu();
    // After Undo or Redo: brings forward the tab of what the step changed
    // first, with its control focused (a map cell: the map, the cell
    // selected).
    void ShowWhereStepWas(const struct ImageComparison& changed);
    // Runs the event loop (no user input) until no transfer holds the line,
    // for at most maxMs.
    void SettleTransfers(int maxMs);
    // A cycle against a silent ECU and the override words' tries.
    static constexpr int kReleaseWaitMs = 12000;

    MainFormOptions options_;
    // Undo and Redo: the image before the step, its name, and what the
    // status line says it did (until the next edit).
    EcuMirror::Image beforeStep_{};
    QString stepName_;
    bool takingStep_ = false;
    QString stepShown_;
    int chosenInterval_ = 0;
    TBigECU ecu_;
    BoundControls bound_;
    EditHistory history_{ecu_.Mirror()};
    std::unique_ptr<EditActions> editActions_;
    TMainMenu menu_;
    // After ecu_ and bound_, so they go first: both act on the mirror.
    std::unique_ptr<SettingsFileActions> files_;
    std::unique_ptr<DataLogActions> dataLog_;

    int pollPeriod_ = 100;
    bool tickRunning_ = false;
    // The window is closing or going: a transfer that ends now touches
    // nothing of it.
    bool closing_ = false;

    int previousTab_ = -1;
    bool startupDone_ = false;
    bool startupShowing_ = false;
    bool exitRequested_ = false;
    bool portLost_ = false;
    // An edit was dropped while its setting was being read; the status line
    // says so until the reads are done.
    bool editRefusedWhileReading_ = false;
    // Settings the last Undo could not take back; shown until the next step.
    int undoNotTakenBack_ = 0;
    QString restorePointFolder_;
    FullReadWatch fullRead_;
    QString restorePointProblem_;
    WindowPlaces* places_ = nullptr;
    TransferProgress transfer_;
    QElapsedTimer transferClock_;
    QElapsedTimer liveClock_;  // the live tune's clock
    // A log the Log Viewer plays back: its row's values and a copy of the
    // settings, shown by the map, the gauges and the dashboards instead of
    // the ECU's while it plays.
    EcuMirror playbackMirror_;
    bool playingBack_ = false;
    void ShowPlaybackRow(const LogData& log, int row);
    // The caption of the open port, made when the port changes: asking the
    // system for its description takes too long for every tick.
    QString shownPort_;
    QString shownPortCaption_;
};
