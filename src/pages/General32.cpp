/*
 * Edits one correction table of the ECU at a time in a dialog that is reused for every table kind,
 * each described by one row of a constant table. Load copies the points from the mirrored image
 * into spin boxes, every edit redraws the graph from those boxes, and Apply or OK writes only the
 * changed points back through the bound controls. Calibration tables can also take a live value
 * from the ECU when a point's label is clicked; such points are flagged until Apply sends them or
 * closing without Apply asks for them to be read again. The row in force is found through kind_,
 * so Load has to succeed before anything else uses it.
 */
#include "pages/General32.h"
#include "pages/TransferBusy.h"

#include "link/ECUBridge.h"
#include "mirror/BoundControls.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtGlobal>

#include <algorithm>

namespace {

using enum TableAxis;

// Ignition trims are stored in 0.2° steps in a signed byte; their range is
// limited to what still fits the byte after × 5 (-125 … 125).
constexpr std::array<CorrectionTableKind, kCorrectionKindCount> kKinds{{
    // caption, offset, points, factor, min, max, axis, indep1, indep3, dep1, dep3, dep4,
    // top, scale, divisor, learn register
    {"Set Asynchronous accelerator pump", 3424, 32, 1, 0, 255, EngineSpeed, "RPM",
     "Engine speed (x 1000 RPM)", "Value (ms/10)", "Injector", "ms", 100, 2, 10, 0},
    {"Set Coolant enrichment", 3072, 32, 1, -128, 127, Temperature, "WT", "Water Temperature (°C)",
     "%", "Trim", "%", 50, 2, 1, 0},
    {"Set Air temp enrichment", 3168, 32, 1, -128, 127, Temperature, "MAT", "Air Temperature (°C)",
     "%", "Trim", "%", 50, 2, 1, 0},
    {"Set Coolant ignition trim", 3200, 32, 5, -25, 25, Temperature, "WT", "Water Temperature (°C)",
     "Deg", "Trim", "Deg", 25, 1, 1, 0},
    {"Set Air temp ignition trim", 3232, 32, 5, -25, 25, Temperature, "MAT", "Air Temperature (°C)",
     "Deg", "Trim", "Deg", 25, 1, 1, 0},
    {"Set Crank fuel", 3104, 32, 150, 0, 400, Temperature, "WT", "Water Temperature (°C)",
     "Value (ms/10)", "Injector", "ms", 200, 4, 10, 0},
    {"Set Idle position water temp", 3264, 32, 1, 0, 255, Temperature, "WT",
     "Water Temperature (°C)", "Idle pos", "Idle pos", "", 100, 2, 1, 0},
    {"Set Idle position air temp", 3296, 32, 1, -128, 127, Temperature, "MAT",
     "Air Temperature (°C)", "Idle trim", "Idle trim", "", 50, 2, 1, 0},
    {"Set Idle speed water temp", 3328, 32, 1, 0, 3000, Temperature, "WT", "Water Temperature (°C)",
     "Idle spd", "Idle spd", "RPM", 2000, 40, 1, 0},
    {"Set water temp ADC calibration (click the temperature to learn)", 3476, 32, 1, 0, 4095,
     Temperature, "WT", "Water Temperature (°C)", "ADC", "ADC", "counts", 4000, 80, 1, 4164},
    {"Set air temp ADC calibration (click the temperature to learn)", 3540, 32, 1, 0, 4095,
     Temperature, "MAT", "Air Temperature (°C)", "ADC", "ADC", "counts", 4000, 80, 1, 4162},
    {"Set aux temp ADC calibration (click the temperature to learn)", 3604, 32, 1, 0, 4095,
     Temperature, "AuxT", "Aux Temperature (°C)", "ADC", "ADC", "counts", 4000, 80, 1, 4163},
    {"Set knock offset", 3820, 32, 1, 0, 255, EngineSpeed, "RPM", "Engine speed (x 1000 RPM)",
     "Knock", "Knock", "counts", 100, 2, 1, 0},
    // Dead times are stored in units of 10 µs (a hundredth of a ms), about
    // 80 … 250 over the battery range: the graph spans 3.0 ms down to 0 in
    // steps of 0.3 ms, so every storable value lies inside it, and the values
    // are headed in the graph's unit, as the crank fuel's are.
    {"Set Primary injector dead-time", 3780, 16, 1, 0, 255, Battery, "Batt", "Battery voltage (V)",
     "Value (ms/100)", "Deadtime", "ms", 300, 6, 100, 0},
    {"Set Secondary injector dead-time", 3796, 16, 1, 0, 255, Battery, "Batt",
     "Battery voltage (V)", "Value (ms/100)", "Deadtime", "ms", 300, 6, 100, 0},
    {"Set Target VVT angle 1 (BTDC)", 3668, 32, 1, -50, 127, EngineSpeed, "RPM",
     "Engine speed (x 1000 RPM)", "Deg", "VVT1", "Deg", 50, 2, 1, 0},
    {"Set Target VVT angle 2 (BTDC)", 3700, 32, 1, -50, 127, EngineSpeed, "RPM",
     "Engine speed (x 1000 RPM)", "Deg", "VVT2", "Deg", 50, 2, 1, 0},
}};

// Graph geometry: the grid starts 40 pixels in and 12 down; 10 intervals of
// 35 pixels, each 5 × scale value units.
constexpr int kGridLeft = 40;
constexpr int kGridTop = 12;
constexpr int kGridPitch = 35;
constexpr int kGridLines = 11;
// 12 + 35 × 10 = 362, the y of the lowest horizontal line; the vertical lines end here.
constexpr int kGridBottom = kGridTop + kGridPitch * (kGridLines - 1);
// The image ends this far from the dialog's right edge.
constexpr int kImageRightGap = 4;

// Object names of the point labels: Label48 for point 0, Label61 … Label75,
// Label77 for point 16, Label79 … Label93.
int PointLabelNumber(int k)
{
    if (k == 0)
        return 48;
    if (k < 16)
        return 60 + k;
    if (k == 16)
        return 77;
    return 62 + k;
}

// The widget that shows the dialog's graph image.
class GraphView : public QWidget {
public:
    GraphView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // White goes down first because the image may be null or, between a layout change and the
        // next redraw, smaller than the widget.
        painter.fillRect(rect(), Qt::white);
        if (!image_.isNull())
            painter.drawImage(0, 0, image_);
    }

private:
    // A reference to the dialog's own image, so DrawTableGraph can repaint or replace it and a
    // plain update() shows the result.
    const QImage& image_;
};

}  // namespace

// The width follows from the displayed range, not from the stored one, and the sign is tested
// first. A row with a negative min must therefore still fit a signed byte after × factor (-25 × 5
// = -125 does), and a row with max up to 255 must fit an unsigned byte. Crank fuel, 0 … 400,
// becomes a word and holds up to 400 × 150 = 60000.
TableStorage CorrectionTableKind::Storage() const
{
    if (min < 0)
        return TableStorage::SignedByte;
    if (max > 255)
        return TableStorage::Word;
    return TableStorage::UnsignedByte;
}

std::span<const CorrectionTableKind, kCorrectionKindCount> CorrectionTableKinds() { return kKinds; }

// Gives the text beside point k. With 32 points the temperatures run from -30 to 125 and the
// speeds from 0 to 15500; with 16 points the voltages run from 7.0 to 14.5.
QString PointLabelText(TableAxis axis, int k)
{
    switch (axis) {
    case Temperature:
        return QString::number(-30 + 5 * k);
    case EngineSpeed:
        return QString::number(500 * k);
    case Battery:
        return QString::number(7.0 + 0.5 * k, 'f', 1);
    }
    return {};
}

// Expects an even b, since b / 2 drops the remainder. The result agrees with the point labels: b =
// 6 gives 6 / 2 × 10 - 30 = 0 °C, as point 6 does, and 3 on the speed axis, where point 6 reads
// 3000.
QString GraphAxisLabel(TableAxis axis, int b)
{
    switch (axis) {
    case Temperature:
        return QString::number(b / 2 * 10 - 30);
    case EngineSpeed:
        return QString::number(b / 2);
    case Battery:
        return QString::number(b / 2 + 7);
    }
    return {};
}

QString GraphValueLabel(const CorrectionTableKind& kind, int i)
{
    const int tenths = kind.top * 10 / kind.divisor - i * kind.StepTenths();
    return QString::number(tenths / 10.0, 'g', 12);
}

TGeneral32Form::TGeneral32Form(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QDialog(parent), bound_(bound), ecu_(ecu)
{
    setObjectName("General32Form");
    BuildControls();
    resize(1290, 560);
}

// Builds the controls once for the largest table; Load later hides the second column and changes
// texts and ranges, so nothing is created per kind.
void TGeneral32Form::BuildControls()
{
    auto makeLabel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        return label;
    };
    Indep1 = makeLabel("Indep1");
    Dep1 = makeLabel("Dep1");
    Indep2 = makeLabel("Indep2");
    Dep2 = makeLabel("Dep2");
    Indep3 = makeLabel("Indep3");
    Dep3 = makeLabel("Dep3");
    Dep4 = makeLabel("Dep4");

    auto* table = new QGridLayout;
    table->addWidget(Indep1, 0, 0);
    table->addWidget(Dep1, 0, 1);
    table->addWidget(Indep2, 0, 3);
    table->addWidget(Dep2, 0, 4);
    table->setColumnMinimumWidth(2, 12);
    for (int k = 0; k < kMaxTablePoints; ++k) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("Label%1").arg(PointLabelNumber(k)));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(36);
        // A QLabel has no clicked signal, so eventFilter watches the labels and turns a mouse
        // release into a learn request.
        label->installEventFilter(this);
        pointLabels_[k] = label;

        auto* edit = new QSpinBox(this);
        edit->setObjectName(QString("Async%1").arg(k));
        edit->setMinimumWidth(80);
        // Fires for values set by code as well as by the user, which Load has to allow for.
        connect(edit, &QSpinBox::valueChanged, this, &TGeneral32Form::AChange);
        edits_[k] = edit;

        // Row 0 holds the headings. Point 20, for example, lands in row 1 + 20 % 16 = 5 of the
        // right-hand pair of columns.
        const int row = 1 + k % 16;
        const int column = k < 16 ? 0 : 3;
        table->addWidget(label, row, column);
        table->addWidget(edit, row, column + 1);
    }
    // The empty row below the 16 point rows takes up spare height, so the points stay packed at
    // the top.
    table->setRowStretch(17, 1);

    AsynchPumpImage = new GraphView(graph_, this);
    AsynchPumpImage->setObjectName("AsynchPumpImage");
    AsynchPumpImage->setFixedHeight(kGraphHeight);
    AsynchPumpImage->setMinimumWidth(200);
    AsynchPumpImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The layout can resize the image without the dialog changing size, for instance when the
    // second column disappears; the filter catches that and redraws.
    AsynchPumpImage->installEventFilter(this);

    auto* captions = new QVBoxLayout;
    captions->addStretch(1);
    captions->addWidget(Dep3);
    captions->addWidget(Dep4);
    captions->addStretch(1);
    Dep3->setAlignment(Qt::AlignCenter);
    Dep4->setAlignment(Qt::AlignCenter);
    Indep3->setAlignment(Qt::AlignCenter);

    auto* graph = new QGridLayout;
    graph->addLayout(captions, 0, 0);
    graph->addWidget(AsynchPumpImage, 0, 1);
    graph->addWidget(Indep3, 1, 1);
    graph->setColumnStretch(1, 1);
    graph->setRowStretch(2, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(table);
    body->addLayout(graph, 1);

    ApplyButton = new QPushButton("Apply", this);
    ApplyButton->setObjectName("ApplyButton");
    // Buttons in a QDialog are auto-default unless told otherwise; switching it off here and on
    // Cancel leaves Enter to OK.
    ApplyButton->setAutoDefault(false);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setAutoDefault(false);
    connect(ApplyButton, &QPushButton::clicked, this, &TGeneral32Form::ApplyButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TGeneral32Form::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TGeneral32Form::CancelButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* top = new QVBoxLayout(this);
    // The graph runs to kImageRightGap pixels from the right edge.
    const QMargins margins = top->contentsMargins();
    // DrawTableGraph subtracts the same constant from the dialog width to size the image, so
    // margin and drawing must change together.
    top->setContentsMargins(margins.left(), margins.top(), kImageRightGap, margins.bottom());
    top->addLayout(body, 1);
    top->addLayout(buttons);
}

const CorrectionTableKind& TGeneral32Form::Row() const { return kKinds[kind_]; }

// Returns the raw stored number, before division by the factor. The cast restores the sign: a byte
// of 246 in an ignition trim table is -10, which Load shows as -2.
int TGeneral32Form::StoredValue(int k) const
{
    const CorrectionTableKind& row = Row();
    const EcuMirror& mirror = bound_.Mirror();
    const int at = row.ImageOffsetOf(k);
    switch (row.Storage()) {
    case TableStorage::SignedByte:
        return static_cast<std::int8_t>(mirror.Byte(at));
    case TableStorage::Word:
        return mirror.Word(at);
    case TableStorage::UnsignedByte:
        return mirror.Byte(at);
    }
    return 0;
}

// Blocks until the dialog closes. An unknown kind gives the same result as Cancel, so a caller
// cannot tell the two apart.
int TGeneral32Form::OpenKind(int kind)
{
    if (!Load(kind))
        return Rejected;
    return exec();
}

bool TGeneral32Form::Load(int kind)
{
    if (kind < 0 || kind >= kCorrectionKindCount) {
        qWarning("TGeneral32Form: no correction table of kind %d", kind);
        return false;
    }
    // Must be set before Row() is called, which indexes the kinds with it unchecked.
    kind_ = kind;
    // The flags go by point number only, so any left from the previous table would mark points of
    // this one.
    learned_.fill(false);
    const CorrectionTableKind& row = Row();
    setWindowTitle(row.caption);

    const bool full = row.points == kMaxTablePoints;
    for (int k = 0; k < kMaxTablePoints; ++k) {
        QLabel* label = pointLabels_[k];
        if (row.learnRegister != 0)
            label->setCursor(Qt::PointingHandCursor);
        else
            label->unsetCursor();
        label->setText(PointLabelText(row.axis, k));
        // Points from 16 on sit in the second column, which a 16-point table such as the dead
        // times does not use.
        if (k >= 16) {
            label->setVisible(full);
            edits_[k]->setVisible(full);
        }
    }
    Indep2->setVisible(full);
    Dep2->setVisible(full);

    Indep1->setText(row.indep1);
    Indep2->setText(row.indep1);
    Indep3->setText(row.indep3);
    Dep1->setText(row.dep1);
    Dep2->setText(row.dep1);
    Dep3->setText(row.dep3);
    Dep4->setText(row.dep4);

    // The range goes in before the values, because a spin box clamps setValue to its current range
    // and the previous table's limits could cut the new values.
    for (QSpinBox* edit : edits_) edit->setRange(row.min, row.max);
    for (int k = 0; k < row.points; ++k) {
        // The division drops any remainder: a crank fuel word of 1000 shows as 1000 / 150 = 6,
        // which would go back as 900.
        edits_[k]->setValue(StoredValue(k) / row.factor);
        // Read back from the spin box rather than computed, so a stored value clamped by the range
        // still counts as unchanged.
        unchanged_[k] = edits_[k]->value();
    }

    // The second column may just have appeared or gone, which moves the
    // graph; lay out now so the graph is drawn at its new size.
    layout()->activate();
    DrawTableGraph();
    // Comes after the values are filled in, since each setValue that changed a box ran AChange and
    // enabled the button.
    ApplyButton->setEnabled(false);
    edits_[0]->setFocus();
    edits_[0]->selectAll();
    return true;
}

void TGeneral32Form::ApplyButtonClick()
{
    const CorrectionTableKind& row = Row();
    EcuMirror& mirror = bound_.Mirror();
    for (int k = 0; k < row.points; ++k) {
        // Leaving untouched points alone saves transfers and also keeps stored values that the
        // display rounds or clamps. A learnt point always passes, even if its box shows the old
        // number again.
        if (!learned_[k] && edits_[k]->value() == unchanged_[k])
            continue;
        // Back to stored units: a trim of -3° becomes -15, and the mask below turns that into the
        // byte 241, which StoredValue reads as -15 again.
        const int v = edits_[k]->value() * row.factor;
        const int at = row.ImageOffsetOf(k);
        if (row.Storage() == TableStorage::Word)
            bound_.DialogPutWord(v, at);
        else
            bound_.DialogPutByte(v & 0xFF, at);
        // A learnt point is already in the ECU with the learnt value; when the
        // user has since put back what the image holds, the primitive stores
        // nothing, so send it explicitly or the ECU keeps the learnt value.
        if (learned_[k])
            mirror.SendAgain(at, row.Width());
    }
    // The values just written become the new baseline, so a second Apply or a following OK sends
    // only later edits.
    for (int k = 0; k < row.points; ++k) unchanged_[k] = edits_[k]->value();
    learned_.fill(false);
    ApplyButton->setEnabled(false);
}

// Applies regardless of whether the Apply button is enabled; with no changed or learnt point the
// loop writes nothing.
void TGeneral32Form::OKButtonClick()
{
    ApplyButtonClick();
    accept();
}

void TGeneral32Form::CancelButtonClick() { reject(); }

// Escape and the window's close button also end up in QDialog::reject, so resyncing here covers
// every way of leaving without OK. Values already sent by Apply stay in force.
void TGeneral32Form::reject()
{
    ResyncLearnedPoints();
    QDialog::reject();
}

void TGeneral32Form::ResyncLearnedPoints()
{
    // A learn wrote the ECU's register directly; without an Apply the image
    // still holds the old value as if it matched, so fetch the point again.
    // A pending write or read brings the two together by itself.
    const CorrectionTableKind& row = Row();
    EcuMirror& mirror = bound_.Mirror();
    for (int k = 0; k < row.points; ++k) {
        if (!learned_[k])
            continue;
        mirror.ReadAgain(row.ImageOffsetOf(k), row.Width());
    }
    // Each learnt point is asked for once; a repeated reject finds no flags and does nothing.
    learned_.fill(false);
}

void TGeneral32Form::AChange()
{
    DrawTableGraph();
    ApplyButton->setEnabled(true);
}

void TGeneral32Form::FormResize() { DrawTableGraph(); }

void TGeneral32Form::showEvent(QShowEvent* event)
{
    // The dialog is laid out for a large screen; on a small one it opens
    // within the free area so that OK and Cancel can be reached.
    if (const QScreen* desk = screen()) {
        const QRect free = desk->availableGeometry();
        const QSize frame = frameGeometry().size() - geometry().size();
        // Subtracts the window frame from the free area, but never goes below the layout's
        // minimum, so on a very small screen the dialog may still be larger than the area.
        const QSize most = (free.size() - frame).expandedTo(minimumSizeHint());
        if (width() > most.width() || height() > most.height())
            resize(size().boundedTo(most));
        // Right and bottom are pulled in first, left and top last. If the window does not fit, the
        // later moves win and its top left corner stays on the screen.
        QRect placed = frameGeometry();
        placed.moveRight(std::min(placed.right(), free.right()));
        placed.moveBottom(std::min(placed.bottom(), free.bottom()));
        placed.moveLeft(std::max(placed.left(), free.left()));
        placed.moveTop(std::max(placed.top(), free.top()));
        move(placed.topLeft());
    }
    QDialog::showEvent(event);
}

void TGeneral32Form::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

bool TGeneral32Form::eventFilter(QObject* watched, QEvent* event)
{
    // Returns false so that the image widget still gets its own resize event.
    if (watched == AsynchPumpImage && event->type() == QEvent::Resize) {
        DrawTableGraph();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto it = std::find(pointLabels_.begin(), pointLabels_.end(), watched);
        // Only a left release inside the label counts, so dragging off it before letting go
        // cancels the click.
        if (it != pointLabels_.end() && mouse->button() == Qt::LeftButton
            && (*it)->rect().contains(mouse->position().toPoint())) {
            PointLabelClick(static_cast<int>(it - pointLabels_.begin()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TGeneral32Form::PointLabelClick(int k)
{
    const CorrectionTableKind& row = Row();
    // Tables without a learn register ignore clicks on their labels; the bounds on k keep the
    // offsets passed on within the table.
    if (row.learnRegister == 0 || k < 0 || k >= row.points)
        return;
    LearnPointAsync(k);
}

QCoro::Task<> TGeneral32Form::LearnPointAsync(int k)
{
    const CorrectionTableKind& row = Row();
    // Until the ECU answered or timed out the dialog takes no input, so the
    // table the value is for stays the one shown.
    const TransferBusy busy(this);
    // The dialog may be destroyed while the coroutine waits, so the callback tests this pointer
    // before it touches a member. The captured row stays valid either way, as it refers to the
    // constant table.
    const QPointer<TGeneral32Form> alive(this);
    // Named, not a temporary of the co_await: the compilers of the supported
    // systems destroy such a temporary twice.
    std::function<void(int)> show = [this, alive, k, &row](int value) {
        if (!alive)
            return;
        // Flagged so that Apply sends the point and reject reads it again, whatever number the box
        // ends up showing.
        learned_[k] = true;
        edits_[k]->setValue(value / row.factor);
    };
    co_await ecu_.CaptureLiveValueAsync(row.learnRegister, row.ImageOffsetOf(k), std::move(show));
}

// Redraws the whole graph from the spin boxes, not from the image, so edits show before they are
// applied. Every text drawn is also recorded in graphTexts_, which starts empty on each run.
void TGeneral32Form::DrawTableGraph()
{
    graphTexts_.clear();
    if (!AsynchPumpImage)
        return;
    const int left = AsynchPumpImage->mapTo(this, QPoint(0, 0)).x();
    const int w = width() - left - kImageRightGap;
    const int h = AsynchPumpImage->height();
    if (w <= 0 || h <= 0) {
        // A null image makes GraphView paint plain white instead of an outdated graph.
        graph_ = QImage();
        AsynchPumpImage->update();
        return;
    }
    if (graph_.size() != QSize(w, h))
        graph_ = QImage(w, h, QImage::Format_RGB32);

    const CorrectionTableKind& row = Row();
    const int n = row.points;
    // Pixels between two points; the 60 covers the 40 left of the grid and 20 spare on the right.
    // A width of 700 with 32 points gives 640 / 32 = 20, which puts the last point at 40 + 20 × 31
    // = 660.
    const int a = (w - 60) / n;

    QPainter painter(&graph_);
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    painter.setFont(font());
    const QFontMetrics metrics(painter.font());
    // Takes the top left corner of the text; drawText wants the baseline, hence the added ascent.
    auto text = [&](QPoint at, const QString& s) {
        painter.setPen(Qt::black);
        painter.drawText(at.x(), at.y() + metrics.ascent(), s);
        graphTexts_.push_back({at, s});
    };

    const QColor gridColour = palette().color(QPalette::Button);
    for (int i = 0; i < kGridLines; ++i) {
        const int y = kGridTop + kGridPitch * i;
        painter.setPen(gridColour);
        painter.drawLine(kGridLeft, y, kGridLeft + a * (n - 1), y);
        // Starts 5 pixels above its grid line (7 against 12) so that the number sits roughly level
        // with the line.
        text(QPoint(0, 7 + kGridPitch * i), GraphValueLabel(row, i));
    }
    for (int b = 0; b < n; ++b) {
        const int x = kGridLeft + a * b;
        painter.setPen(gridColour);
        painter.drawLine(x, kGridTop, x, kGridBottom);
        // Every second line gets a label, which leaves room for the text and gives GraphAxisLabel
        // the even index it needs.
        if (b % 2 == 0) {
            const QString label = GraphAxisLabel(row.axis, b);
            text(QPoint(x - metrics.horizontalAdvance(label) / 2, h - 15), label);
        }
    }

    QPolygon curve;
    for (int k = 0; k < n; ++k)
        curve << QPoint(kGridLeft + a * k,
                        (row.top - edits_[k]->value()) * 7 / row.scale + kGridTop);
    painter.setPen(Qt::black);
    painter.drawPolyline(curve);
    painter.end();
    AsynchPumpImage->update();
}
