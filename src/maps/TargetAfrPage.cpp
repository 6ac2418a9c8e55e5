#include "maps/TargetAfrPage.h"

#include "maps/ImageView.h"
#include "maps/MapModel.h"
#include "mirror/BoundControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kLowestStep = 100;  // the arrows keep a set point within 10.0..20.0
constexpr int kHighestStep = 200;
constexpr int kLeft = 40;  // the graph's axes start 40 pixels in and 12 down
constexpr int kTop = 12;

// Curve colours of the four RPM columns: black, navy, teal, purple.
const QColor kCurveColours[kAfrColumns] = {QColor(0, 0, 0), QColor(0, 0, 128), QColor(0, 128, 128),
                                           QColor(128, 0, 128)};
const char* const kRpmCaptions[kAfrColumns] = {"1000 RPM", "3000 RPM", "5000 RPM", "7000 RPM"};
const QColor kOpenLoopGrey(192, 192, 192);

QLabel* ColouredLabel(QWidget* parent, const QString& text, QColor colour)
{
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

}  // namespace

TargetAfrPage::TargetAfrPage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName(QStringLiteral("AFRSetpointSheet"));
    for (int k = 0; k < kAfrCells; ++k) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("AFR%1Edit").arg(k));
        // Two digits, a point and a digit; blanks show as spaces ("  . ").
        edit->setInputMask(QStringLiteral("00.0; "));
        edit->setMaxLength(4);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + 16);
        edit->setAlignment(Qt::AlignCenter);
        // The page sees each key before the edit does. At a press the edit still holds its old
        // text, and by the release it holds what was typed; eventFilter relies on this.
        edit->installEventFilter(this);
        // A typed value is stored key by key; only once the edit is left does
        // it show the set point as stored (25.5 for anything above).
        connect(edit, &QLineEdit::editingFinished, this, [this, k] {
            const int v = ParseAfrText(AFREdit[k]->displayText());
            if (v >= 0 && AfrText(v) != AFREdit[k]->displayText())
                AFREdit[k]->setText(AfrText(v));
        });
        // The editingFinished handler looks the edit up through this array, so the slot has to be
        // filled before the user can leave the edit.
        AFREdit[k] = edit;
    }
    for (int row = 0; row < kAfrRows; ++row) {
        LoadRowLabel[row] = new QLabel(this);
        LoadRowLabel[row]->setObjectName(QStringLiteral("Load%1Text").arg(row));
        // The padded numbers line up only in a fixed-pitch font.
        LoadRowLabel[row]->setFont(QFont(QStringLiteral("monospace")));
    }
    OpenLoopNote = new QLabel(this);
    OpenLoopNote->setObjectName(QStringLiteral("OpenLoopNote"));
    AFRImage = new ImageView(this);
    AFRImage->setObjectName(QStringLiteral("AFRImage"));
    AFRImage->setMinimumSize(360, 220);
    AFRImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The callback ends in DrawAfrGraph, which uses LoadText and the four warning labels. They are
    // created below, so it must not run before the constructor is through.
    AFRImage->SetResized([this] { AFRSetpointSheetResize(); });
    LoadText = new QLabel(this);
    LoadText->setObjectName(QStringLiteral("LoadText"));
    LoadText->setAlignment(Qt::AlignCenter);
    // Pointers to the members let one loop create the labels in column order; column 2 becomes
    // Warning5000RPM, from 2 x 2 + 1 = 5.
    QLabel** warnings[kAfrColumns] = {&Warning1000RPM, &Warning3000RPM, &Warning5000RPM,
                                      &Warning7000RPM};
    for (int c = 0; c < kAfrColumns; ++c) {
        *warnings[c] = ColouredLabel(this, QString(), Qt::red);
        (*warnings[c])
            ->setObjectName(QStringLiteral("Warning") + QString::number(2 * c + 1)
                            + QStringLiteral("000RPM"));
    }
    // Comes last because the layout places widgets that must already exist.
    BuildLayout();
}

void TargetAfrPage::BuildLayout()
{
    auto* table = new QGridLayout;
    for (int c = 0; c < kAfrColumns; ++c)
        table->addWidget(new QLabel(QString::fromLatin1(kRpmCaptions[c]), this), 0, c + 1,
                         Qt::AlignCenter);
    // Grid row 0 holds the RPM captions and grid column 0 the load labels, so cell 11 (row 2,
    // column 3) sits at grid row 3, column 4.
    for (int row = 0; row < kAfrRows; ++row) {
        table->addWidget(LoadRowLabel[row], row + 1, 0);
        for (int c = 0; c < kAfrColumns; ++c)
            table->addWidget(AFREdit[row * kAfrColumns + c], row + 1, c + 1, Qt::AlignCenter);
    }

    auto* notes = new QVBoxLayout;
    notes->addWidget(OpenLoopNote);
    for (QLabel* w : {Warning1000RPM, Warning3000RPM, Warning5000RPM, Warning7000RPM})
        notes->addWidget(w);
    notes->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(table);
    top->addSpacing(24);
    top->addLayout(notes, 1);

    auto* axisCaption = new QVBoxLayout;
    axisCaption->addStretch();
    axisCaption->addWidget(new QLabel(QStringLiteral("AFR"), this));
    axisCaption->addWidget(new QLabel(QStringLiteral("Setpoint"), this));
    axisCaption->addStretch();
    auto* legend = new QVBoxLayout;
    for (int c = 0; c < kAfrColumns; ++c)
        legend->addWidget(
            ColouredLabel(this, QString::fromLatin1(kRpmCaptions[c]), kCurveColours[c]));
    legend->addStretch();
    auto* graph = new QHBoxLayout;
    graph->addLayout(axisCaption);
    graph->addWidget(AFRImage, 1);
    graph->addLayout(legend);

    // This outermost layout is installed on the page; the nested ones get their owner through
    // addLayout. The stretch of 1 gives the graph the spare height, and with it the resizes that
    // redraw it.
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(graph, 1);
    page->addWidget(LoadText);

    // Tab follows the cell numbers: along a load row, then on to the next row.
    for (int k = 1; k < kAfrCells; ++k) setTabOrder(AFREdit[k - 1], AFREdit[k]);
}

bool TargetAfrPage::eventFilter(QObject* watched, QEvent* event)
{
    // The edit's place in the array is its cell number, which also gives the image offset: the
    // edit at index 5 writes to 3456 + 5 = 3461. Objects not in the array, and other kinds of
    // event, go to the base class.
    const auto found = std::find(AFREdit.begin(), AFREdit.end(), watched);
    if (found == AFREdit.end()
        || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QWidget::eventFilter(watched, event);
    QLineEdit* edit = *found;
    const int offset = kAfrTableOffset + static_cast<int>(found - AFREdit.begin());
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (event->type() == QEvent::KeyPress) {
        // AFRnEditKeyDown
        StepAfrTarget(edit, key, offset);
        // The arrows only step: the edit itself has no use for them, and
        // passed on they would scroll the page.
        return key == Qt::Key_Up || key == Qt::Key_Down;
    }
    // AFRnEditKeyUp
    StoreAfrTarget(edit, offset);
    // The release is only observed here; the edit still receives it.
    return false;
}

void TargetAfrPage::StepAfrTarget(QLineEdit* edit, int key, int offset)
{
    // Runs for any key pressed, not just the arrows. An entry that does not parse is neither
    // stepped nor stored.
    const int shown = ParseAfrText(edit->displayText());
    if (shown < 0)
        return;
    // One press moves 0.1, so 14.7 becomes 14.8. A typed value outside the limits lands on the
    // nearer one with either arrow: 20.5 goes to 20.0 on Up as well as on Down.
    int v = shown;
    if (key == Qt::Key_Up)
        v = std::clamp(v + 1, kLowestStep, kHighestStep);
    else if (key == Qt::Key_Down)
        v = std::clamp(v - 1, kLowestStep, kHighestStep);
    if (v != shown)
        edit->setText(AfrText(v));
    // A key that changes nothing sends nothing, and does not put back a set
    // point that is still being read.
    if (v != bound_.Mirror().Byte(offset))
        bound_.PutValue(offset, v, false);
    // Has to follow PutValue, as the curves are drawn from the mirror.
    DrawAfrGraph();
}

void TargetAfrPage::StoreAfrTarget(QLineEdit* edit, int offset)
{
    // Above 25.5 does not fit the byte: 25.5 is stored.
    const int v = ParseAfrText(edit->displayText());
    // Releases of keys that type nothing come here too; the comparison keeps them from sending a
    // value the mirror already holds.
    if (v < 0 || v == bound_.Mirror().Byte(offset))
        return;
    bound_.PutValue(offset, v, false);
    DrawAfrGraph();
}

void TargetAfrPage::ShowAfrTarget(QLineEdit* edit, int offset)
{
    // Only a byte in state Fresh is written to its edit. Without this test each refresh would
    // overwrite what the user is typing with the mirror's value.
    EcuMirror& m = bound_.Mirror();
    if (m.State(offset) != Fresh)
        return;
    // Equal text is not set again, because setText would move the cursor to the end.
    const QString text = AfrText(m.Byte(offset));
    if (edit->displayText() != text)
        edit->setText(text);
    m.Shown(offset);
}

void TargetAfrPage::SetTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Tells whether a byte the graph depends on is in state Fresh. Both bytes of each two-byte setting
// are tested, since either one may be the one that arrived.
bool TargetAfrPage::GraphBytesFresh() const
{
    const EcuMirror& m = bound_.Mirror();
    // The sensor type is the Analogue page's, refreshed after this page: it is
    // still Fresh here when it arrives.
    for (int k : {kMaxMapOffset, kMaxMapOffset + 1, kOpenLoopLoadOffset, kOpenLoopLoadOffset + 1,
                  kOxygenSensorTypeOffset})
        if (m.State(k) == Fresh)
            return true;
    for (int k = 0; k < kAfrCells; ++k)
        if (m.State(kAfrTableOffset + k) == Fresh)
            return true;
    return false;
}

// Snapshot compared with drawn_ to decide on a redraw. A further setting that the graph comes to
// depend on belongs here too, or a local change to it would go unnoticed by RefreshTargetAfrPage.
TargetAfrPage::GraphInputs TargetAfrPage::CurrentInputs() const
{
    const EcuMirror& m = bound_.Mirror();
    GraphInputs in;
    in.maxMap = m.Word(kMaxMapOffset);
    in.openLoopLoad = OpenLoopLoad(m);
    in.sensorType = OxygenSensorType(m);
    for (int k = 0; k < kAfrCells; ++k) in.setPoints[k] = AfrTarget(m, k);
    in.size = AFRImage->size();
    return in;
}

void TargetAfrPage::RefreshTargetAfrPage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    const EcuMirror& m = bound_.Mirror();
    const int maxMap = m.Word(kMaxMapOffset);
    for (int row = 0; row < kAfrRows; ++row)
        SetTextIfChanged(LoadRowLabel[row], LoadRowText(maxMap, row));
    SetTextIfChanged(OpenLoopNote, OpenLoopNoteText(maxMap, OpenLoopLoad(m)));
    // Also when a value it shows changed here without arriving from the ECU
    // (a sensor chosen on the Analogue page).
    if (GraphBytesFresh() || CurrentInputs() != drawn_)
        DrawAfrGraph();
    for (int k = 0; k < kAfrCells; ++k) ShowAfrTarget(AFREdit[k], kAfrTableOffset + k);
}

// The graph fills what the page leaves it, so it follows the page's size.
void TargetAfrPage::AFRSetpointSheetResize() { DrawAfrGraph(); }

void TargetAfrPage::DrawAfrGraph()
{
    const EcuMirror& m = bound_.Mirror();
    // Recorded on every draw, whoever asked for it, so the next refresh does not repeat a draw a
    // key or a resize has already made.
    drawn_ = CurrentInputs();
    const int w = AFRImage->width();
    const int h = AFRImage->height();
    // At least one pixel each way, because a QImage of zero width or height is null and cannot be
    // painted on.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.fill(Qt::white);

    const int maxMap = m.Word(kMaxMapOffset);
    SetTextIfChanged(LoadText,
                     maxMap != 0 ? QStringLiteral("Load (kPa)") : QStringLiteral("Load (% TPS)"));
    const int loadScale = LoadFullScale(m);
    const AfrLoadAxis axis = AfrLoadAxisFor(loadScale);
    // Pixels per whole air/fuel unit, ten units from 20.0 down to 10.0. A height of 220 gives (220
    // - 52) / 10 = 16 and a bottom at 172, which leaves room for the load numbers below.
    const int u = (h - 40 - kTop) / 10;
    // Pixels per load step: a width of 360 with 10 steps gives 30 and a right edge at 340. Whole
    // pixels keep the grid even; what the division leaves over stays blank at the right.
    const int p = (w - 60) / axis.steps;
    pixelsPerAfr_ = u;
    pixelsPerStep_ = p;
    loadStep_ = axis.step;
    const int right = p * axis.steps + kLeft;
    const int bottom = u * 10 + kTop;

    // Too small to hold the axes (before the first layout): white only.
    if (u > 0 && p > 0) {
        // The painter lives only in this block, so it has finished before the image is moved into
        // AFRImage below.
        QPainter painter(&image);
        // Load 60 at 30 pixels per step of 10 gives 180 + 40 = 220. Multiplying before dividing
        // keeps loads that lie between two grid lines.
        const int openLoopX = OpenLoopLoad(m) * p / axis.step + kLeft;
        // Filled before the grid so that the lines stay visible on the grey. An open-loop load at
        // or beyond the right edge shades nothing. A QRect made from two points includes both,
        // hence the - 1.
        if (openLoopX < right && bottom > kTop)
            painter.fillRect(QRect(QPoint(openLoopX, kTop), QPoint(right - 1, bottom - 1)),
                             kOpenLoopGrey);

        const int textHeight = painter.fontMetrics().height();
        painter.setPen(palette().color(QPalette::Button));
        for (int i = 0; i <= 10; ++i) painter.drawLine(kLeft, u * i + kTop, right, u * i + kTop);
        for (int i = 0; i <= axis.steps; ++i)
            painter.drawLine(i * p + kLeft, kTop, i * p + kLeft, bottom);
        painter.setPen(Qt::black);
        // Labels count down from 20.0:1 at the top line to 10.0:1 at the bottom one, each starting
        // 4 pixels above its line.
        for (int i = 0; i <= 10; ++i)
            painter.drawText(QRect(0, u * i + 8, kLeft, textHeight), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(20 - i) + QStringLiteral(".0:1"));
        for (int i = 0; i <= axis.steps; ++i) {
            const QString label = QString::number(i * axis.step);
            // Half the text width to either side centres the number on its grid line, with one
            // pixel spare at each end.
            const int half = painter.fontMetrics().horizontalAdvance(label) / 2;
            painter.drawText(QRect(i * p + kLeft - half - 1, bottom + 6, 2 * half + 2, textHeight),
                             Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    // Must come before the loop below, since UpdateAfrWarning paints onto the image AFRImage
    // holds.
    AFRImage->SetImage(std::move(image));

    QLabel* const warnings[kAfrColumns] = {Warning1000RPM, Warning3000RPM, Warning5000RPM,
                                           Warning7000RPM};
    for (int c = 0; c < kAfrColumns; ++c) UpdateAfrWarning(kCurveColours[c], warnings[c], c);
}

// Adds one column's curve to the current image and sets its warning text. It does not erase an
// earlier curve, so it belongs after a fresh background from DrawAfrGraph.
void TargetAfrPage::UpdateAfrWarning(QColor colour, QLabel* warning, int column)
{
    const EcuMirror& m = bound_.Mirror();
    const AfrColumnCheck check = AfrColumnCheckOf(m, column);
    // With no room for the axes the curve is skipped, but the warning text is still brought up to
    // date.
    if (pixelsPerAfr_ > 0 && pixelsPerStep_ > 0) {
        QPainter painter(&AFRImage->Image());
        painter.setPen(colour);
        // x of row k is g x k div 4 in from the axis, g the pixels of the whole load scale.
        const int g = check.loadScale * pixelsPerStep_ / loadStep_;
        // Scale 100 with 30 pixels per step of 10 gives g = 300 and points at 0, 75, 150, 225 and
        // 300. With scale 105 the axis runs on to 110, so the curve ends short of the right edge.
        const int xs[kAfrRows] = {0, g / 4, g / 2, 3 * g / 4, g};
        QPoint points[kAfrRows];
        // At 16 pixels per unit, 147 gives 53 x 16 / 10 = 84, plus 12 makes y = 96. Set points
        // above 20.0 or below 10.0 fall outside the grid.
        for (int k = 0; k < kAfrRows; ++k)
            points[k] =
                QPoint(kLeft + xs[k], (200 - check.setPoints[k]) * pixelsPerAfr_ / 10 + kTop);
        painter.drawPolyline(points, kAfrRows);
    }
    // Called once the painter above has ended, after the pixels were altered directly through
    // Image().
    AFRImage->Changed();
    SetTextIfChanged(warning, AfrWarningText(check));
}
