/*
 * Builds the tuner window and runs it from a 100 ms tick that compares the live readings with the
 * target boxes and raises or lowers TunerState to match. The target boxes decide the current site:
 * a change to them goes through SnapTunerTargets, which derives rpmSite_, loadSite_ and loadScale_
 * for the accepting, copying and drawing code. Within a tick speed is judged first, then load,
 * then the AFR, because each test builds on the state the previous one left. AcceptClick, run by
 * the button or by the tick, marks the site and moves the boxes on, and their change signals snap
 * the targets again.
 */
#include "maps/FastTuneUnit.h"

#include "maps/ImageView.h"
#include "maps/TargetAfr.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTunerRpmStep = 500;  // the tuner's RPM sites, whatever the maps' step
constexpr int kTickMs = 100;
// A chart gains one pixel column per tick with the ECU answering, so 281 columns hold about 28 s
// of readings.
constexpr QSize kChartSize(281, 145);
// Room for 32 RPM columns and 16 load rows of 5 x 5 pixels, the cell size DrawAcceptedMap paints
// with.
constexpr QSize kTunedMapSize(160, 80);

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kSilver(192, 192, 192);

// The range is set before the value because a new QSpinBox stops at 99, which would cut a start
// value such as 1500. The start value is also in place before the caller connects valueChanged, so
// building the window triggers no snapping.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int step, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setValue(value);
    spin->setKeyboardTracking(false);  // a typed target counts once committed
    return spin;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool checked)
{
    auto* check = new QCheckBox(QString::fromUtf8(caption), parent);
    check->setObjectName(name);
    check->setChecked(checked);
    return check;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

// Draws a right-pointing arrow for one row of the state list. It starts explicitly hidden, so
// showing the window does not reveal it; ShowArrow turns on the one that matches TunerState.
QLabel* Arrow(QWidget* parent, const char* name)
{
    QPixmap picture(18, 14);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        const QPoint head[] = {{0, 4}, {10, 4}, {10, 0}, {17, 7}, {10, 14}, {10, 10}, {0, 10}};
        painter.drawPolygon(head, 7);
    }
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    label->hide();
    return label;
}

// Formats a value held in tenths without floating point: 147 gives 147 / 10 = 14 and 147 % 10 = 7,
// so "14.7".
QString Tenths(int v) { return QString::number(v / 10) + '.' + QString::number(v % 10); }

}  // namespace

// Qt::Window keeps this a separate window even when it has a parent. BuildLayout and FormCreate
// use the widgets BuildControls makes, so the order of the three calls matters.
TFastTuneForm::TFastTuneForm(EcuMirror& mirror, QWidget* parent, std::function<void()> redrawMaps)
    : QWidget(parent, Qt::Window), mirror_(mirror), redrawMaps_(std::move(redrawMaps))
{
    setObjectName(QStringLiteral("FastTuneForm"));
    setWindowTitle(QStringLiteral("Fast Tuner"));
    BuildControls();
    BuildLayout();
    FormCreate();
}

void TFastTuneForm::BuildControls()
{
    QFont large = font();
    large.setPointSize(20);
    large.setBold(true);
    for (auto [member, name] : {std::pair{&RPMText, "RPMText"}, std::pair{&LoadText, "LoadText"},
                                std::pair{&AFRText, "AFRText"}}) {
        auto* label = new QLabel(QStringLiteral("-"), this);
        label->setObjectName(name);
        label->setFont(large);
        label->setAlignment(Qt::AlignCenter);
        // Reserves room for five digits in the large font, so the columns do not shift as a
        // reading changes length.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00000"))
                               + 12);
        // SetLamp colours the label through its palette's Window colour, which a QLabel paints
        // only with this switched on.
        label->setAutoFillBackground(true);
        *member = label;
    }
    AFRTargetText = new QLabel(this);
    AFRTargetText->setObjectName(QStringLiteral("AFRTargetText"));
    AFRTargetText->setFont(large);
    AFRTargetText->setAlignment(Qt::AlignCenter);

    RPMTargetEdit = Spin(this, "RPMTargetEdit", 0, 15500, kTunerRpmStep, 1500);
    // The range and step here are provisional: SnapTunerTargets sets the maximum and the step
    // again from the load scale.
    LoadTargetEdit = Spin(this, "LoadTargetEdit", 0, 400, 100 / 15, 33);
    RPMTargetEdit->setFont(large);
    LoadTargetEdit->setFont(large);
    connect(RPMTargetEdit, &QSpinBox::valueChanged, this, &TFastTuneForm::RPMTargetEditChange);
    connect(LoadTargetEdit, &QSpinBox::valueChanged, this, &TFastTuneForm::LoadTargetEditChange);

    RPMLog = new ImageView(kChartSize, this);
    RPMLog->setObjectName(QStringLiteral("RPMLog"));
    LoadLog = new ImageView(kChartSize, this);
    LoadLog->setObjectName(QStringLiteral("LoadLog"));
    AFRLog = new ImageView(kChartSize, this);
    AFRLog->setObjectName(QStringLiteral("AFRLog"));

    RPMTolerance = Spin(this, "RPMTolerance", 0, 250, 10, 100);
    LoadTolerance = Spin(this, "LoadTolerance", 0, 15, 1, 2);
    FirstLoadPoint = Spin(this, "FirstLoadPoint", 0, 400, 1, 33);
    AFRTolerance = Spin(this, "AFRTolerance", 0, 100, 1, 2);
    Oscillations = Check(this, "Oscillations", "Oscillations", true);
    CountRequired = Spin(this, "CountRequired", 1, 100, 1, 5);
    OscCounts = new QLabel(this);
    OscCounts->setObjectName(QStringLiteral("OscCounts"));
    // Kept for the layout the tuners know; nothing is output on it.
    OutputOnParallelPort = Check(this, "OutputOnParallelPort", "Parallel Port", false);
    OutputOnParallelPort->setEnabled(false);
    OutputOnParallelPort->setToolTip(QStringLiteral(
        "Greyed out: this version sends nothing to a parallel port (an output for an external "
        "display of the tuner's state); the box stays where tuners know it"));

    Instruction = new QLabel(this);
    Instruction->setObjectName(QStringLiteral("Instruction"));
    QFont bold = font();
    bold.setBold(true);
    Instruction->setFont(bold);
    Instruction->setWordWrap(true);
    LoadCaption = new QLabel(QStringLiteral("Load"), this);
    LoadCaption->setObjectName(QStringLiteral("LoadCaption"));

    RPMTargetEdit->setToolTip(
        QStringLiteral("The engine speed to hold: a site of the map, in steps of %1 RPM")
            .arg(kTunerRpmStep));
    LoadTargetEdit->setToolTip(QStringLiteral(
        "The load to hold: a site of the map (kPa of manifold pressure, or % throttle when the "
        "map has no pressure scale)"));
    RPMText->setToolTip(QStringLiteral("The engine speed now: blue within the RPM tolerance"));
    LoadText->setToolTip(QStringLiteral("The load now: blue within the load tolerance"));
    AFRText->setToolTip(QStringLiteral("The AFR now: blue once it has settled"));
    AFRTargetText->setToolTip(QStringLiteral("The Target AFR page's set point for the site"));
    RPMTolerance->setToolTip(QStringLiteral("How far from the target speed counts as there, RPM"));
    LoadTolerance->setToolTip(
        QStringLiteral("How far from the target load counts as there, in the load's unit"));
    FirstLoadPoint->setToolTip(
        QStringLiteral("The load a new run of sites starts from, in the load's unit"));
    AFRTolerance->setToolTip(QStringLiteral(
        "Without Oscillations: how far from the target AFR counts as settled, in tenths"));
    Oscillations->setToolTip(QStringLiteral(
        "Settled after the AFR crossed its target Counts times (a closed-loop swing), rather "
        "than staying within the AFR tolerance"));
    CountRequired->setToolTip(QStringLiteral("How many crossings or steady reads settle the AFR"));

    ArrowIdle = Arrow(this, "ArrowIdle");
    ArrowRPM = Arrow(this, "ArrowRPM");
    ArrowLoad = Arrow(this, "ArrowLoad");
    ArrowAFR = Arrow(this, "ArrowAFR");
    ArrowDone = Arrow(this, "ArrowDone");

    TunedMap = new ImageView(kTunedMapSize, this);
    TunedMap->setObjectName(QStringLiteral("TunedMap"));
    AutoAccept = Check(this, "AutoAccept", "Auto Accept", false);
    Accept = Button(this, "Accept", "Accept");
    CopyHigher = Check(this, "CopyHigher", "Copy to higher RPM", false);
    OnlyUntuned = Check(this, "OnlyUntuned", "Overwrite only untuned", true);
    Button3 = Button(this, "Button3", "Start");
    Button4 = Button(this, "Button4", "STOP");
    QPalette stop = Button4->palette();
    stop.setColor(QPalette::ButtonText, kRed);
    Button4->setPalette(stop);
    Button2 = Button(this, "Button2", "Reset");
    connect(Accept, &QPushButton::clicked, this, &TFastTuneForm::AcceptClick);
    connect(Button3, &QPushButton::clicked, this, &TFastTuneForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFastTuneForm::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TFastTuneForm::Button2Click);

    FastTuneTimer = new QTimer(this);
    FastTuneTimer->setObjectName(QStringLiteral("FastTuneTimer"));
    FastTuneTimer->setInterval(kTickMs);
    connect(FastTuneTimer, &QTimer::timeout, this, &TFastTuneForm::FastTuneTimerTimer);
    // The timer starts during construction, but its first timeout needs the event loop, so
    // FormCreate has already snapped the targets by then.
    FastTuneTimer->start();
}

void TFastTuneForm::BuildLayout()
{
    auto* readings = new QGridLayout;
    readings->addWidget(new QLabel(QStringLiteral("Measured"), this), 0, 1, Qt::AlignCenter);
    readings->addWidget(new QLabel(QStringLiteral("Target"), this), 0, 2, Qt::AlignCenter);
    readings->addWidget(new QLabel(QStringLiteral("Off target (newest right)"), this), 0, 3,
                        Qt::AlignCenter);
    // Each row holds its caption, the measured label and the target widget; row 0 of the grid is
    // taken by the headings, hence i + 1 below.
    const std::array<std::pair<QLabel*, std::pair<QLabel*, QWidget*>>, 3> rows{{
        {new QLabel(QStringLiteral("RPM"), this), {RPMText, RPMTargetEdit}},
        {LoadCaption, {LoadText, LoadTargetEdit}},
        {new QLabel(QStringLiteral("AFR"), this), {AFRText, AFRTargetText}},
    }};
    const std::array<ImageView*, 3> charts{RPMLog, LoadLog, AFRLog};
    // The charts' scales: the middle line is the target, grey lines a step
    // apart (StripChart's grid steps in FastTuneTimerTimer).
    const std::array<QString, 3> scales{QStringLiteral("100 RPM a line"),
                                        QStringLiteral("5 kPa (or % TPS) a line"),
                                        QStringLiteral("1.0 AFR a line")};
    for (int i = 0; i < 3; ++i) {
        readings->addWidget(rows[i].first, i + 1, 0);
        readings->addWidget(rows[i].second.first, i + 1, 1);
        readings->addWidget(rows[i].second.second, i + 1, 2);
        auto* chart = new QVBoxLayout;
        chart->setSpacing(0);
        chart->addWidget(charts[i]);
        auto* scale = new QLabel(QStringLiteral("centre = target, ") + scales[i], this);
        QFont small = scale->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        scale->setFont(small);
        chart->addWidget(scale);
        charts[i]->setToolTip(QStringLiteral("The last %1 s of the reading less its target: "
                                             "the centre line is the target, %2")
                                  .arg(kChartSize.width() * kTickMs / 1000)
                                  .arg(scales[i]));
        readings->addLayout(chart, i + 1, 3);
    }

    auto* states = new QGroupBox(this);
    auto* stateGrid = new QGridLayout(states);
    // Listed in the order of TunerState 0 to 4, the same order as the array in ShowArrow.
    const std::array<std::pair<QLabel*, const char*>, 5> arrows{{{ArrowIdle, "Idle"},
                                                                 {ArrowRPM, "RPM"},
                                                                 {ArrowLoad, "Load"},
                                                                 {ArrowAFR, "AFR"},
                                                                 {ArrowDone, "Tuned for AFR"}}};
    for (int i = 0; i < 5; ++i) {
        // The arrow's cell keeps its width while the arrow is hidden.
        stateGrid->setColumnMinimumWidth(0, arrows[i].first->width());
        stateGrid->addWidget(arrows[i].first, i, 0);
        stateGrid->addWidget(new QLabel(QString::fromLatin1(arrows[i].second), states), i, 1);
    }

    auto* tolerances = new QGroupBox(this);
    auto* form = new QFormLayout(tolerances);
    form->addRow(QStringLiteral("RPM Tolerance"), RPMTolerance);
    form->addRow(QStringLiteral("Load Tolerance"), LoadTolerance);
    form->addRow(QStringLiteral("Starting Load"), FirstLoadPoint);
    form->addRow(QStringLiteral("AFR Tolerance"), AFRTolerance);
    auto* counts = new QHBoxLayout;
    counts->addWidget(Oscillations);
    counts->addWidget(new QLabel(QStringLiteral("Counts:"), tolerances));
    counts->addWidget(CountRequired);
    counts->addWidget(OscCounts);
    form->addRow(counts);
    form->addRow(OutputOnParallelPort);

    auto* accepting = new QVBoxLayout;
    accepting->addWidget(TunedMap);
    accepting->addWidget(AutoAccept);
    accepting->addWidget(Accept);
    accepting->addWidget(CopyHigher);
    accepting->addWidget(OnlyUntuned);
    accepting->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addWidget(Button2);
    buttons->addStretch();

    auto* lower = new QHBoxLayout;
    lower->addWidget(states);
    lower->addWidget(tolerances);
    lower->addLayout(accepting);
    lower->addStretch();

    // On a small screen the readings and plots scroll; the buttons stay in
    // sight below them.
    auto* content = new QWidget;
    // Most widgets were created as children of the form. Adding their layouts here moves them
    // under content, which is what makes them scroll; content itself is owned by the scroll area
    // after setWidget.
    auto* scrolled = new QVBoxLayout(content);
    scrolled->setContentsMargins(0, 0, 0, 0);
    scrolled->addWidget(Instruction);
    scrolled->addLayout(readings);
    scrolled->addLayout(lower);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    auto* page = new QVBoxLayout(this);
    // The stretch of 1 gives spare height to the scroll area, so the button row keeps its natural
    // height.
    page->addWidget(area, 1);
    page->addLayout(buttons);
    // Sizes the window from the size hints of its contents plus margins, so that it can open
    // without needing to scroll.
    const int spare = 2 * page->contentsMargins().top() + page->spacing();
    resize(content->sizeHint().width() + spare,
           content->sizeHint().height() + buttons->sizeHint().height() + 2 * spare);
}

// Sets the state the first tick relies on. Snapping has to come before drawing, because the
// drawing highlights rpmSite_ and loadSite_.
void TFastTuneForm::FormCreate()
{
    AcceptedMarks.fill(0);
    TunerState = 0;
    SnapTunerTargets();
    DrawAcceptedMap();
}

// Serves both target boxes. SnapTunerTargets writes to the boxes itself, and their signals arrive
// back here; snapping_ stops them from starting a second snap in the middle of the first.
void TFastTuneForm::RPMTargetEditChange()
{
    if (snapping_)
        return;
    SnapTunerTargets();
    DrawAcceptedMap();
}

void TFastTuneForm::LoadTargetEditChange() { RPMTargetEditChange(); }

// Only arms the sequence. The next tick can climb from 1 straight to 3 if speed and load are
// already within tolerance.
void TFastTuneForm::Button3Click() { TunerState = 1; }

// State 0 holds until Start is pressed, since each rise in the tick starts from 1, 2 or 3. The
// readings, lamps and charts carry on.
void TFastTuneForm::Button4Click() { TunerState = 0; }

// Clears the accepted marks and nothing else: the fuel values, the target site and TunerState stay
// as they are.
void TFastTuneForm::Button2Click()
{
    AcceptedMarks.fill(0);
    DrawAcceptedMap();
}

// Rounds both boxes to the nearest site and writes the rounded values back. Call it whenever the
// maximum MAP may have changed, since the load site and the unit both depend on it.
void TFastTuneForm::SnapTunerTargets()
{
    snapping_ = true;
    // Adding 250, half of kTunerRpmStep, rounds to the nearest site: 1740 gives 1990 / 500 = 3,
    // shown as 1500, while 1750 gives 4, shown as 2000. The clamp keeps the site a valid index for
    // AcceptedMarks.
    rpmSite_ = std::clamp((RPMTargetEdit->value() + 250) / kTunerRpmStep, 0, kRpmSites - 1);
    RPMTargetEdit->setValue(rpmSite_ * kTunerRpmStep);

    const int maxMap = mirror_.Word(kMaxMapOffset);
    snappedMaxMap_ = maxMap;
    mapMode_ = maxMap != 0;
    // A maximum MAP of 0 means the load is throttle percent. Using 100 in its place also keeps the
    // divisions by loadScale_ away from zero.
    loadScale_ = mapMode_ ? maxMap : 100;
    // A sensor scale above 400 kPa keeps its top sites reachable.
    LoadTargetEdit->setMaximum(std::max(400, loadScale_));
    // Roughly one site per click; the snap absorbs the remainder. At scale 100 the step is 6, so
    // 33 goes to 39, which rounds to site 6 and is shown as 40. The minimum of 1 keeps the arrows
    // working on a very small scale.
    LoadTargetEdit->setSingleStep(std::max(1, loadScale_ / 15));
    // Sites lie scale / 15 apart, and counting in half sites rounds to the nearest in integers.
    // With 33 at scale 100: 990 / 100 = 9, plus 1 is 10, halved is site 5, written back as 500 /
    // 15 = 33. With a maximum MAP of 250 the same 33 is site 2.
    loadSite_ = std::clamp((LoadTargetEdit->value() * 30 / loadScale_ + 1) / 2, 0, kLoadSites - 1);
    LoadTargetEdit->setValue(loadScale_ * loadSite_ / 15);
    const QString unit = mapMode_ ? QStringLiteral("kPa") : QStringLiteral("% TPS");
    LoadTargetEdit->setSuffix(u' ' + unit);
    LoadCaption->setText(QStringLiteral("Load (%1)").arg(unit));
    Instruction->setText(InstructionText());
    snapping_ = false;
}

// Builds the line from the state and the boxes without changing either. A silent ECU takes
// precedence over the state, and the default branch is state 4.
QString TFastTuneForm::InstructionText() const
{
    const QString site = QStringLiteral("%1 RPM at %2 %3")
                             .arg(RPMTargetEdit->value())
                             .arg(LoadTargetEdit->value())
                             .arg(mapMode_ ? QStringLiteral("kPa") : QStringLiteral("% TPS"));
    if (!mirror_.Has(EcuResponding))
        return QStringLiteral("Waiting for the ECU to answer; then hold ") + site;
    switch (TunerState) {
    case 0:
        return QStringLiteral("Press Start, then hold ") + site;
    case 1:
        return QStringLiteral("Bring the engine to ") + site;
    case 2:
        return QStringLiteral("Hold %1 RPM and bring the load to %2 %3")
            .arg(RPMTargetEdit->value())
            .arg(LoadTargetEdit->value())
            .arg(mapMode_ ? QStringLiteral("kPa") : QStringLiteral("% TPS"));
    case 3:
        return QStringLiteral("Hold ") + site + QStringLiteral(" until the AFR settles");
    default:
        return QStringLiteral("Tuned for AFR at ") + site
               + (AutoAccept->isChecked() ? QStringLiteral(": accepting")
                                          : QStringLiteral(": press Accept to store the cell"));
    }
}

int TFastTuneForm::AfrTargetAt(int rpm, int load) const
{
    // The leading :: reaches the free function that this member's name hides. loadScale_ tells it
    // which unit the load is in.
    return ::AfrTargetAt(mirror_, rpm, load, loadScale_);
}

void TFastTuneForm::ShowArrow()
{
    QLabel* const arrows[] = {ArrowIdle, ArrowRPM, ArrowLoad, ArrowAFR, ArrowDone};
    // isVisibleTo(this) answers as if the form were shown, so the comparison also holds while the
    // window is hidden. An arrow is touched only when it has to change.
    for (int i = 0; i < 5; ++i)
        if (arrows[i]->isVisibleTo(this) != (i == TunerState))
            arrows[i]->setVisible(i == TunerState);
}

// A null colour restores the window's own palette. The palette is set only when the background
// differs, so a lamp that keeps its colour costs no update on each tick.
void TFastTuneForm::SetLamp(QLabel* label, const QColor* colour)
{
    QPalette pal = palette();
    if (colour) {
        pal.setColor(QPalette::Window, *colour);
        pal.setColor(QPalette::WindowText, Qt::white);
    }
    if (label->palette().color(QPalette::Window) != pal.color(QPalette::Window))
        label->setPalette(pal);
}

// Can raise the state by several steps in one tick but drops it at once to the first condition
// that fails: at state 4, losing speed gives 1, and the load and AFR tests then leave it there.
// Settle still runs in that tick and clears the count.
void TFastTuneForm::FastTuneTimerTimer()
{
    ShowArrow();
    // The load scale follows the maximum MAP once it has been read (or a
    // file loaded), not only when a target box changes.
    if (mirror_.Word(kMaxMapOffset) != snappedMaxMap_) {
        // The number in the load box is kept as far as possible and rounded to the nearest site of
        // the new scale, so the load site can change although nobody touched the box.
        SnapTunerTargets();
        DrawAcceptedMap();
    }

    const LiveBlock& live = mirror_.Live;
    const bool responding = mirror_.Has(EcuResponding);
    const int load = mapMode_ ? live.MapKpa : live.TpsPercent;
    if (responding) {
        RPMText->setText(QString::number(live.Rpm));
        LoadText->setText(QString::number(load));
        AFRText->setText(Tenths(live.AfrX10));
    } else {
        // Without an answer the old readings are replaced by dashes and the sequence goes idle. It
        // does not resume when the ECU returns; Start has to be pressed again.
        for (QLabel* label : {RPMText, LoadText, AFRText}) {
            label->setText(QStringLiteral("-"));
            SetLamp(label, nullptr);
        }
        TunerState = 0;
        AFRTargetText->clear();
    }

    if (responding) {
        // Looked up at the target site, not at the engine's present speed and load, and repeated
        // each tick so that a changed table or target takes effect.
        afrTarget_ = AfrTargetAt(RPMTargetEdit->value(), LoadTargetEdit->value());
        AFRTargetText->setText(Tenths(afrTarget_));

        const int dRpm = live.Rpm - RPMTargetEdit->value();
        StripChart(RPMLog, dRpm, 100, 5);
        // The comparison is strict: with a tolerance of 100, an error of 99 RPM passes and 100
        // does not, and a tolerance of 0 accepts nothing. The load test below works the same way.
        if (std::abs(dRpm) < RPMTolerance->value()) {
            SetLamp(RPMText, &kBlue);
            if (TunerState == 1)
                TunerState = 2;
        } else {
            if (TunerState > 1)
                TunerState = 1;
            SetLamp(RPMText, &kRed);
        }

        const int dLoad = load - LoadTargetEdit->value();
        StripChart(LoadLog, dLoad, 5, 0.25);
        if (std::abs(dLoad) < LoadTolerance->value()) {
            SetLamp(LoadText, &kBlue);
            if (TunerState == 2)
                TunerState = 3;
        } else {
            if (TunerState > 2)
                TunerState = 2;
            SetLamp(LoadText, &kRed);
        }

        const int dAfr = live.AfrX10 - afrTarget_;
        StripChart(AFRLog, dAfr, 10, 1);
        // Settle must run after the speed and load tests, as it reads the state they have just
        // set.
        if (Settle(dAfr)) {
            SetLamp(AFRText, &kBlue);
            if (TunerState == 3)
                TunerState = 4;
        } else {
            if (TunerState > 3)
                TunerState = 3;
            SetLamp(AFRText, &kRed);
        }
    }

    // Runs in the same tick in which the AFR settled. AcceptClick puts the state back to 3, so the
    // next site has to settle before another accept.
    if (TunerState == 4 && AutoAccept->isChecked())
        AcceptClick();
    // Recorded last, because Settle needs the state at the end of the tick before to notice that
    // state 3 was newly reached.
    previousState_ = TunerState;
    const QString instruction = InstructionText();
    if (Instruction->text() != instruction)
        Instruction->setText(instruction);
}

// Counts qualifying reads in crossingCount_ until CountRequired is reached. The result then stays
// true, whatever the AFR does, until the state falls below 3 or RestartSettling is called.
bool TFastTuneForm::Settle(int dAfr)
{
    if (TunerState < 3) {
        settled_ = false;
        OscCounts->clear();
        return false;
    }
    if (TunerState == 3 && previousState_ < 3) {
        // The site was just reached (also when speed and load came within
        // tolerance in one tick): counting starts over.
        RestartSettling();
        return false;
    }
    const int required = CountRequired->value();
    // With Oscillations, an even count waits for a read below the target and an odd count for one
    // above, so five counts need below, above, below, above, below; a read exactly on target
    // counts for neither. Without it, each read inside the tolerance counts, consecutive or not: a
    // tolerance of 2 takes errors of -1, 0 and 1 tenths.
    const bool event = Oscillations->isChecked() ? (dAfr < 0 && crossingCount_ % 2 == 0)
                                                       || (dAfr > 0 && crossingCount_ % 2 == 1)
                                                 : std::abs(dAfr) < AFRTolerance->value();
    if (event && crossingCount_ < required) {
        ++crossingCount_;
        OscCounts->setText(QString::number(crossingCount_));
    }
    // Lowering CountRequired during the count can settle the site at once; the count is then cut
    // to the new requirement.
    if (crossingCount_ >= required) {
        crossingCount_ = required;
        settled_ = true;
    }
    return settled_;
}

void TFastTuneForm::RestartSettling()
{
    settled_ = false;
    crossingCount_ = 0;
    OscCounts->setText(QStringLiteral("0"));
}

// Marks the current site, optionally copies its fuel value, then moves the target. The state is
// not tested, so the button accepts a site in any state. The accepted cell's own fuel word is not
// written here; only the copies are.
void TFastTuneForm::AcceptClick()
{
    // One row of load sites per RPM site: RPM site 3 and load site 5 give 3 x 16 + 5 = 53.
    AcceptedMarks[rpmSite_ * kLoadSites + loadSite_] = 1;

    if (CopyHigher->isChecked()) {
        const int from = MapCellOffset(Fuel1, rpmSite_, loadSite_);
        const std::uint16_t value = mirror_.Word(from);
        // Copies along the same load site to each higher RPM site; from the last RPM site there is
        // nothing to copy. The copies are not marked as accepted, so a later copy may overwrite
        // them even with OnlyUntuned checked.
        for (int i = rpmSite_ + 1; i < kRpmSites; ++i) {
            if (OnlyUntuned->isChecked() && AcceptedMarks[i * kLoadSites + loadSite_])
                continue;
            const int to = MapCellOffset(Fuel1, i, loadSite_);
            mirror_.StoreWord(to, value, {EditKind::MapCell, MapName(Fuel1)});
        }
    }
    // The callback is optional, and calling an empty std::function would throw.
    if (redrawMaps_)
        redrawMaps_();

    // Move on: up the load row, then to the next RPM site at the starting load.
    if (loadSite_ < kLoadSites - 1) {
        ++loadSite_;
        // The change signal snaps the targets and works out the site again from this value: at
        // scale 100, site 6 becomes 40, which rounds back to 6.
        LoadTargetEdit->setValue(loadScale_ * loadSite_ / 15);
    } else {
        // At the last RPM site the speed stays put and only the load returns to the starting
        // point.
        const int next = std::min(rpmSite_ + 1, kRpmSites - 1);
        const int start =
            std::clamp((FirstLoadPoint->value() * 30 / loadScale_ + 1) / 2, 0, kLoadSites - 1);
        // rpmSite_ and loadSite_ are not assigned in this branch; the change signals of the two
        // boxes update them through SnapTunerTargets.
        RPMTargetEdit->setValue(next * kTunerRpmStep);
        LoadTargetEdit->setValue(loadScale_ * start / 15);
    }
    // The new site must settle on its own: what was counted belonged to the
    // site just accepted.
    if (TunerState == 4)
        TunerState = 3;
    // Needed explicitly: after an accept from state 4 the previous state is not below 3, so Settle
    // would not start over by itself and would carry the old count to the new site.
    RestartSettling();
    // Draws the new mark even when the target could not move and no change signal came.
    DrawAcceptedMap();
}

void TFastTuneForm::DrawAcceptedMap()
{
    if (!TunedMap)
        return;
    QImage& image = TunedMap->Image();
    QPainter painter(&image);
    // RPM runs to the right and load upwards: RPM site 3 at load site 5 is painted at x = 15, y =
    // 50. Bright colours mean accepted, dark ones not yet, and the current row, column and cell
    // have their own hues.
    for (int r = 0; r < kRpmSites; ++r) {
        for (int l = 0; l < kLoadSites; ++l) {
            const bool done = AcceptedMarks[r * kLoadSites + l] != 0;
            QColor colour;
            if (r == rpmSite_ && l == loadSite_)
                colour = done ? QColor(255, 0, 255) : QColor(128, 0, 128);  // fuchsia / purple
            else if (r == rpmSite_)
                colour = done ? QColor(255, 0, 0) : QColor(128, 0, 0);  // red / maroon
            else if (l == loadSite_)
                colour = done ? QColor(0, 255, 0) : QColor(0, 128, 0);  // lime / green
            else
                colour = done ? QColor(255, 255, 0) : QColor(128, 128, 0);  // yellow / olive
            painter.fillRect(r * 5, 75 - l * 5, 5, 5, colour);
        }
    }
    // Painting ends before the view is told that its image changed.
    painter.end();
    TunedMap->Changed();
}

void TFastTuneForm::StripChart(ImageView* view, double value, double gridStep, double unitsPerPixel)
{
    QImage& image = view->Image();
    const int w = image.width();
    const int h = image.height();
    // The rows are handled as 32-bit QRgb pixels below, so an image of another depth is left
    // untouched.
    if (w < 1 || h < 1 || image.depth() != 32)
        return;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // memmove, because source and destination overlap by all but one pixel. The freed last
        // column is then set to white.
        std::memmove(line, line + 1, sizeof(QRgb) * (w - 1));
        line[w - 1] = qRgb(255, 255, 255);
    }
    const auto plot = [&](double units, QRgb colour) {
        // Rows count downwards, so a positive error is drawn above the centre. On a chart 145
        // high, zero falls on row 72 + 1 = 73, and an error of 100 RPM at 5 RPM a pixel on row 53.
        // Values beyond the chart are dropped, not drawn at its edge.
        const int y = h / 2 - RoundHalfEven(units / unitsPerPixel) + 1;
        if (y >= 0 && y < h)
            image.setPixel(w - 1, y, colour);
    };
    // One pixel per grid line in each new column joins up into horizontal lines as the chart
    // scrolls. Lines outside the image are discarded by plot, and the value is drawn last so that
    // it covers the grid.
    for (int i = -50; i <= 50; ++i) plot(gridStep * i, kSilver.rgb());
    plot(value, qRgb(0, 0, 0));
    view->Changed();
}
