// The "Tuning" tab on real widgets: keyboard editing and its routing, the
// mouse, the rendered colours of both views, the trace, the refresh rule, the
// popup operations and the map copies with their dialogs.
#include "maps/TuningTab.h"
#include "link/ECUBridge.h"
#include "maps/AddSubUnit.h"
#include "maps/GraphicMapView.h"
#include "maps/MapColours.h"
#include "maps/MapLegend.h"
#include "maps/TextMapView.h"
#include "mirror/BoundControls.h"
#include "support/RawMirror.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Key {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

// Runs open, which must show a modal dialog of type T, and action on that
// dialog once it is open. No such dialog while open runs fails the test; one
// still not seen after about two seconds is closed so that nothing hangs.
template <class T> void WhenModal(std::function<void(T*)> action, const std::function<void()>& open)
{
    bool ran = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer.stop();
            ran = true;
            action(dialog);
        } else if (++ticks > 200) {
            timer.stop();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer.start(10);
    open();
    timer.stop();
    EXPECT_TRUE(ran) << "no " << T::staticMetaObject.className() << " was shown";
}

// How many connections listen to a signal of o (a protected count, reached
// through a pointer to member).
struct ReceiverCount : QObject {
    static int Of(const QObject* o, const char* signal)
    {
        return (o->*(&ReceiverCount::receivers))(signal);
    }
};

class TuningTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        other = new QWidget;
        auto* otherLayout = new QVBoxLayout(other);
        otherSpin = new QSpinBox(other);
        otherSpin->setRange(0, 100000);
        otherLayout->addWidget(otherSpin);
        tab = new TuningTab(bound, ecu, nullptr);
        tabs = new QTabWidget(&host);
        tabs->addTab(other, "Basic Setup");
        tabs->addTab(tab, "Tuning");
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tabs);
        host.resize(1240, 820);
        tabs->setCurrentWidget(tab);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        tab->FocusMapEditor();
        tab->RedrawMaps();
    }

    EcuMirror& M() { return ecu.Mirror(); }

    void ShowMap(int kind)
    {
        tab->FuelIgnitionChoice->setCurrentIndex(kind);
        emit tab->FuelIgnitionChoice->activated(kind);
    }

    // Keys go where the keyboard is: the focused widget, else the window.
    void Press(std::initializer_list<Key> keys)
    {
        for (const Key& k : keys) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
            QTest::keyClick(target, static_cast<Qt::Key>(k.key), k.mods);
        }
    }

    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            const int key = *c == '\n'  ? Qt::Key_Return
                            : *c == '.' ? Qt::Key_Period
                                        : Qt::Key_0 + (*c - '0');
            Press({{key}});
        }
    }

    QColor GridPixel(int r, int l)
    {
        const MapEditorState& s = tab->State();
        const QRect cell = TextMapView::CellRect(r - s.FirstRpmSite, l - s.FirstLoadSite);
        return tab->TextMap->Image().pixelColor(cell.right() - 1, cell.bottom() - 1);
    }

    // The colour inside the first triangle of quad (r, l) of a flat map.
    QColor QuadPixel(int r, int l)
    {
        const GraphicGeometry& g = tab->GraphicMap->Geometry();
        const int v = MapValue(M(), tab->MapKind(), r, l);
        const int x = (g.ProjectX(r, l) + g.ProjectX(r, l + 1) + g.ProjectX(r + 1, l)) / 3;
        const int y = (g.ProjectY(l, v) + g.ProjectY(l + 1, v) + g.ProjectY(l, v)) / 3;
        return tab->GraphicMap->Image().pixelColor(x, y);
    }

    void FillMap(int kind, int raw)
    {
        for (int r = 0; r < kRpmSites; ++r)
            for (int l = 0; l < kLoadSites; ++l) {
                const int k = MapCellOffset(kind, r, l);
                if (IsIgnitionMap(kind))
                    Raw(M()).SetByte(k, static_cast<std::uint8_t>(raw));
                else
                    Raw(M()).SetWord(k, static_cast<std::uint16_t>(raw));
            }
    }

    TBigECU ecu;
    BoundControls bound{ecu.Mirror()};
    QWidget host;
    QTabWidget* tabs = nullptr;
    QWidget* other = nullptr;
    QSpinBox* otherSpin = nullptr;
    TuningTab* tab = nullptr;
};

TEST_F(TuningTabTest, ClosingTheTabWithTheKeyboardInsideIsSafe)
{
    // Destroying the page hands the keyboard on to the next control while
    // the page is half gone; it must no longer react to focus changes.
    tab->AddMapKeyControl(otherSpin);
    tab->MaxRPMChoice->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), tab->MaxRPMChoice);
    const char* const focusChanged = SIGNAL(focusChanged(QWidget*, QWidget*));
    // Listening after the page: at each move of the keyboard during the
    // delete, the page's own connection must already be gone.
    const int withPage = ReceiverCount::Of(qApp, focusChanged);
    std::vector<int> listenersDuringDelete;
    bool deleting = true;
    QObject probe;
    QObject::connect(qApp, &QApplication::focusChanged, &probe, [&] {
        if (deleting)
            listenersDuringDelete.push_back(ReceiverCount::Of(qApp, focusChanged));
    });
    delete tab;
    tab = nullptr;
    deleting = false;
    ASSERT_FALSE(listenersDuringDelete.empty()) << "the keyboard left the page as it went";
    for (int n : listenersDuringDelete)
        EXPECT_EQ(n, withPage) << "the probe in, the page already out";

    otherSpin->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), otherSpin);
    tabs->setFocus();
    QApplication::processEvents();
}

TEST_F(TuningTabTest, TypedValuesReachTheImage)
{
    struct Case {
        int kind;
        const char* keys;
        int expected;
    };
    const Case cases[] = {
        {Ignition1, "125", 62},   // 12.4°, committed at the third digit
        {Ignition1, "5.4", 27},   // 5.4°
        {Ignition2, "9", -1},     // still pending: nothing written yet
        {Fuel1, "99999", 65534},  // beyond the range
        {Fuel1, "08500", 12750},  // 8.500 ms at the fifth digit
        {Fuel1, "8.5\n", 12750}, {Fuel2, "8\n", 12000},
        {Fuel2, "12\n", 18000},  {Fuel1, ".8\n", 12000},  // "." as the first key does nothing
        {Fuel1, "12.\n", 18000},                          // "." after two digits does nothing
    };
    for (const Case& c : cases) {
        Raw(M()).MarkAll(Clean);
        FillMap(c.kind, 1);
        ShowMap(c.kind);
        Press({{Qt::Key_Escape}});
        Type(c.keys);
        const int k = MapCellOffset(c.kind, 0, 0);
        if (c.expected < 0) {
            EXPECT_EQ(tab->State().DigitCount, 1) << c.keys;
            EXPECT_EQ(M().State(k), Clean) << c.keys;
            continue;
        }
        EXPECT_EQ(MapValue(M(), c.kind, 0, 0), c.expected) << c.keys;
        EXPECT_EQ(M().State(k), WritePending) << c.keys;
        EXPECT_EQ(tab->State().DigitCount, -1) << c.keys;
    }

    // The keypad: its digits, its decimal key (a comma on many layouts) and
    // its Enter; the comma of the main keyboard is no decimal point.
    ShowMap(Ignition1);
    Press({{Qt::Key_5, Qt::KeypadModifier},
           {Qt::Key_Comma, Qt::KeypadModifier},
           {Qt::Key_4, Qt::KeypadModifier}});
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 27);
    Press({{Qt::Key_5}, {Qt::Key_Comma}, {Qt::Key_4}});
    EXPECT_EQ(tab->State().DigitCount, 2);
    Press({{Qt::Key_Return}});
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 255);  // "54" committed: 54° cut to 51.0°
    ShowMap(Fuel1);
    Press({{Qt::Key_7, Qt::KeypadModifier},
           {Qt::Key_Period, Qt::KeypadModifier},
           {Qt::Key_2, Qt::KeypadModifier},
           {Qt::Key_Enter, Qt::KeypadModifier}});
    EXPECT_EQ(MapValue(M(), Fuel1, 0, 0), 10800);  // 7.200 ms
}

TEST_F(TuningTabTest, ShiftArrowsSpanASelectionThatAnEditFills)
{
    ShowMap(Ignition1);
    Press({{Qt::Key_Right, Qt::ShiftModifier},
           {Qt::Key_Right, Qt::ShiftModifier},
           {Qt::Key_Right, Qt::ShiftModifier}});
    EXPECT_EQ(tab->GetSelection(), (MapSelection{0, 0, 3, 0}));
    EXPECT_FALSE(tab->State().SingleCell);
    Type("20");
    Press({{Qt::Key_Return}});
    for (int r = 0; r <= 3; ++r) EXPECT_EQ(MapValue(M(), Ignition1, r, 0), 100) << r;
    EXPECT_EQ(MapValue(M(), Ignition1, 4, 0), 0);
    Press({{Qt::Key_Up}});
    EXPECT_EQ(tab->GetSelection(), (MapSelection{3, 0, 3, 0}));
    EXPECT_TRUE(tab->State().SingleCell);
    // Arrow keys wait while an entry is pending.
    Type("1");
    Press({{Qt::Key_Down}});
    EXPECT_EQ(tab->State().Cursor, (MapSite{3, 0}));
}

TEST_F(TuningTabTest, PageKeysStepTheSelection)
{
    Raw(M()).SetWord(MapCellOffset(Fuel1, 0, 0), 1501);
    Raw(M()).SetByte(MapCellOffset(Ignition1, 0, 0), 3);
    ShowMap(Fuel1);
    Type("7");  // an entry pending is dropped by the step
    Press({{Qt::Key_PageUp, Qt::ControlModifier}});
    EXPECT_EQ(MapValue(M(), Fuel1, 0, 0), 1516);
    EXPECT_EQ(tab->State().DigitCount, -1);
    EXPECT_EQ(M().State(0), WritePending);
    EXPECT_EQ(M().State(1), WritePending);
    ShowMap(Ignition1);
    Press({{Qt::Key_PageDown}});
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 0);
}

TEST_F(TuningTabTest, PageUpOverTheWholeMap)
{
    ShowMap(Ignition2);
    FillMap(Ignition2, 100);
    tab->SelectAll1Click();
    Press({{Qt::Key_PageUp}});
    for (int r = 0; r < kRpmSites; ++r)
        for (int l = 0; l < kLoadSites; ++l)
            ASSERT_EQ(MapValue(M(), Ignition2, r, l), 105) << r << "," << l;
    EXPECT_EQ(M().CountStates().writePending, 512);
}

TEST_F(TuningTabTest, CursorScrollsIntoViewOnA500PixelPage)
{
    tab->TextMap->setFixedWidth(500);
    QApplication::processEvents();
    ASSERT_EQ(tab->TextMap->width(), 500);
    for (int i = 0; i < 31; ++i) Press({{Qt::Key_Right}});
    EXPECT_EQ(tab->State().Cursor.rpm, 31);
    EXPECT_EQ(tab->State().FirstRpmSite, 24);
    // The grid was redrawn scrolled: site 31 sits in screen column 7.
    EXPECT_EQ(GridPixel(31, 0), MapColours::kSelection);
    for (int i = 0; i < 31; ++i) Press({{Qt::Key_Left}});
    EXPECT_EQ(tab->State().FirstRpmSite, 0);
}

TEST_F(TuningTabTest, KeysEditTheMapWithAnotherTabInFrontButNotAFocusedControl)
{
    ShowMap(Ignition1);
    tabs->setCurrentWidget(other);
    ASSERT_TRUE(tab->MapFocus());
    Type("30");
    Press({{Qt::Key_Return}});
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 150);

    // The map selector never acts on keys: Down moves the map cursor.
    tabs->setCurrentWidget(tab);
    tab->FuelIgnitionChoice->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), tab->FuelIgnitionChoice);
    Press({{Qt::Key_Down}});
    EXPECT_EQ(tab->FuelIgnitionChoice->currentIndex(), Ignition1);
    EXPECT_EQ(tab->State().Cursor, (MapSite{0, 1}));

    // A control of the main window registered for the map ("Read All")
    // does not click on Space; its digits edit the map.
    auto* readAll = new QPushButton("Read All", &host);
    readAll->show();
    int clicks = 0;
    QObject::connect(readAll, &QPushButton::clicked, [&clicks] { ++clicks; });
    tab->AddMapKeyControl(readAll);
    readAll->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), readAll);
    Press({{Qt::Key_Space}});
    Type("40");
    Press({{Qt::Key_Return}});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 1), 200);

    // A control that takes its own keys keeps them, and the map lets go; a
    // key it leaves unhandled does not reach the map either.
    tab->FocusMapEditor();
    Type("1");
    ASSERT_EQ(tab->State().DigitCount, 1);
    tabs->setCurrentWidget(other);
    otherSpin->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), otherSpin);
    EXPECT_FALSE(tab->MapFocus());
    otherSpin->selectAll();
    Type("42");
    Press({{Qt::Key_Return}});
    EXPECT_EQ(otherSpin->value(), 42);
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 1), 200);
    EXPECT_EQ(tab->State().DigitCount, 1);
}

TEST_F(TuningTabTest, SpaceJumpsToTheEnginesSiteWhileTheEcuAnswers)
{
    ShowMap(Fuel1);
    M().Live.Rpm = 7750;  // 15.5 rounds to 16
    Raw(M()).SetWord(kMaxMapOffset, 200);
    M().Live.MapKpa = 100;  // 7.5 rounds to 8
    Press({{Qt::Key_Space}});
    EXPECT_EQ(tab->State().Cursor, (MapSite{0, 0}));
    M().LinkFlags = PortOpen | EcuResponding;
    Type("3");
    Press({{Qt::Key_Space}});
    EXPECT_EQ(tab->State().Cursor, (MapSite{16, 8}));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{16, 8, 16, 8}));
    EXPECT_EQ(tab->State().DigitCount, 1);  // the entry stays pending
    M().Live.Rpm = 30000;
    Press({{Qt::Key_Escape}, {Qt::Key_Space}});
    EXPECT_EQ(tab->State().Cursor.rpm, 31);
}

TEST_F(TuningTabTest, FuelIgnStepsTheMapOnlyWhileTheEditorHoldsTheKeyboard)
{
    tabs->setCurrentWidget(other);
    tab->ReleaseMapFocus();
    EXPECT_TRUE(tab->NullButton->isEnabled());
    tab->FuelIgn1Click();
    EXPECT_EQ(tabs->currentWidget(), tab);
    EXPECT_EQ(tab->MapKind(), Fuel1);
    EXPECT_TRUE(tab->MapFocus());
    EXPECT_FALSE(tab->NullButton->isEnabled());
    const int expected[] = {Ignition1, Fuel2, Ignition2, Fuel1};
    for (int kind : expected) {
        tab->FuelIgn1Click();
        EXPECT_EQ(tab->MapKind(), kind);
    }
    ShowMap(Ignition2);
    EXPECT_FALSE(tab->Markastuned1->isEnabled());
    EXPECT_FALSE(tab->Markasuntuned2->isEnabled());
    ShowMap(Fuel2);
    EXPECT_TRUE(tab->Markastuned1->isEnabled());
}

TEST_F(TuningTabTest, GridColoursForSelectionEntryTraceAndCells)
{
    ShowMap(Fuel1);
    EXPECT_EQ(GridPixel(0, 0), MapColours::kSelection);
    EXPECT_EQ(GridPixel(1, 0), MapColours::kCell);
    Type("1");
    EXPECT_EQ(GridPixel(0, 0), MapColours::kSelectionEntry);
    Press({{Qt::Key_Escape}});

    tab->MapTrace->setChecked(true);
    M().Live.Rpm = 1750;  // site 4 (3.5 rounds to 4)
    M().Live.MapKpa = 100;
    Raw(M()).SetWord(kMaxMapOffset, 100);  // load site 15
    tab->MarkTrace();
    EXPECT_EQ(tab->State().TraceMarks[4 * 16 + 15], 1);
    EXPECT_EQ(GridPixel(4, 15), MapColours::kTraced);
    tab->MapTrace->setChecked(false);  // unticking clears the marks
    EXPECT_EQ(tab->State().TraceMarks[4 * 16 + 15], 0);
    EXPECT_EQ(GridPixel(4, 15), MapColours::kCell);
}

TEST_F(TuningTabTest, GridTextColoursForTunedCellsAndTheEntry)
{
    // Which colours the text of screen cell (c, b) is drawn in.
    auto inks = [this](int c, int b) {
        const QRect cell = TextMapView::CellRect(c, b);
        const QImage& image = tab->TextMap->Image();
        const QColor back = image.pixelColor(cell.right() - 1, cell.bottom() - 1);
        QSet<QRgb> found;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixel(x, y) != back.rgb())
                    found.insert(image.pixel(x, y));
        return found;
    };
    const QSet<QRgb> black{MapColours::kText.rgb()};
    Raw(M()).SetWord(MapCellOffset(Fuel1, 1, 0), 1501);  // tuned
    Raw(M()).SetWord(MapCellOffset(Fuel1, 2, 0), 1500);
    Raw(M()).SetByte(MapCellOffset(Ignition1, 2, 0), 61);  // bit 0 means nothing on an ignition map
    ShowMap(Fuel1);
    EXPECT_EQ(inks(1, 0), QSet<QRgb>{MapColours::kTunedText.rgb()});
    EXPECT_EQ(inks(2, 0), black);
    EXPECT_EQ(inks(-1, 0), black);  // load header
    EXPECT_EQ(inks(0, -1), black);  // RPM header
    EXPECT_EQ(tab->TextMap->Image().pixelColor(TextMapView::CellRect(-1, 0).topLeft()),
              MapColours::ButtonFace());

    // While digits are typed the cursor cell is written in white; the rest
    // of the selection keeps its own text colour.
    Press({{Qt::Key_Right}, {Qt::Key_Right, Qt::ShiftModifier}});
    Type("3");
    EXPECT_EQ(inks(2, 0), QSet<QRgb>{MapColours::kEntryText.rgb()});
    EXPECT_EQ(inks(1, 0), QSet<QRgb>{MapColours::kTunedText.rgb()});
    Press({{Qt::Key_Escape}});
    ShowMap(Ignition1);
    EXPECT_EQ(inks(3, 0), black);
    EXPECT_EQ(inks(2, 0), black);
}

TEST_F(TuningTabTest, GraphicColoursTunedLiveAndSelection)
{
    FillMap(Fuel1, 1500);
    for (int r = 10; r <= 12; ++r)
        for (int l = 8; l <= 10; ++l) Raw(M()).SetWord(MapCellOffset(Fuel1, r, l), 1501);
    ShowMap(Fuel1);
    const int flat = ShadeIntensity(ShadeLevel({0, 0, 0}, {0, 1, 0}, {1, 0, 0}));
    EXPECT_EQ(QuadPixel(5, 5), QColor(flat, flat, flat));  // untuned: grey
    EXPECT_EQ(QuadPixel(10, 8), QColor(flat, flat, 0));    // all four corners tuned: yellow
    EXPECT_EQ(QuadPixel(11, 9), QColor(flat, flat, 0));
    EXPECT_EQ(QuadPixel(0, 0), QColor(0, 0, flat));  // around the cursor: blue

    // The live position shows while the ECU answers.
    M().LinkFlags = PortOpen | EcuResponding;
    M().Live.Rpm = 3 * 500 + 100;
    Raw(M()).SetWord(kMaxMapOffset, 150);
    M().Live.MapKpa = 60;  // load quad 6
    tab->RefreshMapArea();
    EXPECT_EQ(QuadPixel(3, 6), QColor(flat, 0, flat));
    EXPECT_EQ(QuadPixel(3, 12), QColor(flat, 0, 0));
    EXPECT_EQ(QuadPixel(14, 6), QColor(0, flat, 0));
    // ...and disappears when it stops answering.
    M().LinkFlags = PortOpen;
    tab->RefreshMapArea();
    EXPECT_EQ(QuadPixel(3, 6), QColor(flat, flat, flat));
}

// Contrast ratio of two colours by their relative luminance (1 … 21).
double Contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
               + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(TuningTabTest, TheLegendListsTheColoursTheViewsDraw)
{
    // A flat fuel map with a tuned block, the engine on it and a selection.
    FillMap(Fuel1, 1500);
    for (int r = 10; r <= 12; ++r)
        for (int l = 8; l <= 10; ++l) Raw(M()).SetWord(MapCellOffset(Fuel1, r, l), 1501);
    Raw(M()).SetWord(kMaxMapOffset, 150);
    ShowMap(Fuel1);
    M().LinkFlags = PortOpen | EcuResponding;
    M().Live.Rpm = 5000;   // RPM site and quad 10
    M().Live.MapKpa = 80;  // load site and quad 8
    tab->RefreshMapArea();

    QStringList texts;
    QSet<QRgb> surface;
    const QImage& graphic = tab->GraphicMap->Image();
    for (int y = 0; y < graphic.height(); ++y)
        for (int x = 0; x < graphic.width(); ++x) surface.insert(graphic.pixel(x, y));
    for (const LegendEntry& e : SurfaceLegend(Fuel1)) {
        texts << e.text;
        if (!e.shaded)
            EXPECT_TRUE(surface.contains(e.fill.rgb())) << e.text.toStdString();
    }

    // The engine has run on a tuned cell; then digits are being typed.
    QSet<QRgb> grid;
    auto collectGrid = [&] {
        const QImage& cells = tab->TextMap->Image();
        for (int y = 0; y < cells.height(); ++y)
            for (int x = 0; x < cells.width(); ++x) grid.insert(cells.pixel(x, y));
    };
    tab->MapTrace->setChecked(true);
    tab->MarkTrace();
    collectGrid();
    Type("8");
    collectGrid();
    for (const LegendEntry& e : GridLegend(Fuel1)) {
        texts << e.text;
        EXPECT_TRUE(grid.contains(e.fill.rgb())) << e.text.toStdString();
        EXPECT_TRUE(grid.contains(e.ink.rgb())) << e.text.toStdString();
    }
    EXPECT_EQ(tab->Legend->EntryTexts(), texts);
    Press({{Qt::Key_Escape}});

    // A tuned cell the engine has run on still reads, as does any other.
    for (const QColor& ink : {MapColours::kText, MapColours::kTunedText}) {
        EXPECT_GE(Contrast(ink, MapColours::kTraced), 3.5) << ink.name().toStdString();
        EXPECT_GE(Contrast(ink, MapColours::kCell), 4.5) << ink.name().toStdString();
    }
    EXPECT_GE(Contrast(MapColours::kEntryText, MapColours::kSelectionEntry), 4.5);

    // An ignition map has no tuned cells to explain.
    ShowMap(Ignition1);
    const QStringList ignition = tab->Legend->EntryTexts();
    EXPECT_FALSE(ignition.contains("Not tuned yet"));
    EXPECT_FALSE(ignition.contains("Tuned cell"));
    EXPECT_TRUE(ignition.contains("Engine is here"));
}

TEST_F(TuningTabTest, BothViewsNameTheirUnits)
{
    struct Case {
        int kind;
        int fuelMode;
        int maxMap;
        const char* value;
        const char* load;
        const char* valueUnit;  // ending of the surface's value labels
        const char* loadUnit;   // ending of its eight load labels
    };
    const Case cases[] = {
        {Fuel1, 1, 200, "Fuel 1: injection time in ms", "Load: kPa (manifold pressure)", " ms",
         " kPa"},
        // In mode 1 a map 2 is tuned on throttle.
        {Fuel2, 1, 200, "Fuel 2: injection time in ms", "Load: % throttle", " ms", "%"},
        {Ignition1, 1, 200, "Ignition 1: spark advance in °", "Load: kPa (manifold pressure)", "°",
         " kPa"},
        {Ignition2, 0, 0, "Ignition 2: spark advance in °", "Load: % throttle", "°", "%"},
    };
    FillMap(Fuel1, 6000);
    FillMap(Fuel2, 6000);
    FillMap(Ignition1, 100);
    FillMap(Ignition2, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(MapName(c.kind).toStdString());
        Raw(M()).SetWord(kMaxMapOffset, static_cast<std::uint16_t>(c.maxMap));
        Raw(M()).SetByte(kFuelTuneModeOffset, static_cast<std::uint8_t>(c.fuelMode));
        Raw(M()).SetByte(kIgnTuneModeOffset, static_cast<std::uint8_t>(c.fuelMode));
        ShowMap(c.kind);
        EXPECT_EQ(tab->Legend->ValueCaption->text(), QString::fromUtf8(c.value));
        EXPECT_EQ(tab->Legend->LoadCaption->text(), QString::fromUtf8(c.load));
        int values = 0, loads = 0, rpmUnit = 0;
        for (const GraphicMapView::Text& t : tab->GraphicMap->Texts()) {
            values += t.text.endsWith(QString::fromUtf8(c.valueUnit));
            loads += t.text.endsWith(QString::fromUtf8(c.loadUnit));
            rpmUnit += t.text == "x 1000 RPM";
        }
        EXPECT_GE(values, 1);
        EXPECT_EQ(loads, 8);
        EXPECT_EQ(rpmUnit, 1);
        // The grid's corner names the unit of its header row.
        const QRect corner = TextMapView::CellRect(-1, -1);
        const QImage& cells = tab->TextMap->Image();
        int ink = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                ink += cells.pixelColor(x, y) == MapColours::kText;
        EXPECT_GT(ink, 10);
    }
}

TEST_F(TuningTabTest, IgnitionMapIsDrawnHighLoadInFront)
{
    ShowMap(Ignition1);
    const GraphicGeometry& g = tab->GraphicMap->Geometry();
    EXPECT_GT(g.ProjectY(15, 0), g.ProjectY(0, 0));  // nearer the viewer is lower on screen
    ShowMap(Fuel1);
    EXPECT_GT(tab->GraphicMap->Geometry().ProjectY(0, 0),
              tab->GraphicMap->Geometry().ProjectY(15, 0));
}

TEST_F(TuningTabTest, FreshMapBytesRedrawBothViewsOnceAndBecomeClean)
{
    ShowMap(Ignition2);
    FillMap(Ignition2, 50);
    tab->RedrawMaps();
    const QImage graphicBefore = tab->GraphicMap->Image();
    const QImage gridBefore = tab->TextMap->Image();
    Raw(M()).SetByte(MapCellOffset(Ignition2, 5, 5), 200);
    Raw(M()).SetState(MapCellOffset(Ignition2, 5, 5), Fresh);
    tab->RefreshMapArea();
    EXPECT_EQ(M().State(MapCellOffset(Ignition2, 5, 5)), Clean);
    EXPECT_NE(tab->GraphicMap->Image(), graphicBefore);
    EXPECT_NE(tab->TextMap->Image(), gridBefore);
}

TEST_F(TuningTabTest, MouseSelectsAndRightClickKeepsAMultiCellSelection)
{
    ShowMap(Fuel1);
    auto at = [](int r, int l) { return TextMapView::CellRect(r, l).center(); };
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, {}, at(2, 3));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{2, 3, 2, 3}));
    QTest::mousePress(tab->TextMap, Qt::LeftButton, {}, at(2, 3));
    QTest::mouseMove(tab->TextMap, at(5, 6));
    QTest::mouseRelease(tab->TextMap, Qt::LeftButton, {}, at(5, 6));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{2, 3, 5, 6}));
    EXPECT_FALSE(tab->State().SingleCell);
    QTest::mouseClick(tab->TextMap, Qt::RightButton, {}, at(4, 4));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{2, 3, 5, 6}));
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, {}, at(8, 8));
    QTest::mouseClick(tab->TextMap, Qt::RightButton, {}, at(9, 1));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{9, 1, 9, 1}));
    // A press on the headers lands on the nearest cell.
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{0, 0, 0, 0}));
    EXPECT_TRUE(tab->MapFocus());
    // Shift+click extends the selection from its anchor, either way.
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, {}, at(3, 2));
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, Qt::ShiftModifier, at(6, 7));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{3, 2, 6, 7}));
    QTest::mouseClick(tab->TextMap, Qt::LeftButton, Qt::ShiftModifier, at(1, 1));
    EXPECT_EQ(tab->GetSelection(), (MapSelection{1, 1, 3, 2}));
    EXPECT_FALSE(tab->State().SingleCell);
}

TEST_F(TuningTabTest, RpmStepAndMaxDisplayRpmSetTheLastSite)
{
    tab->MAPRPMStepChange(200);
    EXPECT_EQ(M().Word(kRpmStepOffset), 200);
    EXPECT_EQ(M().State(kRpmStepOffset), WritePending);
    tab->MaxRPMChoice->setCurrentIndex(tab->MaxRPMChoice->findText("15500"));
    emit tab->MaxRPMChoice->activated(tab->MaxRPMChoice->currentIndex());
    EXPECT_EQ(tab->State().LastRpmSite, 31);
    tab->MAPRPMStepChange(500);
    tab->MaxRPMChoice->setCurrentIndex(0);
    emit tab->MaxRPMChoice->activated(0);
    EXPECT_EQ(tab->State().LastRpmSite, 8);
    // The grid's RPM headers follow the step selector.
    int selector = 250;
    tab->SetRpmStepSelector([&selector] { return selector; });
    tab->DrawTextMap();
    EXPECT_EQ(tab->RpmStep(), 250);
    selector = 0;
    tab->DrawTextMap();
    EXPECT_EQ(tab->RpmStep(), 500);
    tab->SetRpmStepSelector({});
    // A stored step arriving from the ECU keeps "Max Display RPM" meaning RPM.
    tab->MaxRPMChoice->setCurrentIndex(tab->MaxRPMChoice->findText("6000"));
    tab->SetRpmStep(200);
    EXPECT_EQ(tab->State().LastRpmSite, 30);
    tab->SetRpmStep(400);  // not a step the maps know: works as 500
    EXPECT_EQ(tab->RpmStep(), 500);
    EXPECT_EQ(tab->State().LastRpmSite, 12);
}

TEST_F(TuningTabTest, PercentageDialogScalesOnOkOnly)
{
    ShowMap(Ignition1);
    Raw(M()).SetByte(MapCellOffset(Ignition1, 0, 0), 250);
    WhenModal<TAddSubForm>(
        [](TAddSubForm* d) {
            EXPECT_EQ(d->windowTitle(), "Change map by...");
            d->Amount->setValue(10);
            d->OKButton->click();
        },
        [&] { tab->Add101Click(); });
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 255);

    Raw(M()).SetByte(MapCellOffset(Ignition1, 0, 0), 100);
    Raw(M()).MarkAll(Clean);
    WhenModal<TAddSubForm>(
        [](TAddSubForm* d) {
            EXPECT_EQ(d->Amount->value(), 10);  // the last amount is kept
            d->Amount->setValue(-50);
            d->CancelButton->click();
        },
        [&] { tab->Add101Click(); });
    EXPECT_EQ(MapValue(M(), Ignition1, 0, 0), 100);
    EXPECT_EQ(M().CountStates().writePending, 0);
}

TEST_F(TuningTabTest, PopupEntriesActOnTheSelection)
{
    ShowMap(Fuel2);
    Press({{Qt::Key_Menu}});
    EXPECT_TRUE(tab->MapManipulation->isVisible());
    tab->MapManipulation->close();
    tab->FocusMapEditor();
    Press({{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}});
    tab->Markastuned1Click();
    EXPECT_EQ(M().CountStates().writePending, 4);
    for (int r = 0; r <= 1; ++r)
        for (int l = 0; l <= 1; ++l) EXPECT_TRUE(IsTunedFuel(MapValue(M(), Fuel2, r, l)));
    EXPECT_EQ(GridPixel(2, 0), MapColours::kCell);
    tab->Markasuntuned2Click();
    EXPECT_FALSE(IsTunedFuel(MapValue(M(), Fuel2, 0, 0)));

    ShowMap(Ignition1);
    Raw(M()).SetByte(MapCellOffset(Ignition1, 0, 0), 20);
    Raw(M()).SetByte(MapCellOffset(Ignition1, 2, 0), 23);
    Press({{Qt::Key_Left},
           {Qt::Key_Up},
           {Qt::Key_Right, Qt::ShiftModifier},
           {Qt::Key_Right, Qt::ShiftModifier}});
    ASSERT_EQ(tab->GetSelection(), (MapSelection{0, 0, 2, 0}));
    tab->Interpolate1Click();
    EXPECT_EQ(MapValue(M(), Ignition1, 1, 0), 22);
    tab->SelectAll1Click();
    EXPECT_EQ(tab->GetSelection(), (MapSelection{0, 0, 31, 15}));
}

TEST_F(TuningTabTest, MapCopiesAskFirst)
{
    Raw(M()).SetWord(MapCellOffset(Fuel1, 3, 3), 1501);
    WhenModal<QMessageBox>(
        [](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Are you sure you want to copy fuel map 1 into fuel map 2?");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            box->button(QMessageBox::No)->click();
        },
        [&] { tab->CopyFuel1Fuel21Click(); });
    EXPECT_EQ(MapValue(M(), Fuel2, 3, 3), 0);
    EXPECT_EQ(M().CountStates().writePending, 0);

    WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); },
                           [&] { tab->CopyFuel1Fuel21Click(); });
    EXPECT_EQ(MapValue(M(), Fuel2, 3, 3), 1501);
    EXPECT_EQ(M().CountStates().writePending, 1024);

    Raw(M()).MarkAll(Clean);
    WhenModal<QMessageBox>(
        [](QMessageBox* box) {
            EXPECT_EQ(box->text(),
                      "Are you sure you want to copy ignition map 1 into ignition map 2?");
            box->button(QMessageBox::Yes)->click();
        },
        [&] { tab->CopyIgnition1Ignition21Click(); });
    EXPECT_EQ(M().CountStates().writePending, 512);
    for (int k = 2560; k < 3072; ++k) ASSERT_EQ(M().State(k), WritePending) << k;
}

}  // namespace

namespace {

// Digits typed into one map and not committed never land in another map.
TEST_F(TuningTabTest, ChangingTheShownMapDropsThePendingEntry)
{
    const std::function<void()> changes[] = {
        [this] { tab->FuelIgn1Click(); },  // F5 while the map has the keys
        [this] { ShowMap(Ignition1); },    // the map choice
    };
    for (const auto& change : changes) {
        Raw(M()).MarkAll(Clean);
        ShowMap(Fuel1);
        Type("12");
        ASSERT_EQ(tab->State().DigitCount, 2);
        change();
        ASSERT_EQ(tab->MapKind(), Ignition1);
        EXPECT_EQ(tab->State().DigitCount, -1);
        Type("\n");
        EXPECT_EQ(M().State(MapCellOffset(Ignition1, 0, 0)), Clean);
        EXPECT_EQ(M().State(MapCellOffset(Fuel1, 0, 0)), Clean);
    }
    // "Select All" keeps what is being typed.
    ShowMap(Fuel1);
    Type("8");
    tab->SelectAll1->trigger();
    EXPECT_EQ(tab->State().DigitCount, 1);
}

// A layout that needs Shift for digits reports another key code with the
// digit as its text (Shift+& gives "1"): the digit is what is entered.
TEST_F(TuningTabTest, DigitsComeFromTheKeysTextOnEveryLayout)
{
    Raw(M()).MarkAll(Clean);
    FillMap(Fuel1, 1);
    ShowMap(Fuel1);
    Press({{Qt::Key_Escape}});
    const struct {
        int key;
        const char* text;
    } keys[] = {{Qt::Key_Ampersand, "1"}, {Qt::Key_Eacute, "2"}, {Qt::Key_Return, "\r"}};
    for (const auto& k : keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::ShiftModifier, QString::fromLatin1(k.text));
        QApplication::sendEvent(target, &press);
    }
    EXPECT_EQ(MapValue(M(), Fuel1, 0, 0), 18000);  // "12" ms
    EXPECT_EQ(MapKeyCode(Qt::Key_Ampersand, QStringLiteral("&")), Qt::Key_Ampersand);
}

}  // namespace
