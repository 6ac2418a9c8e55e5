/*
 * Builds the wastegate tab page: two rows of 16 spin boxes over engine speed, the boost control
 * parameters, and a graph of each row. One table of binding rows ties each spin box to its offset
 * in the ECU image, and the shared binding helpers create and refill the controls from it. The
 * graphs, the PID texts and the warning are computed from the image bytes in the mirror, not from
 * the spin boxes, so a byte has to be written before anything is redrawn. A refresh looks for
 * fresh table bytes first, then shows the rows, and then redraws at most once. Resizing the page
 * and editing either row also redraw both graphs.
 */
#include "pages/WastegatePage.h"

#include "maps/ImageView.h"
#include "pages/PidDescription.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using P = WastegatePage;
using PK = PutKind;
using SK = ShowKind;

// Percent; the maximum duty and the minimum TPS use this range as well as the 16 duty cycles.
constexpr SpinRange kDuty{0, 100, 1};
// Gains may be negative, which is why their rows use the signed show kind: -1 is held in the byte
// as 0xFF.
constexpr SpinRange kGain{-100, 100, 1};
// Target pressures are edited in kPa and stored in units of 2 kPa.
constexpr SpinRange kTargetKpa{0, 400, 2};
// A target of 150 kPa is stored as 75, and the largest, 400 kPa, as 200, so the whole range fits
// one byte.
constexpr Scale kTwoKpa{1, 2};

// In refresh order: the 16 duty cycles, the gains, maximum duty, minimum TPS,
// minimum MAP and delay; then the 16 target pressures.
constexpr std::array kRows{
    // clang-format off
    Binding<P>{"WGDCEdit0", &P::WGDCEdit0, "", 3392, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit1", &P::WGDCEdit1, "", 3393, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit2", &P::WGDCEdit2, "", 3394, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit3", &P::WGDCEdit3, "", 3395, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit4", &P::WGDCEdit4, "", 3396, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit5", &P::WGDCEdit5, "", 3397, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit6", &P::WGDCEdit6, "", 3398, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit7", &P::WGDCEdit7, "", 3399, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit8", &P::WGDCEdit8, "", 3400, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit9", &P::WGDCEdit9, "", 3401, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit10", &P::WGDCEdit10, "", 3402, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit11", &P::WGDCEdit11, "", 3403, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit12", &P::WGDCEdit12, "", 3404, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit13", &P::WGDCEdit13, "", 3405, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit14", &P::WGDCEdit14, "", 3406, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGDCEdit15", &P::WGDCEdit15, "", 3407, kByte, PK::Spin, SK::SpinUnsigned, kDuty},
    Binding<P>{"WGPGainEdit", &P::WGPGainEdit, "P gain", 4388, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"WGIGainEdit", &P::WGIGainEdit, "I gain", 4389, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"WGDGainEdit", &P::WGDGainEdit, "D gain", 4390, kByte, PK::Spin, SK::SpinSigned, kGain},
    Binding<P>{"MaxWGEdit", &P::MaxWGEdit, "Max duty cycle:", 4418, kByte, PK::Spin, SK::SpinSigned, kDuty},
    Binding<P>{"WastegateMinTPS", &P::WastegateMinTPS, "Min TPS", 4392, kByte, PK::Spin, SK::SpinSigned, kDuty},
    Binding<P>{"WastegateMinMAP", &P::WastegateMinMAP, "Min MAP", 4419, kByte, PK::Spin, SK::SpinUnsigned, {0, 255, 1}},
    Binding<P>{"WastegateDelay", &P::WastegateDelay, "Delay (ms)", 4393, kByte, PK::SpinDiv44, SK::SpinTimes44, {0, 5000, 100}},
    Binding<P>{"MapSetEdit0", &P::MapSetEdit0, "", 3408, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit1", &P::MapSetEdit1, "", 3409, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit2", &P::MapSetEdit2, "", 3410, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit3", &P::MapSetEdit3, "", 3411, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit4", &P::MapSetEdit4, "", 3412, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit5", &P::MapSetEdit5, "", 3413, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit6", &P::MapSetEdit6, "", 3414, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit7", &P::MapSetEdit7, "", 3415, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit8", &P::MapSetEdit8, "", 3416, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit9", &P::MapSetEdit9, "", 3417, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit10", &P::MapSetEdit10, "", 3418, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit11", &P::MapSetEdit11, "", 3419, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit12", &P::MapSetEdit12, "", 3420, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit13", &P::MapSetEdit13, "", 3421, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit14", &P::MapSetEdit14, "", 3422, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    Binding<P>{"MapSetEdit15", &P::MapSetEdit15, "", 3423, kByte, PK::Scaled, SK::SpinScaled, kTargetKpa, kTwoKpa},
    // clang-format on
};

// Index of the first target row: 16 duty cycles, 3 gains and 4 limits come before it.
// RefreshWastegatePage splits the table here.
constexpr std::size_t kFirstMapSetRow = 23;
// Stops the build when a row is added or removed ahead of the targets without adjusting the index.
// The string_view makes this a comparison of characters rather than of pointers.
static_assert(std::string_view(kRows[kFirstMapSetRow].name) == "MapSetEdit0");

// Image offsets the graphs read directly. They have to agree with the offsets in kRows, or a curve
// would show other bytes than its spin boxes edit.
constexpr int kDutyTable = 3392;
constexpr int kMapTable = 3408;
// Last target byte. The targets follow the 16 duty bytes without a gap (3392 + 16 = 3408), so one
// loop from kDutyTable to here covers both tables.
constexpr int kTablesLast = 3423;
// The same offsets as the three gain rows, read again for the PID texts and the negative-gain
// warning.
constexpr int kPGain = 4388;
constexpr int kIGain = 4389;
constexpr int kDGain = 4390;
// The MAP sensor's upper calibration pressure in kPa (set on the Analogue
// page).
constexpr int kMapSensorRange = 4292;
// RPM between two neighbouring sites when no usable step is supplied; it matches the fixed
// headings above the spin boxes.
constexpr int kDefaultRpmStep = 500;

// Graph geometry: the grid starts 40 pixels in and 12 down; the images end
// this far from the page's right edge.
constexpr int kGridLeft = 40;
constexpr int kGridTop = 12;
constexpr int kImageRightGap = 8;

// QString copies the text, so a caller may pass a pointer into a temporary, as the RPM headings
// do. The parent owns the label.
QLabel* Caption(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const Binding<WastegatePage>> WastegatePage::Bindings() { return kRows; }

// Empty because no control on this page edits a single bit.
std::span<const BitBinding<WastegatePage>> WastegatePage::BitBindings() { return {}; }

// Element n is the spin box for site n, whose byte is at 3392 + n; layout and tab order rely on
// this sequence. The array holds copies of the member pointers, so call it only after
// CreateBoundControls has filled them.
std::array<QSpinBox*, WastegatePage::kSites> WastegatePage::WGDCEdits() const
{
    return {WGDCEdit0,  WGDCEdit1,  WGDCEdit2,  WGDCEdit3, WGDCEdit4,  WGDCEdit5,
            WGDCEdit6,  WGDCEdit7,  WGDCEdit8,  WGDCEdit9, WGDCEdit10, WGDCEdit11,
            WGDCEdit12, WGDCEdit13, WGDCEdit14, WGDCEdit15};
}

// The target row in the same site order, element n belonging to byte 3408 + n, with the same
// precondition.
std::array<QSpinBox*, WastegatePage::kSites> WastegatePage::MapSetEdits() const
{
    return {MapSetEdit0,  MapSetEdit1,  MapSetEdit2,  MapSetEdit3, MapSetEdit4,  MapSetEdit5,
            MapSetEdit6,  MapSetEdit7,  MapSetEdit8,  MapSetEdit9, MapSetEdit10, MapSetEdit11,
            MapSetEdit12, MapSetEdit13, MapSetEdit14, MapSetEdit15};
}

// The order of the steps matters: the bound controls come first because the edit arrays copy their
// pointers, then the images and labels, then the layout that places them all, and last a first
// drawing so the graphs are not blank before any data arrives.
WastegatePage::WastegatePage(BoundControls& bound, TBigECU& /*ecu*/, QWidget* parent)
    : QWidget(parent), bound_(bound)
{
    setObjectName("WastegateSheet");
    // Has to precede the connections below: Qt runs slots in the order they were connected, and
    // the graphs read the mirror, so a redraw that ran before the write would show the old value.
    CreateBoundControls<WastegatePage>(*this, bound_, kRows);
    // The graphs follow an edit of either row at once, after its write.
    for (const auto& row : {WGDCEdits(), MapSetEdits()})
        for (QSpinBox* spin : row)
            connect(spin, &QSpinBox::valueChanged, this, &WastegatePage::DrawAfterEdit);

    WGDCImage = new ImageView(this);
    WGDCImage->setObjectName("WGDCImage");
    WGMAPImage = new ImageView(this);
    WGMAPImage->setObjectName("WGMAPImage");
    // The height is fixed to the one the canvases are drawn with; only the width follows the page.
    for (ImageView* image : {WGDCImage, WGMAPImage}) {
        image->setFixedHeight(kGraphHeight);
        image->setMinimumWidth(300);
        image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    WGPID1 = NamedLabel(this, "WGPID1");
    WGPID2 = NamedLabel(this, "WGPID2");
    WGPID3 = NamedLabel(this, "WGPID3");
    WGNegWarning = WarningLabel(this, "WGNegWarning", "Warning: -ve coefficient");

    BuildLayout();
    DrawWastegateGraphs();
}

void WastegatePage::BuildLayout()
{
    // AddFormRow takes the binding rows as a span, alongside the member whose row it adds.
    const std::span<const Binding<WastegatePage>> rows = kRows;

    auto* settings = new QGroupBox(QStringLiteral("Settings "), this);
    auto* table = new QGridLayout(settings);
    // Column 0 is kept for the row captions, so site n sits in column n + 1 and this heading spans
    // the 16 site columns.
    table->addWidget(Caption(settings, "RPM"), 0, 1, 1, kSites, Qt::AlignHCenter);
    const auto dc = WGDCEdits();
    const auto map = MapSetEdits();
    // The headings are fixed captions; the graphs follow the maps' RPM step.
    for (int n = 0; n < kSites; ++n) {
        // Headings run from 0 to 7500. The temporary byte array lives until the end of the
        // statement, long enough for Caption to copy it.
        table->addWidget(Caption(settings, QByteArray::number(n * 500).constData()), 1, n + 1,
                         Qt::AlignHCenter);
        table->addWidget(dc[n], 2, n + 1);
        table->addWidget(map[n], 3, n + 1);
    }
    auto* dcCaption = Caption(settings, "Base DC");
    dcCaption->setBuddy(dc[0]);
    auto* mapCaption = Caption(settings, "MAP set");
    mapCaption->setBuddy(map[0]);
    table->addWidget(dcCaption, 2, 0);
    table->addWidget(mapCaption, 3, 0);

    // Captions in one column, so both images start at the same x and share
    // the horizontal step.
    auto* graphs = new QGridLayout;
    // The stretch above and below centres the words vertically beside their graph. The returned
    // layout has no parent until addLayout takes ownership of it.
    auto captions = [this](std::initializer_list<const char*> texts) {
        auto* side = new QVBoxLayout;
        side->addStretch();
        for (const char* text : texts) side->addWidget(Caption(this, text), 0, Qt::AlignRight);
        side->addStretch();
        return side;
    };
    graphs->addLayout(captions({"Duty", "cycle", "(%)"}), 0, 0);
    graphs->addWidget(WGDCImage, 0, 1);
    graphs->addLayout(captions({" Target", "MAP", "(kPa)"}), 1, 0);
    graphs->addWidget(WGMAPImage, 1, 1);
    graphs->addWidget(Caption(this, "Engine speed (RPM)"), 2, 1, Qt::AlignHCenter);
    // Only the image column takes up spare width; the captions keep their natural size.
    graphs->setColumnStretch(1, 1);

    auto* boost = new QGroupBox(QStringLiteral("Boost control parameters "), this);
    auto* boostForm = new QFormLayout(boost);
    for (auto member : {&P::WGPGainEdit, &P::WGIGainEdit, &P::WGDGainEdit})
        AddFormRow(boostForm, *this, rows, member);
    boostForm->addRow(WGPID1);
    boostForm->addRow(WGPID2);
    boostForm->addRow(WGPID3);
    boostForm->addRow(WGNegWarning);
    for (auto member :
         {&P::MaxWGEdit, &P::WastegateMinTPS, &P::WastegateMinMAP, &P::WastegateDelay})
        AddFormRow(boostForm, *this, rows, member);

    // The graphs reach the page's right edge: their 16 sites span its width.
    auto* lower = new QHBoxLayout;
    lower->addWidget(boost, 0, Qt::AlignTop);
    lower->addLayout(graphs, 1);

    auto* page = new QVBoxLayout(this);
    page->addWidget(settings);
    page->addLayout(lower);
    page->addStretch();

    // Tab walks the duty row, then the target row, then the parameters.
    std::vector<QWidget*> order(dc.begin(), dc.end());
    order.insert(order.end(), map.begin(), map.end());
    for (QWidget* w :
         {static_cast<QWidget*>(WGPGainEdit), static_cast<QWidget*>(WGIGainEdit),
          static_cast<QWidget*>(WGDGainEdit), static_cast<QWidget*>(MaxWGEdit),
          static_cast<QWidget*>(WastegateMinTPS), static_cast<QWidget*>(WastegateMinMAP),
          static_cast<QWidget*>(WastegateDelay)})
        order.push_back(w);
    // setTabOrder links one pair at a time, so the chain is built from neighbours, starting with
    // the second widget.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    // Keeps the parameter fields at their preferred width instead of letting them stretch across
    // the group.
    boostForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
}

// Shows newly arrived bytes in the controls, then brings the texts and graphs into line with them.
// Showing a value can fire valueChanged, which would redraw both graphs for each changed site;
// refreshing_ holds that back so that one redraw at the end is enough.
void WastegatePage::RefreshWastegatePage()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(bound_.Mirror());
    // Tested before the refresh primitives set the bytes back to Clean.
    const bool tablesFresh = GraphBytesFresh();
    const std::span<const Binding<WastegatePage>> rows = kRows;
    refreshing_ = true;
    // The two calls together cover each row once, in table order: rows 0 to 22, then the 16
    // targets from row 23.
    ShowBindings<WastegatePage>(*this, bound_, rows.first(kFirstMapSetRow));
    ShowBindings<WastegatePage>(*this, bound_, rows.subspan(kFirstMapSetRow));
    // Cleared before the final drawing, so that later edits by the user redraw the graphs again.
    refreshing_ = false;
    ShowPidDescription();
    ShowNegativeWarning();
    // The sensor range and the RPM step are set on other pages; a change of
    // either redraws the graphs too, so their scales never lag behind.
    if (tablesFresh || MapSensorRange() != drawnRange_ || CurrentRpmStep() != drawnRpmStep_)
        DrawWastegateGraphs();
}

// True as soon as one of the 32 duty and target bytes is Fresh. Gains and limits do not count,
// since neither graph shows them.
bool WastegatePage::GraphBytesFresh() const
{
    const EcuMirror& m = bound_.Mirror();
    for (int k = kDutyTable; k <= kTablesLast; ++k)
        if (m.State(k) == Fresh)
            return true;
    return false;
}

// The step comes from an optional callback. With no callback, or with a result of zero or less,
// 500 is used, so the axis labels still increase from left to right.
int WastegatePage::CurrentRpmStep() const
{
    const int step = rpmStep_ ? rpmStep_() : kDefaultRpmStep;
    return step > 0 ? step : kDefaultRpmStep;
}

int WastegatePage::MapSensorRange() const { return bound_.Mirror().Word(kMapSensorRange); }

// Passes the raw gain bytes from the mirror, so the three texts describe the stored gains, not
// what a spin box may be showing.
void WastegatePage::ShowPidDescription()
{
    const EcuMirror& m = bound_.Mirror();
    const PidDescription pid =
        DescribePidController(m.Byte(kPGain), m.Byte(kIGain), m.Byte(kDGain), 1, 1, 1);
    WGPID1->setText(pid.mode);
    WGPID2->setText(pid.poles);
    WGPID3->setText(pid.zeros);
}

// A gain byte of 0x80 or more is a negative gain.
void WastegatePage::ShowNegativeWarning()
{
    const EcuMirror& m = bound_.Mirror();
    // One negative gain is enough to show the warning. Within the editable range the negative
    // bytes run from 0x9C (-100) to 0xFF (-1), while 0 to 100 stay below 0x80.
    WGNegWarning->setVisible(m.Byte(kPGain) >= 0x80 || m.Byte(kIGain) >= 0x80
                             || m.Byte(kDGain) >= 0x80);
}

// The site spacing is derived from the page width, so each size change needs a new drawing.
void WastegatePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    WastegateSheetResize();
}

void WastegatePage::WastegateSheetResize() { DrawWastegateGraphs(); }

// Slot for edits in either row. It does nothing during a refresh, which decides about drawing
// itself.
void WastegatePage::DrawAfterEdit()
{
    if (!refreshing_)
        DrawWastegateGraphs();
}

// Computes one site spacing and one image width for both graphs, so that a given speed lies at the
// same x in each. Afterwards it records the sensor range and RPM step it used; the next refresh
// compares against these to notice a change.
void WastegatePage::DrawWastegateGraphs()
{
    // A resize or value change could call this before both images exist; then nothing is drawn or
    // recorded.
    if (!WGDCImage || !WGMAPImage)
        return;
    // The 16 sites span the page's width.
    const int left = WGDCImage->mapTo(this, QPoint(0, 0)).x();
    // 16 sites make 15 gaps. The 60 pixels are the 40 left of the grid plus 20 at its right for
    // the last label. With a page width of 900 and the image at x = 60, c is 780 / 15 = 52. The
    // lower bound of 1 keeps the sites apart on a very narrow page.
    const int c = std::max((width() - left - 60) / 15, 1);
    // Never narrower than the grid with its margins: in the same example 900 - 60 - 8 = 832 is
    // less than 40 + 780 + 20 = 840, so 840 is used.
    const int w = std::max(width() - left - kImageRightGap, kGridLeft + 15 * c + 20);
    const int rpmStep = CurrentRpmStep();
    DrawDutyGraph(c, w, rpmStep);
    DrawMapGraph(c, w, rpmStep);
    drawnRange_ = MapSensorRange();
    drawnRpmStep_ = rpmStep;
}

// Plots duty on a fixed scale of 0 to 100 %, with 0 % at the bottom line and 100 % at the top.
void WastegatePage::DrawDutyGraph(int c, int w, int rpmStep)
{
    ImageCanvas canvas(WGDCImage, w, kGraphHeight, font());
    QPainter& p = canvas.Painter();
    const int h = kGraphHeight;
    const QColor gridColour = palette().color(QPalette::Button);
    const int right = 15 * c + kGridLeft;
    // 18 pixels per 10 %.
    for (int i = 0; i <= 10; ++i) {
        p.setPen(gridColour);
        p.drawLine(kGridLeft, 18 * i + kGridTop, right, 18 * i + kGridTop);
        canvas.Text(QPoint(0, 18 * i + 7), QString::number(100 - 10 * i));
    }
    for (int n = 0; n < kSites; ++n) {
        const int x = kGridLeft + c * n;
        p.setPen(gridColour);
        // 192 is the y of the 0 % line, 12 + 10 × 18; it has to change along with kGridTop or the
        // 18-pixel spacing.
        p.drawLine(x, kGridTop, x, 192);
        if (n % 2 == 0)
            canvas.CentredText(x, h - 15, QString::number(n * rpmStep));
    }
    const EcuMirror& m = bound_.Mirror();
    // Multiplying before dividing keeps the precision in integers: a duty of 45 gives 55 × 18 / 10
    // = 99, plus 12 is y = 111.
    QPolygon curve;
    for (int n = 0; n < kSites; ++n)
        curve << QPoint(kGridLeft + c * n, (100 - m.Byte(kDutyTable + n)) * 18 / 10 + kGridTop);
    p.setPen(Qt::black);
    p.drawPolyline(curve);
}

// Plots the target pressures on a scale that follows the MAP sensor's range, so the number of grid
// lines and their spacing vary.
void WastegatePage::DrawMapGraph(int c, int w, int rpmStep)
{
    ImageCanvas canvas(WGMAPImage, w, kGraphHeight, font());
    QPainter& p = canvas.Painter();
    const int h = kGraphHeight;
    const int range = MapSensorRange();
    // Pressure per division in kPa; the coarser step keeps the lines from crowding with a large
    // range.
    const int d = range > 200 ? 50 : 20;
    // Number of divisions, rounded up so the top line is at or above the range: 250 kPa gives 249
    // / 50 + 1 = 5 divisions up to 250, and 105 kPa gives 104 / 20 + 1 = 6 up to 120.
    const int f = (range - 1) / d + 1;  // truncating toward zero: a range of 0 gives 1
    // Whole pixels per division. The 40 pixels left over hold the top margin and the RPM labels; f
    // is at least 1, so the division is defined.
    const int g = (h - 40) / f;
    const QColor gridColour = palette().color(QPalette::Button);
    const int right = 15 * c + kGridLeft;
    for (int i = 0; i <= f; ++i) {
        p.setPen(gridColour);
        p.drawLine(kGridLeft, g * i + kGridTop, right, g * i + kGridTop);
        canvas.Text(QPoint(0, g * i + 7), QString::number(d * (f - i)));
    }
    for (int n = 0; n < kSites; ++n) {
        const int x = kGridLeft + c * n;
        p.setPen(gridColour);
        // Ends at the lowest grid line, which moves with f and g because g is rounded down.
        p.drawLine(x, kGridTop, x, f * g + kGridTop);
        if (n % 2 == 0)
            canvas.CentredText(x, h - 15, QString::number(n * rpmStep));
    }
    // The table holds units of 2 kPa.
    const EcuMirror& m = bound_.Mirror();
    // d × f is the pressure at the top line. With a range of 250, a byte of 75 means 150 kPa: (250
    // - 150) × g / 50 is 2g below the top, exactly on the line labelled 150.
    QPolygon curve;
    for (int n = 0; n < kSites; ++n)
        curve << QPoint(kGridLeft + c * n, (d * f - 2 * m.Byte(kMapTable + n)) * g / d + kGridTop);
    p.setPen(Qt::black);
    p.drawPolyline(curve);
}
