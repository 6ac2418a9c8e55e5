#include "app/mainUnit.h"

#include "app/AboutUnit.h"
#include "app/EditActions.h"
#include "app/Logo.h"
#include "app/PortAccess.h"
#include "app/Preferences.h"
#include "app/PropUnit.h"
#include "app/ReturnedEcu.h"
#include "app/ScreenFit.h"
#include "app/SerialSelect.h"
#include "app/Startup.h"
#include "app/StatusLine.h"
#include "app/StepShown.h"
#include "app/SystemPorts.h"
#include "app/WindowPlaces.h"
#include "app/WindowTitle.h"
#include "app/debugUnit.h"
#include "autotune/LiveTuneWindow.h"
#include "dashboard/DashboardWindow.h"
#include "dictionary/ImageComparison.h"
#include "dictionary/SettingsDictionary.h"
#include "files/RestorePointsWindow.h"
#include "files/SettingsFileActions.h"
#include "logs/LogOverMap.h"
#include "logs/LogViewer.h"
#include "maps/FastTuneUnit.h"
#include "maps/TargetAfrPage.h"
#include "maps/TextMapPanel.h"
#include "maps/TuningTab.h"
#include "monitor/DataLog.h"
#include "monitor/DataLogActions.h"
#include "monitor/ECUDataUnit.h"
#include "monitor/gaugeForm.h"
#include "pages/AnaloguePage.h"
#include "pages/AuxInPage.h"
#include "pages/AuxOutPage.h"
#include "pages/BasicSetupPage.h"
#include "pages/CorrectionsPage.h"
#include "pages/General32.h"
#include "pages/IdlePage.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"
#include "pages/WastegatePage.h"
#include "simengine/SimulatedEngineWindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// Clears the poll guard however the tick's handling ends.
class PollGuard {
public:
    explicit PollGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PollGuard() { flag_ = false; }
    PollGuard(const PollGuard&) = delete;
    PollGuard& operator=(const PollGuard&) = delete;

private:
    bool& flag_;
};

const QString kClosePort = QStringLiteral("Close");

const char* SheetName(TMainForm::Sheet sheet)
{
    static constexpr std::array<const char*, TMainForm::kSheetCount> names = {
        "BasicSetupSheet",     "AnalogueSheet",  "CorrectionsSheet", "AuxOutSheet",
        "SpecialOutputsSheet", "RoadSpeedSheet", "AuxInSheet",       "PowerCutSheet",
        "IdleSheet",           "WastegateSheet", "TargetAfrSheet",   "MapSheet"};
    return names[sheet];
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)),
      ecu_(options_.makeLine ? options_.makeLine : SerialLineFactory(MakeQtSerialLine)),
      bound_(ecu_.Mirror())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrel"));
    // Every window and dialog opens within the screen's free area.
    new ScreenFit(this);
    bound_.SetRefreshAll([this] { RefreshAll(); });
    bound_.SetEditRefusedWhileReading([this] {
        editRefusedWhileReading_ = true;
        const EcuMirror& m = ecu_.Mirror();
        ShowStatus(StatusText(m.LinkFlags, m.PendingCount) + EditWhileReadingText());
    });
    startupDone_ = !options_.startupDialogue;
    restorePointFolder_ = options_.restorePointFolder.isEmpty() ? RestorePoints::DefaultFolder()
                                                                : options_.restorePointFolder;

    ECUPoll = new QTimer(this);
    ECUPoll->setObjectName(QStringLiteral("ECUPoll"));
    connect(ECUPoll, &QTimer::timeout, this, &TMainForm::ECUPollTimer);

    menu_ = BuildMainMenu(menuBar());
    BuildTop();
    CreatePages();
    PageControl->setCurrentIndex(kMapSheet);
    CreateWindows();

    SettingsFileActions::Hooks fileHooks;
    fileHooks.refreshAll = [this] { RefreshAll(); };
    fileHooks.redrawMaps = [this] { MapSheet->RedrawMaps(); };
    fileHooks.focusMapEditor = [this] { FocusMapEditor(); };
    fileHooks.fileChanged = [this] {
        ShowSettingsFileInTitle(this, files_->FileName(), files_->Modified());
    };
    // The file dialogues start in the folder last used for their kind of file.
    const FilePrompts prompts = FilePrompts::Standard(
        options_.rememberPlaces ? Preferences::LastFolders() : FolderMemory{});
    files_ =
        std::make_unique<SettingsFileActions>(this, &ecu_.Mirror(), std::move(fileHooks), prompts);
    dataLog_ = std::make_unique<DataLogActions>(
        this, &ecu_, [this] { FocusMapEditor(); }, prompts);

    ConnectMenu();
    // Undo and Redo: steps named after the pages' captions, shown as an
    // edit is shown, with the keys in the correction tables dialog too.
    history_.SetSettingName(ShortNameOfBits);
    history_.SetShowRestored([this] { RefreshAll(); });
    editActions_ = std::make_unique<EditActions>(history_, menu_.UndoItem, menu_.RedoItem);
    editActions_->SetBeforeStep([this](bool undo) {
        CommitTypedValue();
        // What the step will change, to say afterwards what it did.
        beforeStep_ = ecu_.Mirror().SettingsImage();
        stepName_ = undo ? history_.UndoName() : history_.RedoName();
        takingStep_ = true;
    });
    connect(&history_, &EditHistory::Changed, this, [this] {
        undoNotTakenBack_ = 0;
        if (!takingStep_)
            stepShown_.clear();
    });
    editActions_->SetAfterStep([this](bool undo) {
        takingStep_ = false;
        undoNotTakenBack_ = history_.LastUndoUnknown();
        const ImageComparison changed = CompareImages(beforeStep_, ecu_.Mirror().SettingsImage());
        stepShown_ = StepShownText(undo, stepName_, changed);
        // The open tables dialog shows its table again when the step changed
        // it; otherwise its edits not yet applied stay as typed.
        const CorrectionTableKind& table = CorrectionTableKinds()[General32Form->Kind()];
        if (General32Form->isVisible()
            && history_.LastReplayedTouches(table.imageOffset, table.points * table.Width()))
            General32Form->Load(General32Form->Kind());
        else
            ShowWhereStepWas(changed);
        const EcuMirror& m = ecu_.Mirror();
        ShowStatus(StatusText(m.LinkFlags, m.PendingCount) + QStringLiteral(" - ") + stepShown_);
    });
    editActions_->AddWindow(General32Form);
    // Tall enough for the whole map grid where the screen has room for it
    // (a title bar and a task bar take their share of the screen too).
    // The gauge strip above the map adds its height.
    const int tallest = 760 + GaugeStrip->height() + 2;
    int height = std::max(tallest, sizeHint().height());
    if (const QScreen* desk = screen())
        height = std::min(height, std::max(tallest, desk->availableGeometry().height() - 64));
    resize(1100, height);
    places_ = new WindowPlaces(this, options_.rememberPlaces);
    places_->Watch(this, QStringLiteral("MainForm"));
    places_->Watch(FastTuneForm, QStringLiteral("FastTuneForm"));
}

TMainForm::~TMainForm()
{
    // Windows going away with the program are not windows the tuner hid.
    delete places_;
    places_ = nullptr;
    // A transfer still waiting on the line is ended by closing the port: it
    // resumes from the event loop, finds its line session ended and returns
    // at once, and the tick that awaited it ends too. Letting the event loop
    // deliver that here frees the suspended chain with the window.
    closing_ = true;
    StopPolling();
    if (ecu_.Mirror().Has(PortOpen) || ecu_.Busy())
        ecu_.Disconnect();
    SettleTransfers(1000);
    // Pages and windows hold the mirror, the bound controls and the bridge;
    // they go while those still exist, not after them in ~QWidget.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void TMainForm::BuildTop()
{
    Logo = new TLogo(this);
    Logo->SetAddress(Preferences::MakerWebAddress());

    StatusLabel = new QLabel(QStringLiteral("No port open"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont statusFont = StatusLabel->font();
    statusFont.setBold(true);
    StatusLabel->setFont(statusFont);
    StatusLabel->setMinimumWidth(StatusLabel->fontMetrics().horizontalAdvance(
                                     QStringLiteral("Reading/writing settings (100%)"))
                                 + 8);
    EcuInfoLabel = new QLabel(this);
    EcuInfoLabel->setObjectName(QStringLiteral("EcuInfoLabel"));
    EcuInfoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ReadButton = new QPushButton(QStringLiteral("Read All"), this);
    ReadButton->setObjectName(QStringLiteral("ReadButton"));
    ReadButton->setToolTip(QStringLiteral(
        "Read every setting from the ECU again (edits not yet written are dropped)"));
    WriteButton = new QPushButton(QStringLiteral("Write All"), this);
    WriteButton->setObjectName(QStringLiteral("WriteButton"));
    WriteButton->setToolTip(QStringLiteral(
        "Write every setting of the program to the ECU, overwriting the ECU's values"));
    connect(ReadButton, &QPushButton::clicked, this, &TMainForm::ReadButtonClick);
    connect(WriteButton, &QPushButton::clicked, this, &TMainForm::WriteButtonClick);

    TransferBar = new QProgressBar(this);
    TransferBar->setObjectName(QStringLiteral("TransferBar"));
    TransferBar->setRange(0, 100);
    TransferBar->setMinimumWidth(TransferBar->fontMetrics().horizontalAdvance(
                                     QStringLiteral("100% - about 10 min 59 s left"))
                                 + 24);
    TransferBar->setToolTip(QStringLiteral(
        "The settings on their way between the program and the ECU; the time left is reckoned "
        "from the pace so far"));
    // Keeps its room while hidden, so the status line does not move.
    QSizePolicy barPolicy = TransferBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    TransferBar->setSizePolicy(barPolicy);
    TransferBar->hide();
    transferClock_.start();
    liveClock_.start();

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(TransferBar);
    statusRow->addWidget(StatusLabel);
    auto* labels = new QVBoxLayout;
    labels->addLayout(statusRow);
    labels->addWidget(EcuInfoLabel);
    PortLabel = new QLabel(this);
    PortLabel->setObjectName(QStringLiteral("PortLabel"));
    PortLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(PortLabel);
    auto* top = new QHBoxLayout;
    top->addWidget(Logo);
    top->addStretch();
    top->addLayout(labels);
    top->addSpacing(8);
    top->addWidget(ReadButton);
    top->addWidget(WriteButton);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // A click on a tab takes the keyboard, so keys typed next go to the page
    // control (arrows change the tab) and not to a map hidden behind it.
    PageControl->tabBar()->setFocusPolicy(Qt::StrongFocus);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addWidget(PageControl, 1);
    setCentralWidget(central);
}

void TMainForm::CreatePages()
{
    // Tabs whose page module is not built yet hold an empty page.
    BasicSetupSheet = new BasicSetupPage(bound_, ecu_);
    PlaceSheet(kBasicSetupSheet, QStringLiteral("Basic Setup"), BasicSetupSheet);
    AnalogueSheet = new AnaloguePage(bound_, ecu_);
    PlaceSheet(kAnalogueSheet, QStringLiteral("Analogue"), AnalogueSheet);
    CorrectionsSheet = new CorrectionsPage(bound_, ecu_);
    CorrectionsSheet->SetTimingLockRefresh([this] { BasicSetupSheet->RefreshTimingLock(); });
    PlaceSheet(kCorrectionsSheet, QStringLiteral("Corrections"), CorrectionsSheet);
    AuxOutSheet = new AuxOutPage(bound_, ecu_);
    PlaceSheet(kAuxOutSheet, QStringLiteral("Aux Out"), AuxOutSheet);
    MiscSheet = new SpecialOutputsPage(bound_, ecu_);
    MiscSheet->SetOpenCorrectionTables([this](int kind) { General32Form->OpenKind(kind); });
    PlaceSheet(kSpecialOutputsSheet, QStringLiteral("Special Outputs"), MiscSheet);
    VSSSheet = new RoadSpeedPage(bound_, ecu_);
    PlaceSheet(kRoadSpeedSheet, QStringLiteral("Road Speed"), VSSSheet);
    AuxInSheet = new AuxInPage(bound_, ecu_);
    PlaceSheet(kAuxInSheet, QStringLiteral("Aux In"), AuxInSheet);
    PowerCutSheet = new PowerCutPage(bound_, ecu_);
    PlaceSheet(kPowerCutSheet, QStringLiteral("Power Cut"), PowerCutSheet);
    IdleSheet = new IdlePage(bound_, ecu_);
    IdleSheet->SetTableOpener([this](int kind) { General32Form->OpenKind(kind); });
    PlaceSheet(kIdleSheet, QStringLiteral("Idle"), IdleSheet);
    WastegateSheet = new WastegatePage(bound_, ecu_);
    WastegateSheet->SetRpmStepSource([this] { return MapSheet ? MapSheet->RpmStep() : 500; });
    PlaceSheet(kWastegateSheet, QStringLiteral("Wastegate"), WastegateSheet);
    AFRSetpointSheet = new TargetAfrPage(bound_, ecu_);
    PlaceSheet(kTargetAfrSheet, QStringLiteral("Target AFR"), AFRSetpointSheet);
    MapSheet = new TuningTab(bound_, ecu_);
    PlaceSheet(kMapSheet, QStringLiteral("Tuning"), MapSheet, false);
    // Numbers of the dashboard's layout above the map (its layout comes with
    // the dashboard window).
    GaugeStrip = new DashboardView;
    GaugeStrip->setObjectName(QStringLiteral("GaugeStrip"));
    GaugeStrip->SetLayout(StripOf(TuningStripLayout()));
    MapSheet->SetGaugeStrip(GaugeStrip);
    // Keys pressed on these buttons belong to the map editor.
    MapSheet->AddMapKeyControl(ReadButton);
    MapSheet->AddMapKeyControl(WriteButton);
    // The maps' RPM step lives on the Analogue page; the tables dialog is
    // created after the pages.
    MapSheet->SetRpmStepSelector(
        [this] { return AnalogueSheet->MAPRPMStep->currentText().toInt(); });
    AnalogueHooks analogue;
    analogue.redrawMaps = [this] { MapSheet->RedrawMaps(); };
    analogue.rpmStepChange = [this](int step) { MapSheet->MAPRPMStepChange(step); };
    analogue.setRpmStep = [this](int step) { MapSheet->SetRpmStep(step); };
    analogue.openCorrectionTable = [this](int kind) { General32Form->OpenKind(kind); };
    AnalogueSheet->SetHooks(std::move(analogue));
    ConnectAuxConfiguration();
}

void TMainForm::ConnectAuxConfiguration()
{
    AuxConfigureHooks hooks;
    hooks.showPage = [this](AuxConfigurePage page) {
        switch (page) {
        case AuxConfigurePage::SpecialOutputs:
            PageControl->setCurrentIndex(kSpecialOutputsSheet);
            break;
        case AuxConfigurePage::Corrections:
            PageControl->setCurrentIndex(kCorrectionsSheet);
            break;
        case AuxConfigurePage::Idle:
            PageControl->setCurrentIndex(kIdleSheet);
            break;
        case AuxConfigurePage::Wastegate:
            PageControl->setCurrentIndex(kWastegateSheet);
            break;
        case AuxConfigurePage::PowerCut:
            PageControl->setCurrentIndex(kPowerCutSheet);
            break;
        case AuxConfigurePage::None:
            break;
        }
    };
    hooks.pressButton = [this](AuxConfigureButton button) {
        switch (button) {
        case AuxConfigureButton::AdaptiveFuelParams:
            CorrectionsSheet->AdaptiveFuelParamsClick();
            break;
        case AuxConfigureButton::AdaptiveIgnParams:
            CorrectionsSheet->AdaptiveIgnParamsClick();
            break;
        case AuxConfigureButton::VVT1Angles:
            MiscSheet->VVT1AnglesClick();
            break;
        case AuxConfigureButton::VVT2Angles:
            MiscSheet->VVT2AnglesClick();
            break;
        case AuxConfigureButton::None:
            break;
        }
    };
    AuxOutSheet->SetConfigureHooks(std::move(hooks));
    AuxInSheet->SetOpenAuxConfiguration(
        [this](int kind) { AuxOutSheet->OpenAuxConfiguration(kind); });
}

void TMainForm::PlaceSheet(Sheet sheet, const QString& caption, QWidget* page, bool scroll)
{
    if (!page)
        page = new QWidget;
    page->setObjectName(page->objectName().isEmpty() ? QString::fromLatin1(SheetName(sheet))
                                                     : page->objectName());
    if (!scroll) {
        PageControl->insertTab(sheet, page, caption);
        return;
    }
    // Pages are laid out for a large screen; a scroll area keeps every
    // control reachable on a small workshop laptop.
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    PageControl->insertTab(sheet, area, caption);
}

void TMainForm::CreateWindows()
{
    AboutForm = new TAboutForm(Preferences::MakerWebAddress(), this);

    StartupDialogue = new TStartupDialogue(ecu_.Mirror(), this);
    StartupHooks startup;
    startup.loadFromFile = [this] { LoadFromFileAtStartup(); };
    startup.setupSerialPort = [this] { ShowSerialDialogue(); };
    startup.portProblem = [this] { return PortProblem(); };
    StartupDialogue->SetHooks(std::move(startup));

    SelectSerialForm = new TSelectSerialForm(this);
    SerialSelectHooks serial;
    serial.selectPort = [this](const QString& name) {
        if (ConfirmPortChange(name))
            SelectPort(name);
    };
    serial.chooseProtocol = [this](int item) { ModbusModeClick(item == 0 ? 100 : 500); };
    serial.otherPorts = [this] { return OtherPortNames(options_.port); };
    serial.portProblem = [this] { return PortProblem(); };
    serial.portCaption = [this](const QString& name) { return PortCaptionOf(name); };
    SelectSerialForm->SetHooks(std::move(serial));

    General32Form = new TGeneral32Form(bound_, ecu_, this);
    CorrectionsSheet->SetTablesDialog(General32Form);
    FastTuneForm = new TFastTuneForm(ecu_.Mirror(), this, [this] { MapSheet->RedrawMaps(); });
    FastTuneForm->setAttribute(Qt::WA_QuitOnClose, false);
}

void TMainForm::CreateOwnedWindows()
{
    Gauge = new TGauge(&ecu_, this);
    PropForm = new TPropForm(this);
    DebugForm = new TDebugForm(ecu_.Mirror(), this);
    EcuData = new TECUData(ecu_, this);
    // "Show Log ..." on the Tuning page; the page owns it.
    auto* logOverMap = new TLogOverMap(MapSheet, ecu_.Mirror(), MapSheet);
    LogViewer =
        new TLogViewer([this] { return Logging() ? dataLog_->Log().FileName() : QString(); }, this);
    LogViewer->SetChannelsChanged([logOverMap] { logOverMap->ChannelsChanged(); });
    LogViewer->setAttribute(Qt::WA_QuitOnClose, false);
    LogViewer->SetPlaybackSink([this](const LogData& log, int row) { ShowPlaybackRow(log, row); });
    // The scatter's grid and the cell table on Fuel 1's own axes.
    LogViewer->SetAxesSource([this] { return MapAxesOf(ecu_.Mirror().SettingsImage(), Fuel1); });
    // The dashboard window, and up to eight numbers of its layout above the
    // map on the Tuning tab.
    Dashboard = new DashboardWindow(this);
    Dashboard->setAttribute(Qt::WA_QuitOnClose, false);
    GaugeStrip->SetLayout(StripOf(Dashboard->View()->Layout()));
    Dashboard->SetLayoutChosen(
        [this](const DashboardLayout& layout) { GaugeStrip->SetLayout(StripOf(layout)); });
    places_->Watch(Dashboard, QStringLiteral("Dashboard"));
    // --demo: the hand on the simulated engine.
    if (options_.demoEngine) {
        EngineWindow = new SimulatedEngineWindow(*options_.demoEngine, this);
        EngineWindow->setAttribute(Qt::WA_QuitOnClose, false);
        places_->Watch(EngineWindow, QStringLiteral("SimulatedEngine"));
    }
    menu_.SimulatedEngineItem->setVisible(EngineWindow != nullptr);
    // Live auto-tune: a restore point of the settings as the ECU holds them
    // before its first send.
    LiveTune = new LiveTuneWindow(
        ecu_,
        [this](std::span<const std::uint8_t, kImageSize> held) {
            SettingsBytes image;
            std::copy(held.begin(), held.end(), image.begin());
            KeepRestorePoint(image);
            return restorePointProblem_.isEmpty();
        },
        this);
    LiveTune->setAttribute(Qt::WA_QuitOnClose, false);
    places_->Watch(LiveTune, QStringLiteral("LiveTune"));
    // Closing the main window ends the program even while these are open.
    Gauge->setAttribute(Qt::WA_QuitOnClose, false);
    EcuData->setAttribute(Qt::WA_QuitOnClose, false);
    DebugForm->setAttribute(Qt::WA_QuitOnClose, false);
    places_->Watch(Gauge, QStringLiteral("Gauge"));
    places_->Watch(EcuData, QStringLiteral("EcuData"));
}

void TMainForm::ConnectMenu()
{
    connect(menu_.PropertiesItem, &QAction::triggered, this, [this] {
        if (PropForm)
            PropForm->show();
    });
    connect(menu_.ExitItem, &QAction::triggered, this, &QWidget::close);
    // These take or replace the image: a value still being typed goes in first.
    const auto afterCommit = [this](std::function<void()> action) {
        return [this, action = std::move(action)] {
            CommitTypedValue();
            action();
        };
    };
    connect(menu_.OpenItem, &QAction::triggered, this,
            afterCommit([this] { files_->OpenSettings(); }));
    connect(menu_.SaveItem, &QAction::triggered, this,
            afterCommit([this] { files_->SaveSettings(); }));
    connect(menu_.SaveAsItem, &QAction::triggered, this,
            afterCommit([this] { files_->SaveSettingsAs(); }));
    connect(menu_.RestorePointsItem, &QAction::triggered, this,
            afterCommit([this] { RestorePointsClick(); }));
    connect(menu_.CompareWithFileItem, &QAction::triggered, this,
            afterCommit([this] { files_->CompareWithFile(); }));
    connect(menu_.LogItem, &QAction::triggered, this,
            afterCommit([this] { dataLog_->StartLog(); }));
    connect(menu_.StopLogItem, &QAction::triggered, this, [this] { dataLog_->StopLog(); });
    connect(menu_.MarkerItem, &QAction::triggered, this, [this] {
        const QString said = dataLog_->Mark();
        if (!said.isEmpty()) {
            stepShown_ = said;
            ShowStatus(StatusText(ecu_.Mirror().LinkFlags, ecu_.Mirror().PendingCount)
                       + QStringLiteral(" - ") + stepShown_);
        }
    });

    for (QAction* item : menu_.ComItems)
        connect(item, &QAction::triggered, this, [this, item] { PortItemClick(item); });
    connect(menu_.ClosePortItem, &QAction::triggered, this,
            [this] { PortItemClick(menu_.ClosePortItem); });
    connect(menu_.PortMenu, &QMenu::aboutToShow, this, &TMainForm::RefreshPortMenu);
    connect(menu_.SelectSerialItem, &QAction::triggered, this, &TMainForm::ShowSerialDialogue);
    connect(menu_.Modbus100Item, &QAction::triggered, this, [this] { ModbusModeClick(100); });
    connect(menu_.Modbus500Item, &QAction::triggered, this, [this] { ModbusModeClick(500); });
    connect(menu_.FastTransfersItem, &QAction::toggled, this, &TMainForm::FastTransfersClick);

    connect(menu_.MapCopyItems[0], &QAction::triggered, MapSheet, &TuningTab::CopyFuel1Fuel21Click);
    connect(menu_.MapCopyItems[1], &QAction::triggered, MapSheet,
            &TuningTab::CopyIgnition1Ignition21Click);
    connect(menu_.MapCopyItems[2], &QAction::triggered, MapSheet, &TuningTab::CopyFuel2Fuel11Click);
    connect(menu_.MapCopyItems[3], &QAction::triggered, MapSheet,
            &TuningTab::CopyIgnition2Ignition11Click);

    connect(menu_.GaugesItem, &QAction::triggered, this, &TMainForm::GaugesClick);
    connect(menu_.EcuDataItem, &QAction::triggered, this, [this] {
        if (EcuData)
            EcuData->ShowEcuData();
    });
    connect(menu_.FuelIgnItem, &QAction::triggered, this, &TMainForm::FuelIgn1Click);
    connect(menu_.FastTunerItem, &QAction::triggered, this, &TMainForm::FastTuner1Click);
    connect(menu_.LogViewerItem, &QAction::triggered, this, [this] {
        if (LogViewer)
            LogViewer->ShowLogViewer();
    });
    connect(menu_.DashboardItem, &QAction::triggered, this, [this] {
        if (!Dashboard)
            return;
        Dashboard->show();
        Dashboard->raise();
        Dashboard->activateWindow();
    });
    connect(menu_.LiveTuneItem, &QAction::triggered, this, [this] {
        if (!LiveTune)
            return;
        LiveTune->Refresh();
        LiveTune->show();
        LiveTune->raise();
        LiveTune->activateWindow();
    });
    connect(menu_.SimulatedEngineItem, &QAction::triggered, this, [this] {
        if (!EngineWindow)
            return;
        EngineWindow->show();
        EngineWindow->raise();
        EngineWindow->activateWindow();
    });

    connect(menu_.KeysAndColoursItem, &QAction::triggered, this,
            [this] { ShowKeysAndColours(this); });
    connect(menu_.AboutItem, &QAction::triggered, this, [this] { AboutForm->exec(); });
    connect(menu_.DebugWindowItem, &QAction::triggered, this, [this] {
        if (!DebugForm)
            return;
        DebugForm->show();
        DebugForm->raise();
        DebugForm->activateWindow();
    });
}

void TMainForm::FormsCreate()
{
    CreateOwnedWindows();

    // The stored "Protocol" is read but not used: the protocol is always MODBUS.
    const StoredPreferences prefs = Preferences::Read();
    menu_.Modbus100Item->setChecked(prefs.pollPeriod == 100);
    menu_.Modbus500Item->setChecked(prefs.pollPeriod == 500);
    ApplyPollPeriod(prefs.pollPeriod);
    menu_.FastTransfersItem->setChecked(prefs.fastTransfers);
    ecu_.SetFastTransfers(prefs.fastTransfers);

    // A port that does not open is not reported by a message: the status
    // line says "No port open" and PortProblem() tells why.
    ecu_.Connect(options_.port.isEmpty() ? prefs.comPort : options_.port);
    RefreshPortMenu();

    ecu_.Mirror().ReadAll();
    fullRead_.Start();
    ECUPoll->start();
    RefreshAll();
}

void TMainForm::ApplyPollPeriod(int ms)
{
    pollPeriod_ = ms;
    ECUPoll->setInterval(ms);
    ecu_.SetPollPeriod(ms);
}

void TMainForm::SetPollPeriod(int ms)
{
    ApplyPollPeriod(ms);
    Preferences::WritePollPeriod(ms);
    // The line starts again at the new timing; a port the tuner closed stays
    // closed.
    if ((ecu_.Mirror().Has(PortOpen) || portLost_) && ecu_.Reconnect())
        portLost_ = false;
    files_->SetEcuHoldsImage(false);
    UpdatePortTicks();
}

void TMainForm::FastTransfersClick(bool on)
{
    if (ecu_.FastTransfers() == on)
        return;
    ecu_.SetFastTransfers(on);
    Preferences::WriteFastTransfers(on);
}

void TMainForm::ModbusModeClick(int period)
{
    SetPollPeriod(period);
    menu_.Modbus100Item->setChecked(period == 100);
    menu_.Modbus500Item->setChecked(period == 500);
}

void TMainForm::PortItemClick(const QAction* item)
{
    const QString name = TMainMenu::PortNameOf(item);
    if (!ConfirmPortChange(name)) {
        // The click ticked or unticked the item; the ticks say what is open.
        UpdatePortTicks();
        return;
    }
    SelectPort(name);
}

bool TMainForm::ConfirmPortChange(const QString& name)
{
    const EcuMirror& m = ecu_.Mirror();
    if (!m.Has(PortOpen) || !m.Has(EcuResponding))
        return true;
    const QString port = QString(name).remove(u'&');
    const bool close = port == kClosePort;
    if (!close && DevicePathForPort(port) == DevicePathForPort(ecu_.PortName()))
        return true;
    const int unwritten = m.CountStates().writePending;
    QString text = QStringLiteral("An ECU is answering on %1.").arg(PortCaptionOf(ecu_.PortName()));
    text += close ? QStringLiteral("\nClose the port?")
                  : QStringLiteral("\nSwitch to %1?").arg(PortCaptionOf(port));
    if (unwritten > 0)
        text += QStringLiteral("\n%1 bytes of settings not yet written stay waiting for an ECU.")
                    .arg(unwritten);
    return QMessageBox::question(this, QStringLiteral("Ostrel"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

QString TMainForm::PortCaptionOf(const QString& name) const
{
    if (!options_.portCaption.isEmpty() && name == options_.port)
        return options_.portCaption;
    return PortCaption(name, PortDescription(name));
}

void TMainForm::ShowPortName()
{
    const bool open = ecu_.Mirror().Has(PortOpen);
    if (open && ecu_.PortName() != shownPort_) {
        shownPort_ = ecu_.PortName();
        shownPortCaption_ = PortCaptionOf(shownPort_);
    }
    const QString text = open ? QStringLiteral("Port: ") + shownPortCaption_ : QString();
    if (PortLabel->text() != text)
        PortLabel->setText(text);
}

bool TMainForm::IsTransientPort(const QString& name) const
{
    return !options_.port.isEmpty() && name == options_.port;
}

void TMainForm::SelectPort(const QString& name)
{
    const QString port = QString(name).remove(u'&');
    // Another port may lead to another ECU: until a whole read, a file sends
    // every byte.
    files_->SetEcuHoldsImage(false);
    if (port == kClosePort) {
        ecu_.Disconnect();
        portLost_ = false;
    } else if (ecu_.Connect(port)) {
        portLost_ = false;
    }
    if (ecu_.Mirror().Has(PortOpen) && !IsTransientPort(port))
        Preferences::WriteComPort(port);
    UpdatePortTicks();
    ShowStatus(StatusText(ecu_.Mirror().LinkFlags, ecu_.Mirror().PendingCount));
}

void TMainForm::RefreshPortMenu()
{
    menu_.SetOtherPorts(OtherPortNames(options_.port), this);
    for (QAction* item : menu_.OtherPortItems) {
        if (item->isSeparator())
            continue;
        // Shown by what the system calls the device; opened by its name.
        item->setText(
            PortCaptionOf(TMainMenu::PortNameOf(item)).replace(u'&', QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, item] { PortItemClick(item); });
    }
    UpdatePortTicks();
}

void TMainForm::UpdatePortTicks()
{
    const bool open = ecu_.Mirror().Has(PortOpen);
    for (QAction* item : menu_.PortItems()) {
        // "--port /dev/ttyS0" ticks "COM1": the same device.
        const bool tick =
            open
            && DevicePathForPort(TMainMenu::PortNameOf(item)) == DevicePathForPort(ecu_.PortName());
        if (item->isChecked() != tick)
            item->setChecked(tick);
    }
    ShowPortName();
}

QString TMainForm::PortProblem() const
{
    if (ecu_.Mirror().Has(PortOpen))
        return {};
    if (!ecu_.LastOpenError().isEmpty()) {
        const QString problem =
            QStringLiteral("%1 could not be opened: %2").arg(ecu_.PortName(), ecu_.LastOpenError());
        return WithPermissionAdvice(problem, DevicePathForPort(ecu_.PortName()));
    }
    if (portLost_)
        return QStringLiteral("%1 went away (cable or adapter unplugged?)").arg(ecu_.PortName());
    return {};
}

void TMainForm::LoadFromFileAtStartup()
{
    // Opening a file drops the pending reads before its dialogue. When no
    // file replaced the image (cancelled, refused or unreadable), the first
    // read must go on: the image still holds nothing the ECU said, and the
    // main window must not open on it as if it were the ECU's settings.
    if (!files_->OpenSettings(StartupDialogue))
        ecu_.Mirror().ResumeReads(files_->LastDroppedReads());
}

void TMainForm::ShowSerialDialogue()
{
    if (menu_.Modbus100Item->isChecked())
        SelectSerialForm->PresetProtocol(0);
    else if (menu_.Modbus500Item->isChecked())
        SelectSerialForm->PresetProtocol(1);
    SelectSerialForm->exec();
}

void TMainForm::ECUPollTimer()
{
    // A step of the tuner ends before the ECU's bytes can come in.
    history_.CloseStep();
    UpdatePollInterval();

    if (ReadButton->hasFocus())
        FocusMapEditor();
    if (isVisible()) {
        const int tab = PageControl->currentIndex();
        if (tab == kMapSheet && previousTab_ != kMapSheet)
            FocusMapEditor();
        previousTab_ = tab;
    } else {
        previousTab_ = -1;
    }

    // A tick that arrives while another runs (its cycle waits on the line,
    // or its handling runs a nested event loop) skips its poll and refresh.
    if (tickRunning_ || closing_)
        return;
    tickRunning_ = true;
    const bool restartTimer = ECUPoll->isActive();
    // The timer is stopped while the tick runs: at an interval of 0 it would
    // otherwise fire on every pass of the event loop.
    ECUPoll->stop();
    RunTick(restartTimer);
}

QCoro::Task<> TMainForm::RunTick(bool restartTimer)
{
    QElapsedTimer started;
    started.start();
    const PollGuard guard(tickRunning_);
    EcuMirror& m = ecu_.Mirror();
    const bool wasOpen = m.Has(PortOpen);
    co_await ecu_.PollCycleAsync();
    if (closing_)
        co_return;
    if (wasOpen && !m.Has(PortOpen)) {
        portLost_ = true;
        files_->SetEcuHoldsImage(false);
    }
    AskAboutReturnedEcu();
    if (closing_)
        co_return;
    if (const std::optional<FullReadWatch::End> end = fullRead_.AfterPollCycle(m)) {
        // Only a read that brought every byte in says the ECU holds the
        // image: after one a file replaced or an Open dropped, an Open sends
        // every byte.
        files_->SetEcuHoldsImage(end->image.has_value());
        if (end->image)
            KeepRestorePoint(*end->image);
        else if (!end->failure.isEmpty())
            restorePointProblem_ = QStringLiteral("No restore point kept: ") + end->failure;
    }
    RefreshAll();
    if (exitRequested_ || closing_)
        co_return;
    // The live tune collects after the views took what arrived (a send is
    // the tuner's edit, not an echo of the ECU).
    if (LiveTune)
        LiveTune->AfterPollCycle(liveClock_.nsecsElapsed() / 1e9);
    RefreshEcuData();
    MarkTrace();
    // Fast transfers decide the next tick from what this one left; the
    // normal timing is chosen before each tick's poll.
    if (ecu_.FastTransfers())
        UpdatePollInterval();
    // The poll period counts from this tick's start. The first interval is
    // shortened by the time the tick took; the next tick's start sets the
    // period again.
    if (restartTimer) {
        const qint64 left = ECUPoll->interval() - started.elapsed();
        ECUPoll->start(static_cast<int>(std::max<qint64>(0, left)));
    }
}

void TMainForm::StopPolling() { ECUPoll->stop(); }

void TMainForm::ShowWhereStepWas(const ImageComparison& changed)
{
    if (changed.differences.empty() || closing_)
        return;
    const ImageDifference& first = changed.differences.front();
    // A map cell: the map, with the cell selected.
    if (const std::optional<MapCellInfo> cell =
            DescribeMapCell(ecu_.Mirror().SettingsImage(), first.offset)) {
        PageControl->setCurrentIndex(kMapSheet);
        MapSheet->ShowCell(cell->kind, {cell->rpmSite, cell->loadSite});
        return;
    }
    // A page's setting: its tab, with its control focused and in view.
    const auto entries = EntriesAt(first.offset);
    if (entries.empty())
        return;
    const SettingEntry& entry = *entries.front();
    for (int tab = 0; tab < PageControl->count(); ++tab) {
        if (PageControl->tabText(tab) != QString::fromUtf8(entry.page))
            continue;
        PageControl->setCurrentIndex(tab);
        QWidget* page = PageControl->widget(tab);
        auto* control = page->findChild<QWidget*>(QString::fromUtf8(entry.control));
        if (!control || !control->isEnabled())
            return;
        if (auto* area = qobject_cast<QScrollArea*>(page))
            area->ensureWidgetVisible(control);
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TMainForm::AskAboutReturnedEcu()
{
    const auto& question = ecu_.PendingReturnQuestion();
    if (!question)
        return;
    const bool send = AskSendEditsToReturnedEcu(this, question->differing, question->edited);
    if (closing_)
        return;
    ecu_.ResolveReturn(send, [this] { RefreshAll(); });
}

void TMainForm::SettleTransfers(int maxMs)
{
    if (!ecu_.Busy())
        return;
    QEventLoop settle;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &settle, &QEventLoop::quit);
    QTimer look;
    connect(&look, &QTimer::timeout, &settle, [&] {
        if (!ecu_.Busy())
            settle.quit();
    });
    limit.start(maxMs);
    look.start(1);
    settle.exec(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::UpdatePollInterval()
{
    // With fast transfers the next tick follows at once while runs remain;
    // the event loop still runs between two ticks.
    const EcuMirror& m = ecu_.Mirror();
    const int interval = !m.Has(EcuResponding) ? kSilentPollPeriod
                         : ecu_.FastCycleDue() ? 0
                                               : pollPeriod_;
    chosenInterval_ = interval;
    if (ECUPoll->interval() != interval)
        ECUPoll->setInterval(interval);
}

void TMainForm::RefreshAll()
{
    if (exitRequested_)
        return;
    // What a refresh shows came from the ECU, a file or a step already
    // recorded; the change handlers it fires are no edits of the tuner.
    const EditHistory::Pause noSteps(&history_);
    const EcuMirror& m = ecu_.Mirror();
    if (!startupDone_) {
        FollowStartup(StatusText(m.LinkFlags, m.PendingCount));
        if (exitRequested_)
            return;
    }
    // Computed after the start-up dialogue: it may have been up for a while.
    QString status = StatusText(m.LinkFlags, m.PendingCount);
    if (Logging()) {
        const auto& running = dataLog_->Log();
        status += QStringLiteral(" - ")
                  + LoggingText(running.FileName(), running.ElapsedMs(), running.Lines());
    }
    // One log at a time: "Log ..." waits until "Stop Log" ended this one.
    menu_.LogItem->setEnabled(!Logging());
    menu_.MarkerItem->setEnabled(Logging());
    if (editRefusedWhileReading_ && !m.AnyReadPending())
        editRefusedWhileReading_ = false;
    if (editRefusedWhileReading_)
        status += EditWhileReadingText();
    if (undoNotTakenBack_ > 0)
        status += UndoNotTakenBackText(undoNotTakenBack_);
    if (!ecu_.WriteRefusal().isEmpty())
        status += QStringLiteral(" - ") + ecu_.WriteRefusal();
    if (!stepShown_.isEmpty())
        status += QStringLiteral(" - ") + stepShown_;
    ShowStatus(status);
    // Whatever a control does while the views show what arrived is their
    // echo, not the tuner's edit.
    const EcuMirror::ShowScope showing(ecu_.Mirror());
    transfer_.Sample(m.PendingCount, m.Has(PortOpen) && m.Has(EcuResponding),
                     transferClock_.elapsed());
    ShowTransferProgress();
    const QString info = EcuInfoText(m.LinkFlags, m.EcuVersion);
    if (EcuInfoLabel->text() != info)
        EcuInfoLabel->setText(info);
    UpdatePortTicks();
    // Edits since the file was loaded or saved mark the title.
    if (files_)
        ShowSettingsFileInTitle(this, files_->FileName(), files_->Modified());

    RefreshMapArea();
    RefreshGauges();
    ApplyFocusRule();
    RefreshCorrectionsPage();
    RefreshBasicSetupPage();
    RefreshAuxOutPage();
    RefreshAuxInPage();
    RefreshTargetAfrPage();
    RefreshAnaloguePage();
    RefreshPowerCutPage();
    RefreshIdlePage();
    RefreshWastegatePage();
    RefreshSpecialOutputsPage();
    RefreshRoadSpeedPage();
    WriteLogLine();
    // Every view has shown what it shows of what arrived. A byte none of them
    // consumed is the ECU's value all the same; leaving it Fresh would keep
    // the change bitmap from ever marking it again, and whatever the ECU
    // changed there later would be saved and written back stale.
    ecu_.Mirror().CleanAllFresh();
}

void TMainForm::FollowStartup(const QString& statusText)
{
    const bool complete = StartupDialogue->UpdateStartup(statusText);
    // Ticks while the dialogue is up only update it.
    if (startupShowing_)
        return;
    if (!complete) {
        startupShowing_ = true;
        const int result = StartupDialogue->exec();
        startupShowing_ = false;
        if (result != QDialog::Accepted) {
            exitRequested_ = true;
            StopPolling();
            if (ecu_.Mirror().Has(PortOpen))
                ecu_.Disconnect();
            return;
        }
    }
    startupDone_ = true;
}

void TMainForm::ShowStatus(const QString& statusText)
{
    if (StatusLabel->text() != statusText)
        StatusLabel->setText(statusText);
    QString problem = PortProblem();
    if (!restorePointProblem_.isEmpty())
        problem += (problem.isEmpty() ? QString() : QStringLiteral("\n")) + restorePointProblem_;
    if (StatusLabel->toolTip() != problem)
        StatusLabel->setToolTip(problem);
}

void TMainForm::ShowTransferProgress()
{
    const EcuMirror& m = ecu_.Mirror();
    // While nobody answers the status line says so; a bar standing still
    // would only repeat it.
    const bool show = transfer_.Active() && m.Has(PortOpen) && m.Has(EcuResponding);
    if (TransferBar->isHidden() == show)
        TransferBar->setVisible(show);
    if (!show)
        return;
    if (TransferBar->value() != transfer_.Percent())
        TransferBar->setValue(transfer_.Percent());
    const QString format =
        QStringLiteral("%p% - ") + TransferProgress::TimeLeftText(transfer_.SecondsLeft());
    if (TransferBar->format() != format)
        TransferBar->setFormat(format);
}

void TMainForm::RestorePointsClick()
{
    TRestorePointsForm form(ecu_.Mirror(), *files_, restorePointFolder_, this);
    form.exec();
}

void TMainForm::KeepRestorePoint(const SettingsBytes& asRead)
{
    const RestorePoints::SaveResult result = Restore().Save(asRead);
    restorePointProblem_ = result.error.isEmpty()
                               ? QString()
                               : QStringLiteral("No restore point kept: ") + result.error;
}

bool TMainForm::Logging() const { return dataLog_ && dataLog_->IsLogging(); }

void TMainForm::FuelIgn1Click()
{
    PageControl->setCurrentIndex(kMapSheet);
    MapSheet->FuelIgn1Click();
}

void TMainForm::FastTuner1Click()
{
    if (!places_->HasPlace(FastTuneForm)) {
        // Beside the map, not over its grid, where the screen has room.
        const QSize frame = FastTuneForm->size() + QSize(8, 40);
        const QWidget* grid = MapSheet->Panel2;
        const std::vector<QRect> clear{QRect(grid->mapToGlobal(QPoint(0, 0)), grid->size())};
        const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 700);
        FastTuneForm->move(FirstClearPlace(frame, desk, frameGeometry(), clear));
    }
    FastTuneForm->show();
    FastTuneForm->raise();
    FastTuneForm->activateWindow();
}

void TMainForm::GaugesClick()
{
    if (!Gauge)
        return;
    if (!places_->HasPlace(Gauge)) {
        // The window stays above the main window: it must not hide the cells being tuned
        // nor the fast tuner's buttons. Its frame is not known before it is
        // first shown; a title bar's height is allowed for.
        Gauge->adjustSize();
        const QSize frame = Gauge->size() + QSize(8, 40);
        std::vector<QRect> clear;
        const QWidget* grid = MapSheet->Panel2;
        clear.emplace_back(grid->mapToGlobal(QPoint(0, 0)), grid->size());
        if (FastTuneForm->isVisible())
            clear.push_back(FastTuneForm->frameGeometry());
        const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 700);
        Gauge->move(FirstClearPlace(frame, desk, frameGeometry(), clear));
    }
    Gauge->ShowGauges();
}

void TMainForm::ReadButtonClick()
{
    ecu_.Mirror().ReadAll();
    fullRead_.Start();
    FocusMapEditor();
}

void TMainForm::WriteButtonClick()
{
    CommitTypedValue();
    ecu_.Mirror().WriteAll();
    FocusMapEditor();
}

void TMainForm::CommitTypedValue()
{
    // The focus may sit in the spin box's own line edit.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            spin->interpretText();
            return;
        }
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A typed value counts among the edits still to be written.
    CommitTypedValue();
    // Changes the title marks as not saved to the file are offered first.
    if (!files_->SaveChangesFirst()) {
        event->ignore();
        return;
    }
    const EcuMirror& m = ecu_.Mirror();
    const int unwritten = m.CountStates().writePending;
    // Edits with no file that holds them: the tuner has no copy of them
    // (on the demo they are gone with the built-in ECU).
    bool toldUnwritten = false;
    if (files_->FileName().isEmpty() && history_.CanUndo()) {
        switch (AskSaveBeforeExit(unwritten)) {
        case QMessageBox::Save:
            files_->SaveSettingsAs();
            if (files_->FileName().isEmpty() || files_->Modified()) {
                event->ignore();
                return;
            }
            break;
        case QMessageBox::Discard:
            toldUnwritten = true;
            break;
        default:
            event->ignore();
            return;
        }
    }
    // Edits not yet written are lost by closing now, whether they are on
    // their way or wait for an ECU that does not answer.
    if (unwritten > 0 && !toldUnwritten && !MayExitWithUnwrittenEdits(unwritten)) {
        event->ignore();
        return;
    }
    places_->KeepAll();
    StopPolling();
    // The words that free the outputs go out before the port closes, after a
    // transfer under way (an ECU that does not answer takes its time-outs).
    if (EcuData) {
        EcuData->ReleaseOutputs();
        if (EcuData->TransferRunning())
            SettleTransfers(kReleaseWaitMs);
    }
    // A transfer still under way ends now: closing the port wakes it, it
    // finds the port closed and reports nothing it had not finished as done.
    closing_ = true;
    if (m.Has(PortOpen) || ecu_.Busy())
        ecu_.Disconnect();
    SettleTransfers(1000);
    event->accept();
}

int TMainForm::AskSaveBeforeExit(int unwritten)
{
    QString text =
        QStringLiteral("Save the settings to a file?\n\nThe settings were changed and no "
                       "file holds them.");
    if (options_.demo)
        text += QStringLiteral(" The simulated ECU's settings are lost when Ostrel exits.");
    if (unwritten > 0)
        text += QStringLiteral(" %1 bytes of them have not been written to the ECU yet.")
                    .arg(unwritten);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ostrel"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Save..."));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Exit without saving"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec();
}

bool TMainForm::MayExitWithUnwrittenEdits(int unwritten)
{
    const EcuMirror& m = ecu_.Mirror();
    const QString why = !m.Has(PortOpen)        ? QStringLiteral("No port is open.")
                        : !m.Has(EcuResponding) ? QStringLiteral("The ECU does not answer.")
                                                : QStringLiteral("They are still being written.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrel"),
                    QStringLiteral("%1 bytes of settings have not been written to the ECU yet. "
                                   "%2\nSave the settings to a file before exiting?")
                        .arg(unwritten)
                        .arg(why),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Save to File..."));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Exit Without Saving"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        files_->SaveSettingsAs();
        // Only a file that now holds the image lets the edits go; a save
        // cancelled or failed keeps the window open.
        return !files_->FileName().isEmpty() && !files_->Modified();
    default:
        return false;
    }
}

// The fan-out steps, in the order of RefreshAll. A tab whose page module is
// not built yet holds an empty page, and its step has nothing to do.

void TMainForm::FocusMapEditor() { MapSheet->FocusMapEditor(); }

void TMainForm::RefreshMapArea() { MapSheet->RefreshMapArea(); }

void TMainForm::ShowPlaybackRow(const LogData& log, int row)
{
    if (row < 0 || row >= log.RowCount()) {
        // Playback stopped: the ECU's values again.
        playingBack_ = false;
        MapSheet->SetLiveSource(nullptr);
        if (Gauge)
            Gauge->SetLiveSource(nullptr);
        RefreshGauges();
        return;
    }
    playbackMirror_ = ecu_.Mirror();
    playbackMirror_.History = nullptr;  // nothing is ever stored here
    LiveBlock& v = playbackMirror_.Live;
    auto value = [&](int column, double none) {
        const double x = log.Value(column, row);
        return LogData::Missing(x) ? none : x;
    };
    v.Rpm = static_cast<std::uint16_t>(std::clamp(value(kLogRpm, 0), 0.0, 65535.0));
    v.MapKpa =
        static_cast<std::uint16_t>(std::clamp(value(kLogMap, LiveBlock::kNoMap), 0.0, 65535.0));
    v.TpsPercent =
        static_cast<std::uint8_t>(std::clamp(value(kLogTps, LiveBlock::kNoByte), 0.0, 255.0));
    v.MatC =
        static_cast<std::int8_t>(std::clamp(value(kLogMat, LiveBlock::kNoTemp), -128.0, 127.0));
    v.WaterTempC =
        static_cast<std::int8_t>(std::clamp(value(kLogWater, LiveBlock::kNoTemp), -128.0, 127.0));
    v.AuxTempC =
        static_cast<std::int8_t>(std::clamp(value(kLogAuxTemp, LiveBlock::kNoTemp), -128.0, 127.0));
    const double afr = log.Value(kLogAfr, row);
    v.AfrX10 = LogData::Missing(afr)
                   ? LiveBlock::kNoByte
                   : static_cast<std::uint8_t>(std::clamp(std::lround(afr * 10), 0L, 254L));
    v.Knock = static_cast<std::uint8_t>(std::clamp(value(kLogKnock, 0), 0.0, 255.0));
    v.BattX10 =
        static_cast<std::uint8_t>(std::clamp(std::lround(value(kLogBatt, 0) * 10), 0L, 255L));
    v.TrimPercent = static_cast<std::int16_t>(std::clamp(value(kLogTrim, 0), -32768.0, 32767.0));
    v.InjRaw =
        static_cast<std::uint16_t>(std::clamp(std::lround(value(kLogInj, 0) * 1500.0), 0L, 65535L));
    v.IgnX5 = static_cast<std::uint8_t>(std::clamp(std::lround(value(kLogIgn, 0) * 5), 0L, 255L));
    playbackMirror_.LinkFlags = PortOpen | EcuResponding;
    playingBack_ = true;
    MapSheet->SetLiveSource(&playbackMirror_);
    MapSheet->MarkTrace();
    if (Gauge)
        Gauge->SetLiveSource(&playbackMirror_);
    RefreshGauges();
}

void TMainForm::RefreshGauges()
{
    if (Gauge)
        Gauge->RefreshGauges();
    // The dashboards: each gauge repaints only when its value changed.
    const BridgeWords words = BridgeWordsOf(ecu_);
    const EcuMirror& shown = playingBack_ ? playbackMirror_ : ecu_.Mirror();
    if (Dashboard && Dashboard->isVisible())
        Dashboard->View()->Update(shown, words);
    if (GaugeStrip)
        GaugeStrip->Update(shown, words);
}

void TMainForm::ApplyFocusRule()
{
    if (ReadButton->hasFocus() || WriteButton->hasFocus() || PageControl->hasFocus())
        MapSheet->ReleaseMapFocus();
}

void TMainForm::RefreshCorrectionsPage() { CorrectionsSheet->RefreshCorrectionsPage(); }

// The Basic Setup page's timing lock is refreshed by the Corrections page.
void TMainForm::RefreshBasicSetupPage() { BasicSetupSheet->RefreshBasicSetupPage(); }

void TMainForm::RefreshAuxOutPage() { AuxOutSheet->RefreshAuxOutPage(); }

void TMainForm::RefreshAuxInPage() { AuxInSheet->RefreshAuxInPage(); }

void TMainForm::RefreshTargetAfrPage() { AFRSetpointSheet->RefreshTargetAfrPage(); }

void TMainForm::RefreshAnaloguePage() { AnalogueSheet->RefreshAnaloguePage(); }

void TMainForm::RefreshPowerCutPage() { PowerCutSheet->RefreshPowerCutPage(); }

void TMainForm::RefreshIdlePage() { IdleSheet->RefreshIdlePage(); }

void TMainForm::RefreshWastegatePage() { WastegateSheet->RefreshWastegatePage(); }

void TMainForm::RefreshSpecialOutputsPage() { MiscSheet->RefreshSpecialOutputsPage(); }

void TMainForm::RefreshRoadSpeedPage() { VSSSheet->RefreshRoadSpeedPage(); }

void TMainForm::WriteLogLine() { dataLog_->WriteLogLine(); }

void TMainForm::RefreshEcuData()
{
    if (EcuData)
        EcuData->RefreshEcuData();
}

void TMainForm::MarkTrace() { MapSheet->MarkTrace(); }
