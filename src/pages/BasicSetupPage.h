// BasicSetupPage: the "Basic Setup" tab page - summaries of the trigger
// inputs and the ignition outputs (edited in the trigger and ignition
// dialogs the page opens), the injector drive with its firing diagram, the
// dwell time, the two cranking thresholds and the timing lock.
#pragma once

#include "pages/PageBinding.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

class TBigECU;
class TIgnConf;
class TTrigForm;
class TTrigSetup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// A text the injector diagram placed: top-left corner and text.
struct DiagramText {
    QPoint at;
    QString text;
};

// The injector firing diagram of a sequence pattern for a cylinder count,
// drawn into canvas (at least 305 × 65 pixels): the labels, and for a known
// pattern (0-7) one cell per firing event (at most 16) and injector output
// (1-4), black where the injector fires. Returns the texts it placed.
std::vector<DiagramText> DrawInjectorSequence(int pattern, int cylinders, QImage& canvas);

class BasicSetupPage : public QWidget {
    Q_OBJECT

public:
    // The page reaches the ECU only through the mirror; the dialogs it opens
    // are created with it and reused. The page must be destroyed before
    // bound (its controls' handlers write through it).
    BasicSetupPage(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);
    ~BasicSetupPage() override;

    // Copies the Fresh bytes of the page into its controls and recomputes
    // the summaries and warnings; RefreshAll calls it after every poll.
    void RefreshBasicSetupPage();
    // The timing-lock pair: the check box and the angle take a Fresh 5135.
    // Runs in the refresh just before this page's own refresh.
    void RefreshTimingLock();

    // The one-line summary of trigger input index + 1.
    QString DescribeTrigger(int index) const;
    // Redraws the injector diagram for a sequence pattern.
    void DrawInjectorSequence(int pattern);
    const QImage& InjectorSequenceImage() const { return injectorImage_; }
    const std::vector<DiagramText>& InjectorSequenceTexts() const { return injectorTexts_; }

    void TimingLockControlClick(bool checked);
    void InjSequentialChange();
    void ConfTriggerClick();
    void TrigWizardClick();
    void ConfIgnitionClick();

    static std::span<const Binding<BasicSetupPage>> Bindings();
    static std::span<const BitBinding<BasicSetupPage>> BitBindings();

    // "Triggering "
    QLabel* TrigSummary1 = nullptr;
    QLabel* TrigSummary2 = nullptr;
    QLabel* TrigSummary3 = nullptr;
    QLabel* TrigSummary = nullptr;
    QLabel* TriggerAnglesText = nullptr;
    QPushButton* ConfTrigger = nullptr;
    QPushButton* TrigWizard = nullptr;
    QPushButton* TrigSetupWizard = nullptr;

    // "Injector Control "
    QWidget* InjectorSequenceMap = nullptr;
    QComboBox* InjSequential = nullptr;
    QComboBox* InjCurrent = nullptr;
    QCheckBox* InjPeak = nullptr;
    QCheckBox* BatchFireCrank = nullptr;

    // "Ignition Control "
    QLabel* IgnSummary = nullptr;
    QLabel* IgnitionSummary2 = nullptr;
    QLabel* IgnWarningText = nullptr;
    QLabel* IgnWarningText2 = nullptr;
    QSpinBox* DwellTime = nullptr;
    QPushButton* ConfIgnition = nullptr;

    // "Cranking RPM "
    QSpinBox* CrankLower = nullptr;
    QSpinBox* CrankUpper = nullptr;
    QLabel* CrankReversedWarning = nullptr;

    // "Timing Lock"
    QCheckBox* TimingLockControl = nullptr;
    QSpinBox* TrigCheckAngleControlEdit = nullptr;

    // The dialogs, created with the page.
    TTrigForm* TrigForm = nullptr;
    TTrigSetup* TrigSetup = nullptr;
    TIgnConf* IgnConf = nullptr;

    static constexpr int kDiagramWidth = 305;
    static constexpr int kDiagramHeight = 81;

private:
    void BuildLayout();
    void ConsumeSummaryBytes();

    BoundControls& bound_;
    QImage injectorImage_;
    std::vector<DiagramText> injectorTexts_;
};
