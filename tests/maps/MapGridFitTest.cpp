// How the "Tuning" page fits its views to the room it has: the text grid's
// scroll bars (shown only when the grid does not fit, following the cursor,
// dragged by hand, gone again when the page grows) and the surface's width.
#include "link/ECUBridge.h"
#include "maps/GraphicMapView.h"
#include "maps/MapColours.h"
#include "maps/MapKeys.h"
#include "maps/TextMapPanel.h"
#include "maps/TextMapView.h"
#include "maps/TuningTab.h"
#include "mirror/BoundControls.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class MapGridFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab = new TuningTab(bound, ecu, &host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab);
        host.resize(tab->sizeHint());
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        tab->FocusMapEditor();
        tab->RedrawMaps();
    }

    void Resize(int width, int height)
    {
        host.resize(width, height);
        QApplication::processEvents();
    }

    void Press(Qt::Key key, int times)
    {
        for (int i = 0; i < times; ++i) QTest::keyClick(&host, key);
    }

    // The cell of map site (r, l) where the grid shows it now.
    QRect SiteRect(int r, int l) const
    {
        const MapEditorState& s = tab->State();
        return TextMapView::CellRect(r - s.FirstRpmSite, l - s.FirstLoadSite);
    }

    bool SiteInView(int r, int l) const
    {
        const MapEditorState& s = tab->State();
        return r >= s.FirstRpmSite && l >= s.FirstLoadSite
               && tab->TextMap->rect().contains(SiteRect(r, l));
    }

    TBigECU ecu;
    BoundControls bound{ecu.Mirror()};
    QWidget host;
    TuningTab* tab = nullptr;
};

TEST(MapScrollTest, MaxScrollIsWhatTheCursorRuleScrollsTo)
{
    // The furthest a bar goes is where the keys take the cursor at the last
    // site, so a bar and the keys always agree.
    for (const QSize view : {QSize(500, 200), QSize(1024, 250), QSize(1716, 306)}) {
        MapEditorState s;
        s.Cursor = {31, 15};
        KeepCursorVisible(s, view.width(), view.height());
        const MapSite most = MaxScroll(view.width(), view.height());
        EXPECT_EQ(most.rpm, s.FirstRpmSite) << view.width();
        EXPECT_EQ(most.load, s.FirstLoadSite) << view.height();
    }
    EXPECT_EQ(MaxScroll(1716, 306), (MapSite{0, 0}));
    EXPECT_EQ(MaxScroll(1715, 305), (MapSite{1, 1}));
    EXPECT_EQ(MaxScroll(0, 0), (MapSite{31, 15}));
}

TEST_F(MapGridFitTest, TheWholeGridShowsWithoutBarsWhenThereIsRoom)
{
    Resize(1800, tab->sizeHint().height());
    EXPECT_FALSE(tab->Panel2->HorizontalBar->isVisible());
    EXPECT_FALSE(tab->Panel2->VerticalBar->isVisible());
    EXPECT_TRUE(SiteInView(0, 0));
    EXPECT_TRUE(SiteInView(31, 15));
}

TEST_F(MapGridFitTest, TheSizeHintShowsEveryLoadRowBesideTheHorizontalBar)
{
    Resize(1024, tab->sizeHint().height());
    EXPECT_TRUE(tab->Panel2->HorizontalBar->isVisible());
    EXPECT_FALSE(tab->Panel2->VerticalBar->isVisible());
    for (int l = 0; l < kLoadSites; ++l) EXPECT_TRUE(SiteInView(0, l)) << "load site " << l;
}

TEST_F(MapGridFitTest, ASmallPageHasBarsThatFollowTheCursor)
{
    Resize(1000, 600);
    QScrollBar* across = tab->Panel2->HorizontalBar;
    QScrollBar* down = tab->Panel2->VerticalBar;
    ASSERT_TRUE(across->isVisible());
    ASSERT_TRUE(down->isVisible());
    EXPECT_FALSE(SiteInView(31, 15));
    EXPECT_EQ(across->focusPolicy(), Qt::NoFocus);

    Press(Qt::Key_Right, 31);
    Press(Qt::Key_Down, 15);
    ASSERT_EQ(tab->State().Cursor, (MapSite{31, 15}));
    EXPECT_TRUE(SiteInView(31, 15));
    EXPECT_TRUE(tab->MapFocus());
    const MapSite most = MaxScroll(tab->TextMap->width(), tab->TextMap->height());
    EXPECT_EQ(across->value(), tab->State().FirstRpmSite);
    EXPECT_EQ(across->value(), across->maximum());
    EXPECT_EQ(across->maximum(), most.rpm);
    EXPECT_EQ(down->value(), tab->State().FirstLoadSite);
    EXPECT_EQ(down->maximum(), most.load);
    // The grid is drawn scrolled: the cursor cell is the selection colour.
    const QRect cell = SiteRect(31, 15);
    EXPECT_EQ(tab->TextMap->Image().pixelColor(cell.right() - 1, cell.bottom() - 1),
              MapColours::kSelection);

    Press(Qt::Key_Left, 31);
    Press(Qt::Key_Up, 15);
    EXPECT_EQ(across->value(), 0);
    EXPECT_EQ(down->value(), 0);
}

TEST_F(MapGridFitTest, DraggingABarScrollsTheGridAndTheKeysBringTheCursorBack)
{
    Resize(1000, 600);
    const QImage before = tab->TextMap->Image();
    tab->Panel2->HorizontalBar->setValue(6);
    tab->Panel2->VerticalBar->setValue(2);
    EXPECT_EQ(tab->State().FirstRpmSite, 6);
    EXPECT_EQ(tab->State().FirstLoadSite, 2);
    EXPECT_NE(tab->TextMap->Image(), before);
    // The keyboard stays with the map, and the next key shows the cursor.
    EXPECT_TRUE(tab->MapFocus());
    Press(Qt::Key_Right, 1);
    EXPECT_EQ(tab->State().Cursor, (MapSite{1, 0}));
    EXPECT_TRUE(SiteInView(1, 0));
    EXPECT_EQ(tab->Panel2->HorizontalBar->value(), tab->State().FirstRpmSite);
}

TEST_F(MapGridFitTest, AGridThatFitsAgainScrollsBack)
{
    Resize(1000, 600);
    Press(Qt::Key_Right, 31);
    Press(Qt::Key_Down, 15);
    ASSERT_GT(tab->State().FirstRpmSite, 10);
    ASSERT_GT(tab->State().FirstLoadSite, 0);

    // Taller: every row fits, so the rows scroll back to the top.
    Resize(1400, tab->sizeHint().height() + 40);
    EXPECT_EQ(tab->State().FirstLoadSite, 0);
    EXPECT_FALSE(tab->Panel2->VerticalBar->isVisible());
    // Wider: only as far as the last column needs.
    const MapSite most = MaxScroll(tab->TextMap->width(), tab->TextMap->height());
    EXPECT_EQ(tab->State().FirstRpmSite, most.rpm);
    EXPECT_EQ(tab->Panel2->HorizontalBar->value(), most.rpm);
    EXPECT_EQ(tab->Panel2->HorizontalBar->maximum(), most.rpm);
    EXPECT_TRUE(SiteInView(31, 15));
    EXPECT_TRUE(SiteInView(most.rpm, 0));

    Resize(1800, tab->sizeHint().height() + 40);
    EXPECT_EQ(tab->State().FirstRpmSite, 0);
    EXPECT_FALSE(tab->Panel2->HorizontalBar->isVisible());
    EXPECT_TRUE(SiteInView(0, 0));
}

}  // namespace

namespace {

TEST_F(MapGridFitTest, TheSurfaceTakesTheWholeGraphicPanelsWidth)
{
    // The x step follows the panel's width, the selector strip included.
    const struct {
        int panelWidth;
        int xStep;
        int loadShift;
    } cases[] = {
        {400, 11, 6},   // (400 - 104) * 2 / 3 = 197 over 17 sites
        {600, 16, 8},   // min(600, 350 + 175) = 525: 280 over 17 sites
        {1400, 16, 8},  // the height bounds it
    };
    // The legend stands beside the panel.
    const int legend = tab->LegendArea->width();
    for (const auto& c : cases) {
        Resize(c.panelWidth + legend, tab->sizeHint().height());
        ASSERT_EQ(tab->GraphicMapPanel->size(), QSize(c.panelWidth, 350));
        ASSERT_EQ(tab->GraphicMap->width(), c.panelWidth - 120);
        const GraphicGeometry& g = tab->GraphicMap->Geometry();
        EXPECT_EQ(g.width, c.panelWidth) << c.panelWidth;
        EXPECT_EQ(g.xStep, c.xStep) << c.panelWidth;
        EXPECT_EQ(g.loadShift, c.loadShift) << c.panelWidth;
    }
}

}  // namespace

namespace {

// Where the surface's labels end, in the view's coordinates: none may run
// past the view's right or bottom edge.
QRect LabelBounds(const GraphicMapView& view)
{
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    QRect bounds;
    for (const GraphicMapView::Text& t : view.Texts())
        bounds |= QRect(t.at, QSize(metrics.horizontalAdvance(t.text), metrics.height()));
    return bounds;
}

TEST_F(MapGridFitTest, ATallerPageGrowsTheSurfaceAndTheGridKeepsItsWholeHeight)
{
    const int gridHeight = tab->Panel2->sizeHint().height();
    struct Case {
        int width;
        int height;
    };
    // A workshop laptop's page, the page of a full-HD screen, a portrait screen.
    for (const Case c : {Case{1010, 560}, Case{1900, 900}, Case{1010, 1500}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Resize(c.width, c.height);
        const int panel = tab->GraphicMapPanel->height();
        const int grid = tab->Panel2->height();
        EXPECT_GE(panel, 350);
        EXPECT_LE(grid, gridHeight);
        if (c.height >= 350 + gridHeight + tab->Splitter1->handleWidth()) {
            // Room for everything: the grid is whole, the surface takes the rest
            // while its labels still fit beside it.
            EXPECT_EQ(grid, gridHeight);
            EXPECT_EQ(panel,
                      std::min(c.height - grid - tab->Splitter1->handleWidth(),
                               TuningTab::MaxGraphicPanelHeight(tab->GraphicMapPanel->width())));
        } else {
            // Short: the surface keeps its least, the grid scrolls.
            EXPECT_EQ(panel, 350);
            EXPECT_TRUE(tab->Panel2->VerticalBar->isVisible());
        }
        const GraphicGeometry& g = tab->GraphicMap->Geometry();
        EXPECT_EQ(g.height, panel);
        const QRect labels = LabelBounds(*tab->GraphicMap);
        EXPECT_TRUE(tab->GraphicMap->rect().contains(labels))
            << labels.right() << "," << labels.bottom() << " in " << tab->GraphicMap->width() << "x"
            << tab->GraphicMap->height();
        EXPECT_LT(g.ProjectX(g.lastRpmSite, 15), tab->GraphicMap->width());
    }
    // Back to the short page: the surface gives the room back.
    Resize(1010, 560);
    EXPECT_EQ(tab->GraphicMapPanel->height(), 350);
}

}  // namespace
