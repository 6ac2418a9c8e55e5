/*
 * Builds the page's controls from one binding table plus a few hand-made ones, and keeps them in
 * step with the byte image of the ECU that BoundControls holds. A refresh copies Fresh bytes into
 * the table's controls slice by slice, rebuilds the summary texts and warnings, and then marks the
 * bytes that only the texts use as shown. Edits go the other way, through the bound rows or the
 * timing-lock handler, into the same image. The timing lock has a refresh of its own, because its
 * check box and its angle share one byte. The trigger and ignition dialogs are created once, and
 * their choices are loaded or reset before each opening.
 */
#include "pages/BasicSetupPage.h"

#include "dictionary/SettingItems.h"
#include "pages/IgnConfigure.h"
#include "pages/TrigWizard.h"
#include "pages/TriggerConfig.h"
#include "pages/trigUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using P = BasicSetupPage;
using PK = PutKind;
using SK = ShowKind;
using namespace trigger;

// Both cranking thresholds take the same range, so the editors allow the maximum crank speed to be
// set below the minimum run speed; the page answers that with a warning, not a limit.
constexpr SpinRange kCrankRpm{0, 1000, 50};

// In refresh order: the injector drive, then (after the ignition texts) the
// dwell and the cranking speeds; the timing-lock angle last, which only
// RefreshTimingLock shows.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"InjSequential", &P::InjSequential, "Sequence", kInjSequence, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kSequenceItems},
    Binding<P>{"InjCurrent", &P::InjCurrent, "Current", kInjCurrent, kByte, PK::ItemIndex, SK::Combo, {}, {}, settingitems::kCurrentItems},
    Binding<P>{"InjPeak", &P::InjPeak, "Peak-Hold", kInjPeak, kByte, PK::Flag, SK::Check},
    Binding<P>{"BatchFireCrank", &P::BatchFireCrank, "Batch fire during cranking", kBatchFireCrank, kByte, PK::Flag, SK::Check},
    // Microseconds on the page, 2/3 µs ticks in the image.
    Binding<P>{"DwellTime", &P::DwellTime, "Dwell time (µs):", kDwell, kWord, PK::Scaled, SK::SpinTwoThirds, {0, 5000, 100}, {3, 2}},
    Binding<P>{"CrankLower", &P::CrankLower, "Min run RPM", kMinRunRpm, kWord, PK::Spin, SK::SpinSigned, kCrankRpm},
    Binding<P>{"CrankUpper", &P::CrankUpper, "Max crank RPM", kMaxCrankRpm, kWord, PK::Spin, SK::SpinSigned, kCrankRpm},
    Binding<P>{"TrigCheckAngleControlEdit", &P::TrigCheckAngleControlEdit, "Angle (° BTDC):", kTimingLock, kByte, PK::Spin, SK::SpinSigned, {0, 50, 1}},
    // clang-format on
};

// The refresh cuts kRows into slices by these counts, so a row added to a group needs its count
// raised here.
constexpr std::size_t kInjectorRows = 4;
constexpr std::size_t kIgnitionAndCrankRows = 3;
// 4 + 3 = 7, the index of the eighth and last row.
constexpr std::size_t kTimingLockRow = kInjectorRows + kIgnitionAndCrankRows;
// The asserts stop the build when a row is moved or inserted without adjusting the counts;
// otherwise a slice would show the wrong rows at the wrong step. The names are compared as
// string_view, since comparing the plain pointers would not compare the text.
static_assert(std::string_view(kRows[kInjectorRows].name) == "DwellTime");
static_assert(std::string_view(kRows[kTimingLockRow].name) == "TrigCheckAngleControlEdit");
// The timing-lock row has to stay last: the page refresh stops before it, so a row placed after it
// would never be shown.
static_assert(kTimingLockRow + 1 == kRows.size());

// Bytes the summaries show and no control takes: the refresh leaves them
// Clean once their texts are made, so nothing the page shows stays Fresh.
struct ShownRange {
    // ImageOffset of the first byte; count is in bytes, so a word counts as two.
    int first;
    int count;
};
// A byte that a summary text starts to use, and that has no control of its own, needs an entry
// here too, or it stays Fresh after the refresh.
constexpr std::array kSummaryBytes{
    ShownRange{kIgnSense, 2},                       // sense, pattern
    ShownRange{kTriggerFlags, 2 * kTriggerInputs},  // the three TriggerFlags
    ShownRange{kPeriodAngle, 2},                    // period, minimum pulses
    ShownRange{kCylinders, 4 + 2 * kAngleCount},    // cylinders … angle table
    ShownRange{kIgnOutput3, 1},
};

// The pitch of the diagram's grid. A cell is painted 15 × 11 pixels, one less than the pitch each
// way, which leaves white lines between black neighbours.
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 12;
constexpr int kMaxColumns = 16;
constexpr int kInjectorOutputs = 4;

// The parent owns the button. The text is read as UTF-8, and the object name is what a lookup by
// name finds.
QPushButton* NamedButton(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

// Paints the page's diagram image.
class DiagramView : public QWidget {
public:
    // Keeps a reference, not a copy, so a redraw of the page's image needs only update() to
    // appear. The size is taken once, here, so the image has to keep its dimensions.
    DiagramView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image)
    {
        setFixedSize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }

private:
    const QImage& image_;
};

}  // namespace

// Clears the grid area, places the labels, then paints the cells. The returned texts come in
// drawing order: "Inj", the four output numbers, then the column numbers, so 6 cylinders give 1 +
// 4 + 6 = 11 entries. A null canvas gives an empty list.
std::vector<DiagramText> DrawInjectorSequence(int pattern, int cylinders, QImage& canvas)
{
    std::vector<DiagramText> texts;
    if (canvas.isNull())
        return texts;
    QPainter painter(&canvas);
    QFont font = painter.font();
    // A size in pixels, not points, keeps the labels in proportion to the fixed cells at any
    // screen resolution.
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Draws a text and records it with the same corner, so the returned list matches the picture.
    // The box is two cells wide to leave room for two-digit column numbers.
    auto text = [&](int x, int y, const QString& s) {
        painter.drawText(QRect(x, y, kCellWidth * 2, kCellHeight), Qt::AlignLeft | Qt::AlignTop, s);
        texts.push_back({QPoint(x, y), s});
    };

    // The canvas is reused from one call to the next, so the old diagram must go first; with fewer
    // cylinders than before, the surplus columns would otherwise remain.
    painter.fillRect(QRect(0, 0, 304, 64), Qt::white);
    text(4, 4, QStringLiteral("Inj"));
    for (int j = 0; j < kInjectorOutputs; ++j)
        text(8, 14 + kCellHeight * j, QString::number(j + 1));
    // The count comes from an image byte and can be anything up to 255. At most 16 columns are
    // drawn, the last ending at x = 20 + 16 × 15 + 15 = 275, inside the cleared area; 0 draws
    // none.
    const int columns = std::clamp(cylinders, 0, kMaxColumns);
    for (int i = 0; i < columns; ++i) text(24 + kCellWidth * i, 2, QString::number(i + 1));
    // An unknown pattern keeps its labels but gets no cells, so the grid stays blank instead of
    // showing a made-up firing order.
    if (pattern < 0 || pattern > 7)
        return texts;
    // Column and output are counted from 0 here, while the labels count from 1. The cell for
    // column label 3 and output 2 (i = 2, j = 1) starts at x = 52, y = 28.
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < kInjectorOutputs; ++j)
            painter.fillRect(QRect(20 + kCellWidth * i, 16 + kCellHeight * j, 15, 11),
                             trigger::InjectorFires(pattern, i, j) ? Qt::black : Qt::white);
    return texts;
}

// The whole table, including the timing-lock row that the page's regular refresh leaves out.
std::span<const Binding<BasicSetupPage>> BasicSetupPage::Bindings() { return kRows; }

std::span<const BitBinding<BasicSetupPage>> BasicSetupPage::BitBindings() { return {}; }

// The order matters: the bound controls come first because later lines use them, the connections
// follow once the controls exist, and BuildLayout needs every control pointer set.
BasicSetupPage::BasicSetupPage(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QWidget(parent), bound_(bound),
      injectorImage_(kDiagramWidth, kDiagramHeight, QImage::Format_RGB32)
{
    setObjectName("BasicSetupSheet");
    // A new QImage holds undefined pixels, and the diagram code clears only 304 × 64 of the 305 ×
    // 81, so the margin is whitened once here.
    injectorImage_.fill(Qt::white);
    CreateBoundControls<BasicSetupPage>(*this, bound_, kRows);

    TrigSummary1 = NamedLabel(this, "TrigSummary1", "Trigger 1:");
    TrigSummary2 = NamedLabel(this, "TrigSummary2", "Trigger 2:");
    TrigSummary3 = NamedLabel(this, "TrigSummary3", "Trigger 3:");
    TrigSummary = NamedLabel(this, "TrigSummary", "Summary:");
    TriggerAnglesText = NamedLabel(this, "TriggerAnglesText", "Trigger angles:");
    for (QLabel* label : {TrigSummary1, TrigSummary2, TrigSummary3, TriggerAnglesText})
        label->setWordWrap(true);
    ConfTrigger = NamedButton(this, "ConfTrigger", "Advanced");
    TrigWizard = NamedButton(this, "TrigWizard", "Setup Wizard");
    TrigSetupWizard = NamedButton(this, "TrigSetupWizard", "Copy from standard");
    TrigSetupWizard->setEnabled(false);
    TrigSetupWizard->setToolTip(QStringLiteral("Greyed out: no standard trigger set-up comes with "
                                               "this version; use \"Setup Wizard\" instead"));

    InjectorSequenceMap = new DiagramView(injectorImage_, this);
    InjectorSequenceMap->setObjectName("InjectorSequenceMap");

    IgnSummary = NamedLabel(this, "IgnSummary", "Type: ");
    IgnitionSummary2 = NamedLabel(this, "IgnitionSummary2", "Ignition Output 3:");
    IgnWarningText = WarningLabel(this, "IgnWarningText", "Warning: Inverted ");
    IgnWarningText2 = WarningLabel(this, "IgnWarningText2", "ignition output! ");
    ConfIgnition = NamedButton(this, "ConfIgnition", "Configure");

    CrankReversedWarning =
        WarningLabel(this, "CrankReversedWarning", "Warning: max crank < min run");

    TimingLockControl = new QCheckBox(QStringLiteral("Timing Lock On"), this);
    TimingLockControl->setObjectName("TimingLockControl");
    // Off until the ECU's lock angle is known.
    TrigCheckAngleControlEdit->setEnabled(false);
    controltips::AddLine(TrigCheckAngleControlEdit,
                         QStringLiteral("Greyed out until \"Timing Lock On\" is ticked"));

    // The page is the parent and deletes the dialogs with itself. They keep their state between
    // openings, which is why the click handlers prepare them before exec().
    TrigForm = new TTrigForm(bound_, ecu, this);
    TrigSetup = new TTrigSetup(bound_, ecu, this);
    IgnConf = new TIgnConf(bound_, ecu, this);

    // Qt runs slots in the order they were connected, so what the row table connected to this
    // signal earlier has run before the diagram is redrawn.
    connect(InjSequential, &QComboBox::activated, this, &BasicSetupPage::InjSequentialChange);
    // toggled also fires when setChecked() changes the state, so this handler runs during
    // RefreshTimingLock as well as on a user's click.
    connect(TimingLockControl, &QCheckBox::toggled, this, &BasicSetupPage::TimingLockControlClick);
    connect(ConfTrigger, &QPushButton::clicked, this, &BasicSetupPage::ConfTriggerClick);
    connect(TrigWizard, &QPushButton::clicked, this, &BasicSetupPage::TrigWizardClick);
    connect(ConfIgnition, &QPushButton::clicked, this, &BasicSetupPage::ConfIgnitionClick);

    BuildLayout();
    // Gives the diagram its labels before the first refresh, which redraws it only when the
    // sequence byte is Fresh.
    DrawInjectorSequence(bound_.Mirror().Byte(kInjSequence));
}

BasicSetupPage::~BasicSetupPage() = default;

// Arranges controls that already exist. Adding one to a group box's layout also makes it a child
// of that box, so the controls no longer hang directly on the page.
void BasicSetupPage::BuildLayout()
{
    const std::span<const Binding<BasicSetupPage>> rows = kRows;

    auto* triggering = new QGroupBox(QStringLiteral("Triggering "), this);
    auto* trigBox = new QVBoxLayout(triggering);
    for (QLabel* label : {TrigSummary1, TrigSummary2, TrigSummary3, TrigSummary, TriggerAnglesText})
        trigBox->addWidget(label);
    auto* trigButtons = new QHBoxLayout;
    trigButtons->addWidget(ConfTrigger);
    trigButtons->addWidget(TrigWizard);
    trigButtons->addWidget(TrigSetupWizard);
    trigButtons->addStretch();
    trigBox->addLayout(trigButtons);

    auto* injector = new QGroupBox(QStringLiteral("Injector Control "), this);
    auto* injGrid = new QGridLayout(injector);
    injGrid->addWidget(InjectorSequenceMap, 0, 0, 1, 3);
    injGrid->addWidget(CaptionFor(*this, rows, &P::InjSequential), 1, 0);
    injGrid->addWidget(InjSequential, 1, 1, 1, 2);
    injGrid->addWidget(CaptionFor(*this, rows, &P::InjCurrent), 2, 0);
    injGrid->addWidget(InjCurrent, 2, 1);
    injGrid->addWidget(InjPeak, 2, 2);
    injGrid->addWidget(BatchFireCrank, 3, 0, 1, 3);
    injGrid->setColumnStretch(2, 1);

    auto* ignition = new QGroupBox(QStringLiteral("Ignition Control "), this);
    auto* ignGrid = new QGridLayout(ignition);
    ignGrid->addWidget(IgnSummary, 0, 0, 1, 3);
    ignGrid->addWidget(IgnitionSummary2, 1, 0, 1, 3);
    auto* warning = new QHBoxLayout;
    // The warning is one sentence split over two labels; without spacing they read as one line,
    // and the refresh shows or hides both together.
    warning->setSpacing(0);
    warning->addWidget(IgnWarningText);
    warning->addWidget(IgnWarningText2);
    warning->addStretch();
    ignGrid->addLayout(warning, 2, 0, 1, 3);
    ignGrid->addWidget(
        new QLabel(QStringLiteral("For crank timing and timing lock, see corrections"), ignition),
        3, 0, 1, 3);
    ignGrid->addWidget(CaptionFor(*this, rows, &P::DwellTime), 4, 0);
    ignGrid->addWidget(DwellTime, 4, 1);
    ignGrid->addWidget(ConfIgnition, 4, 2, Qt::AlignRight);

    auto* cranking = new QGroupBox(QStringLiteral("Cranking RPM "), this);
    auto* crankForm = new QFormLayout(cranking);
    AddFormRow(crankForm, *this, rows, &P::CrankLower);
    AddFormRow(crankForm, *this, rows, &P::CrankUpper);
    crankForm->addRow(CrankReversedWarning);

    auto* lock = new QGroupBox(QStringLiteral("Timing Lock"), this);
    auto* lockForm = new QFormLayout(lock);
    lockForm->addRow(TimingLockControl);
    AddFormRow(lockForm, *this, rows, &P::TrigCheckAngleControlEdit);

    auto* grid = new QGridLayout(this);
    grid->addWidget(triggering, 0, 0, 1, 2);
    grid->addWidget(injector, 1, 0, 2, 1);
    grid->addWidget(ignition, 1, 1);
    auto* right = new QHBoxLayout;
    right->addWidget(cranking);
    right->addWidget(lock);
    grid->addLayout(right, 2, 1);
    // Row 3 and column 2 hold nothing, so they take up the spare space and the groups stay
    // together at the top left.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);

    QWidget* const order[] = {
        ConfTrigger, TrigWizard,     InjSequential,     InjCurrent,
        InjPeak,     BatchFireCrank, DwellTime,         ConfIgnition,
        CrankLower,  CrankUpper,     TimingLockControl, TrigCheckAngleControlEdit,
    };
    // Each call puts the second control right after the first, so the pairs must be linked from
    // front to back.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QString BasicSetupPage::DescribeTrigger(int index) const
{
    return trigger::DescribeTrigger(bound_.Mirror(), index);
}

void BasicSetupPage::DrawInjectorSequence(int pattern)
{
    // The scope operator is needed: inside the class the plain name means this member, which hides
    // the free function. The cylinder count is read from the image at each call.
    injectorTexts_ =
        ::DrawInjectorSequence(pattern, bound_.Mirror().Byte(kCylinders), injectorImage_);
    InjectorSequenceMap->update();
}

void BasicSetupPage::RefreshBasicSetupPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    EcuMirror& m = bound_.Mirror();
    const std::span<const Binding<BasicSetupPage>> rows = kRows;

    // The texts are rebuilt on every call, whatever the state of their bytes, so they also follow
    // values that changed without arriving Fresh.
    TrigSummary1->setText(DescribeTrigger(0));
    TrigSummary2->setText(DescribeTrigger(1));
    TrigSummary3->setText(DescribeTrigger(2));
    TriggerAnglesText->setText(TriggerAngleLine(m));
    TrigSummary->setText(TriggerSummaryLine(m));

    // While the sequence byte is still Fresh: the row below marks it Clean.
    if (m.State(kInjSequence) == Fresh)
        DrawInjectorSequence(m.Byte(kInjSequence));
    ShowBindings<BasicSetupPage>(*this, bound_, rows.first(kInjectorRows));

    IgnSummary->setText(IgnitionPatternText(m.Byte(kIgnPattern)));
    IgnitionSummary2->setText(IgnitionOutput3Text(m.Byte(kIgnOutput3)));
    // Any value but 0 in the sense byte counts as inverted.
    const bool inverted = m.Byte(kIgnSense) != 0;
    IgnWarningText->setVisible(inverted);
    IgnWarningText2->setVisible(inverted);

    ShowBindings<BasicSetupPage>(*this, bound_, rows.subspan(kInjectorRows, kIgnitionAndCrankRows));
    // Equal speeds give no warning: 400 against a minimum run speed of 500 shows it, 500 against
    // 500 does not.
    CrankReversedWarning->setVisible(m.Word(kMaxCrankRpm) < m.Word(kMinRunRpm));

    // Comes last, when every text that reads these bytes has been made.
    ConsumeSummaryBytes();
}

void BasicSetupPage::ConsumeSummaryBytes()
{
    EcuMirror& m = bound_.Mirror();
    for (const ShownRange& r : kSummaryBytes) m.Shown(r.first, r.count);
}

// One byte serves two controls: kTimingLockOff means the box is clear, and any other value is the
// lock angle itself.
void BasicSetupPage::RefreshTimingLock()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    EcuMirror& m = bound_.Mirror();
    // With nothing new from the ECU, both controls stay as the user left them.
    if (m.State(kTimingLock) != Fresh)
        return;
    // The check box's click handler fires here and writes; the byte is still
    // Fresh, so its write is refused and the ECU's value is not echoed.
    if (m.Byte(kTimingLock) == kTimingLockOff) {
        TimingLockControl->setChecked(false);
        TrigCheckAngleControlEdit->setEnabled(false);
    } else {
        TimingLockControl->setChecked(true);
        TrigCheckAngleControlEdit->setEnabled(true);
        bound_.ShowSpinSigned(kTimingLock, TrigCheckAngleControlEdit, false);
    }
    // Must follow setChecked(): once the byte is no longer Fresh, the handler's write would be
    // accepted, and the angle still standing in the editor would replace the ECU's.
    m.Shown(kTimingLock);
}

// Ticking stores the angle now in the editor; clearing stores the off value but leaves the
// editor's number alone, so ticking again brings the same angle back.
void BasicSetupPage::TimingLockControlClick(bool checked)
{
    TrigCheckAngleControlEdit->setEnabled(checked);
    if (checked)
        bound_.PutSpin(kTimingLock, TrigCheckAngleControlEdit, false);
    else
        bound_.PutValue(kTimingLock, kTimingLockOff, false);
}

// The row has stored the new item; the diagram follows the image.
void BasicSetupPage::InjSequentialChange()
{
    // Read from the image and not from the list, so a refused edit leaves the stored pattern in
    // the diagram.
    DrawInjectorSequence(bound_.Mirror().Byte(kInjSequence));
}

void BasicSetupPage::ConfTriggerClick()
{
    // The dialog is reused, so without this it would open with the values of its last use. exec()
    // then blocks until it is closed.
    TrigForm->LoadFromImage();
    TrigForm->exec();
}

void BasicSetupPage::TrigWizardClick()
{
    // The wizard starts from a clean set of choices each time, not from those of an earlier run.
    TrigSetup->ResetChoices();
    TrigSetup->exec();
}

void BasicSetupPage::ConfIgnitionClick()
{
    IgnConf->LoadFromImage();
    IgnConf->exec();
}
