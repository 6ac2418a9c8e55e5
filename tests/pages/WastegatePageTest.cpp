// The "Wastegate" page on real widgets: edits of both rows and the boost
// parameters reach the image with the page's scales, the page's bytes
// arriving from the ECU are shown and never echoed, the PID description and
// warning, and the two graphs: their MAP scale, RPM labels, width and redraws.
#include "pages/WastegatePage.h"
#include "PageTestSupport.h"

#include "link/ECUBridge.h"
#include "maps/ImageView.h"
#include "support/RawMirror.h"

#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Offsets of the two rows of sixteen sites. The rows adjoin, 3392 + 16 = 3408, and PageBytes()
// relies on that to cover both with one loop.
constexpr int kDuty = 3392;
constexpr int kMapSet = 3408;
// Every byte the page binds.
std::vector<int> PageBytes()
{
    // Gives 39 offsets: 32 for the rows, 3392 to 3423, then the seven single parameter bytes. The
    // order is the same on each call, so saved values can be matched by position.
    std::vector<int> out;
    for (int k = kDuty; k < kMapSet + 16; ++k) out.push_back(k);
    for (int k : {4388, 4389, 4390, 4392, 4393, 4418, 4419}) out.push_back(k);
    return out;
}

class WastegateFixture : public PageFixture<WastegatePage> {
protected:
    WastegateFixture()
    {
        page.resize(1400, 900);
        // The lambda reads rpmStep at each call, so a test that changes the member needs only a
        // refresh, not a new source.
        page.SetRpmStepSource([this] { return rpmStep; });
    }
    // Changes states only, not values: Clean gives a baseline against which an edit stands out,
    // Fresh stands for bytes just read from the ECU.
    void MarkPageBytes(SyncState s)
    {
        for (int k : PageBytes()) Raw(mirror).SetState(k, s);
    }
    static std::vector<std::string> Texts(const ImageView* view)
    {
        std::vector<std::string> out;
        for (const ImageView::Text& t : view->Texts()) out.push_back(t.text.toStdString());
        return out;
    }
    // The value labels down the left edge of the MAP graph (x = 0).
    std::vector<std::string> MapScale() const
    {
        std::vector<std::string> out;
        for (const ImageView::Text& t : page.WGMAPImage->Texts())
            if (t.at.x() == 0)
                out.push_back(t.text.toStdString());
        return out;
    }
    bool Black(const ImageView* view, int x, int y) const
    {
        // Coordinates are those of the image, not of the page. The colour must match exactly, so a
        // grey or coloured pixel does not count.
        return view->Image().pixelColor(x, y) == QColor(Qt::black);
    }

    int rpmStep = 500;
};

// --- edits ------------------------------------------------------------------

TEST_F(WastegateFixture, AnEditStoresItsValueAndMarksOnlyItsByte)
{
    // Duty cycles are stored as shown. Targets are halved with the remainder dropped, so 151 gives
    // 75 and 400 gives 200. Gains are signed bytes: -5 is 256 - 5 = 251, 0xFB. A delay of 1000 ms
    // becomes 23 ticks.
    struct {
        QSpinBox* spin;
        int shown;
        int offset;
        int stored;
    } const cases[] = {
        {page.WGDCEdit0, 35, 3392, 35},       {page.WGDCEdit15, 100, 3407, 100},
        {page.MapSetEdit0, 200, 3408, 100},   {page.MapSetEdit7, 151, 3415, 75},
        {page.MapSetEdit15, 400, 3423, 200},  {page.WGPGainEdit, -5, 4388, 0xFB},
        {page.WGIGainEdit, 100, 4389, 100},   {page.WGDGainEdit, -100, 4390, 0x9C},
        {page.WastegateMinTPS, 40, 4392, 40}, {page.WastegateDelay, 1000, 4393, 23},
        {page.MaxWGEdit, 85, 4418, 85},       {page.WastegateMinMAP, 255, 4419, 255},
    };
    for (const auto& c : cases) {
        const std::string name = c.spin->objectName().toStdString();
        // Clears the WritePending left by the case before; without it the count below would grow
        // with each row.
        MarkPageBytes(Clean);
        c.spin->setValue(c.shown);
        EXPECT_EQ(mirror.Byte(c.offset), c.stored) << name << " = " << c.shown;
        EXPECT_EQ(mirror.State(c.offset), WritePending) << name;
        EXPECT_EQ(WritePendingCount(), 1) << name;
    }
}

TEST_F(WastegateFixture, ATargetOf151KpaIsStoredAs75AndReadBackAs150)
{
    MarkPageBytes(Clean);
    page.MapSetEdit3->setValue(151);
    EXPECT_EQ(mirror.Byte(3411), 75);
    // The ECU's byte comes back from the next read.
    Raw(mirror).SetState(3411, Fresh);
    // The box steps from 151 to 150 here, which fires its change signal. That must not count as an
    // edit, or the byte would be queued for writing again.
    page.RefreshWastegatePage();
    EXPECT_EQ(page.MapSetEdit3->value(), 150);
    EXPECT_EQ(mirror.Byte(3411), 75);
    EXPECT_EQ(mirror.State(3411), Clean);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- values from the ECU ----------------------------------------------------

TEST_F(WastegateFixture, ARefreshOfEveryByteEchoesNothing)
{
    for (int seed : {0x00, 0xFF, 0x5A, 0x17, 0x80}) {
        std::vector<std::uint8_t> before;
        for (int k : PageBytes()) {
            // The multiplier is odd, so neighbouring offsets get different bytes. Offset 4393, the
            // delay, gets 237 with seed 0x00, more ticks than its box can show, and the clamped
            // value must not come back as a write.
            Raw(mirror).SetByte(k, static_cast<std::uint8_t>(seed ^ (k * 37)));
            before.push_back(mirror.Byte(k));
        }
        MarkPageBytes(Fresh);
        page.RefreshWastegatePage();
        std::size_t i = 0;
        for (int k : PageBytes()) {
            EXPECT_EQ(mirror.Byte(k), before[i++]) << "seed " << seed << " offset " << k;
            EXPECT_EQ(mirror.State(k), Clean) << "seed " << seed << " offset " << k;
        }
        EXPECT_EQ(WritePendingCount(), 0) << "seed " << seed;
    }
}

TEST_F(WastegateFixture, FreshValuesAreShownInThePagesUnitsAndOrder)
{
    std::vector<std::string> shown;
    for (QSpinBox* spin : page.findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged,
                         [&shown, spin] { shown.push_back(spin->objectName().toStdString()); });
    // QSpinBox signals only a real change, so each byte needs a value that its box does not hold
    // yet, or the name would be missing from the list.
    for (int k : PageBytes()) Raw(mirror).SetByte(k, 0x41);
    Raw(mirror).SetByte(4388, 0xF6);  // -10
    Raw(mirror).SetByte(4393, 0xFF);  // 255 ticks, beyond 5000 ms
    MarkPageBytes(Fresh);
    page.RefreshWastegatePage();

    std::vector<std::string> want;
    // The expected order is not that of the offsets: duty row, then the seven parameters, then the
    // MAP row, although the two rows adjoin in memory.
    for (int n = 0; n < 16; ++n) want.push_back("WGDCEdit" + std::to_string(n));
    for (const char* name : {"WGPGainEdit", "WGIGainEdit", "WGDGainEdit", "MaxWGEdit",
                             "WastegateMinTPS", "WastegateMinMAP", "WastegateDelay"})
        want.push_back(name);
    for (int n = 0; n < 16; ++n) want.push_back("MapSetEdit" + std::to_string(n));
    EXPECT_EQ(shown, want);
    EXPECT_EQ(page.WGDCEdit4->value(), 65);
    EXPECT_EQ(page.MapSetEdit4->value(), 130);
    EXPECT_EQ(page.WGPGainEdit->value(), -10);
    EXPECT_EQ(page.WastegateDelay->value(), 5000);
    EXPECT_EQ(WritePendingCount(), 0);
}

// --- description and warning ------------------------------------------------

TEST_F(WastegateFixture, TheBoostControllerIsDescribedWithUnitScales)
{
    // p, i and d are raw bytes, taken as signed: 0xFB is -5 and 0x80 is -128. One negative
    // coefficient is enough for the warning, as the last two rows show for p and for i.
    struct {
        int p, i, d;
        const char* mode;
        const char* poles;
        const char* zeros;
        bool warned;
    } const cases[] = {
        {0, 0, 0, "Open loop", "", "", false},
        {5, 5, 5, "PID", "Pole: 0", "Zeroes: -11 ± 20j", false},
        {0xFB, 0, 0, "Proportional only", "Poles: none", "Zeroes: none", true},
        {10, 0x80, 0, "Prop + integral", "Pole: 0", "Zero: -2.9e+02", true},
    };
    // isHidden() reads the label's own flag. isVisible() would be false throughout, since this
    // test does not show the page.
    EXPECT_TRUE(page.WGNegWarning->isHidden()) << "hidden at start";
    for (const auto& c : cases) {
        Raw(mirror).SetByte(4388, static_cast<std::uint8_t>(c.p));
        Raw(mirror).SetByte(4389, static_cast<std::uint8_t>(c.i));
        Raw(mirror).SetByte(4390, static_cast<std::uint8_t>(c.d));
        page.RefreshWastegatePage();
        EXPECT_EQ(page.WGPID1->text().toStdString(), c.mode) << c.p << "/" << c.i << "/" << c.d;
        EXPECT_EQ(page.WGPID2->text().toStdString(), c.poles) << c.p << "/" << c.i << "/" << c.d;
        EXPECT_EQ(page.WGPID3->text().toStdString(), c.zeros) << c.p << "/" << c.i << "/" << c.d;
        EXPECT_EQ(!page.WGNegWarning->isHidden(), c.warned) << c.p << "/" << c.i << "/" << c.d;
    }
    EXPECT_EQ(page.WGNegWarning->text(), "Warning: -ve coefficient");
}

// --- graphs -------------------------------------------------------------------

TEST_F(WastegateFixture, TheMapScaleFollowsTheSensorsUpperPressure)
{
    // Up to 200 the scale steps by 20, above it by 50, and the top is rounded up to a whole step:
    // 201 gives 250. A range of 0 still yields one step.
    struct {
        int range;
        std::vector<std::string> scale;
    } const cases[] = {
        {250, {"250", "200", "150", "100", "50", "0"}},
        {200, {"200", "180", "160", "140", "120", "100", "80", "60", "40", "20", "0"}},
        {201, {"250", "200", "150", "100", "50", "0"}},
        {0, {"20", "0"}},
    };
    for (const auto& c : cases) {
        Raw(mirror).SetWord(4292, static_cast<std::uint16_t>(c.range));
        // Set on another page (Clean here): the graph still follows it.
        page.RefreshWastegatePage();
        EXPECT_EQ(MapScale(), c.scale) << "range " << c.range;
    }
    // 250 kPa: five steps of (215 - 40) / 5 = 35 pixels; a target of 100 kPa
    // (stored 50) at site 0 lies on the line labelled 100, y = 3 * 35 + 12.
    Raw(mirror).SetWord(4292, 250);
    for (int n = 0; n < 16; ++n) Raw(mirror).SetByte(kMapSet + n, 50);
    page.DrawWastegateGraphs();
    EXPECT_TRUE(Black(page.WGMAPImage, 40, 117));
}

TEST_F(WastegateFixture, TheRpmLabelsFollowTheMapsStepButTheHeadingsStay)
{
    page.DrawWastegateGraphs();
    auto rpmLabels = [this] {
        std::vector<std::string> out;
        // Labels at x = 0 belong to the duty scale; the others are the RPM labels, one for every
        // second site: 14 * 500 = 7000.
        for (const ImageView::Text& t : page.WGDCImage->Texts())
            if (t.at.x() != 0)
                out.push_back(t.text.toStdString());
        return out;
    };
    EXPECT_EQ(rpmLabels(), (std::vector<std::string>{"0", "1000", "2000", "3000", "4000", "5000",
                                                     "6000", "7000"}));
    // The last label becomes 14 * 250 = 3500 and site 15 stands for 3750, yet a heading must still
    // read 7500, which is 15 * 500.
    rpmStep = 250;
    page.RefreshWastegatePage();
    EXPECT_EQ(rpmLabels(), (std::vector<std::string>{"0", "500", "1000", "1500", "2000", "2500",
                                                     "3000", "3500"}));
    std::vector<std::string> headings;
    for (const QLabel* label : page.findChildren<QLabel*>())
        headings.push_back(label->text().toStdString());
    EXPECT_NE(std::find(headings.begin(), headings.end(), "7500"), headings.end());
}

TEST_F(WastegateFixture, TheDutyCurveIsRedrawnWhenItsBytesArriveAndOnEdits)
{
    page.DrawWastegateGraphs();
    // The duty scale spans 180 pixels, from y = 192 at 0 % to y = 12 at 100 %, so 50 % lies at 192
    // - 90 = 102.
    EXPECT_TRUE(Black(page.WGDCImage, 40, 192)) << "duty 0 at site 0";
    // 100 % at site 0 arrives from the ECU: y = 12.
    Raw(mirror).SetByte(kDuty, 100);
    Raw(mirror).SetState(kDuty, Fresh);
    page.RefreshWastegatePage();
    EXPECT_TRUE(Black(page.WGDCImage, 40, 12));
    EXPECT_FALSE(Black(page.WGDCImage, 40, 192));
    // 50 % typed at site 0: y = 102.
    page.WGDCEdit0->setValue(50);
    EXPECT_TRUE(Black(page.WGDCImage, 40, 102));
}

TEST_F(WastegateFixture, ResizingThePageSpreadsTheSitesOverItsWidth)
{
    // Qt holds back the resize events of hidden widgets, so without this the image would not
    // follow the page's width.
    page.show();
    auto siteX = [this](int n) {
        const int left = page.WGDCImage->mapTo(&page, QPoint(0, 0)).x();
        // The division comes first, so the sites stand a whole number of pixels apart. With a left
        // edge at 10, a page 1400 wide gives 1330 / 15 = 88 and puts site 15 at 40 + 88 * 15 =
        // 1360.
        return 40 + (page.width() - left - 60) / 15 * n;
    };
    auto blackAtSite15 = [this](int x) {
        // duty 0: the curve's last point lies on the bottom line.
        return Black(page.WGDCImage, x, 192);
    };
    for (int width : {1400, 1700}) {
        page.resize(width, 900);
        QApplication::processEvents();
        const int x15 = siteX(15);
        EXPECT_TRUE(blackAtSite15(x15)) << "width " << width;
        // One pixel further is not black, so the curve ends exactly at site 15.
        EXPECT_FALSE(Black(page.WGDCImage, x15 + 1, 192)) << "width " << width;
        EXPECT_LE(x15, page.WGDCImage->width()) << "the last site lies inside the image";
    }
}

}  // namespace
