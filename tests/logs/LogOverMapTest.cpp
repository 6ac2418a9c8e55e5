// "Show Log" on the Tuning page: the log over the shown map's grid (samples
// and means coloured on the legend, values readable, the map's own axes), a
// file that is no log, and corrections from the log previewed and applied
// as one undo step that names the log.
#include "logs/LogOverMap.h"
#include "LogFixtures.h"
#include "link/ECUBridge.h"
#include "loganalysis/Channels.h"
#include "logs/LogCorrectionForm.h"
#include "maps/MapColours.h"
#include "maps/TuningTab.h"
#include "mirror/BoundControls.h"
#include "mirror/EditHistory.h"
#include "support/RawMirror.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the log panel on a real Tuning page against a mirror with known contents. SetUp fills the
// mirror, then builds the tab and the panel on it; a test writes a log into dir, names it in
// chosen and calls the panel's click handlers, as a user would. Results are read back from the
// panel's samples, the drawn grid image, the correction form's table and the mirror itself. Error
// messages land in errors.
class LogOverMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        EcuMirror& m = ecu.Mirror();
        for (int r = 0; r < kRpmSites; ++r)
            for (int l = 0; l < kLoadSites; ++l) {
                // Every cell holds the same word, so any difference in colour between two cells
                // comes from the log. The form shows 3000 as 2.000 ms.
                Raw(m).SetWord(MapCellOffset(Fuel1, r, l), 3000);
                Raw(m).SetWord(MapCellOffset(Fuel2, r, l), 3000);
            }
        // These bytes act as a 14.7 target: a reading of 16.2 then needs 16.2 / 14.7 = 1.102 times
        // the fuel, the +10.2 % the correction test expects.
        for (int k = 0; k < 20; ++k) Raw(m).SetByte(3456 + k, 147);
        // With 200 kPa over 16 load sites, 80 kPa falls on site 80 / 200 * 15 = 6; with 500 RPM a
        // step, 2500 RPM is site 5.
        Raw(m).SetWord(kMaxMapOffset, 200);
        Raw(m).SetWord(kRpmStepOffset, 500);
        Raw(m).SetByte(kFuelTuneModeOffset, 1);
        // Must come after the bytes are set and before any test: a WritePending state seen later
        // can then only come from an applied correction.
        Raw(m).MarkAll(Clean);
        tab = new TuningTab(bound, ecu, &host);
        // The file chooser and the error message are passed in as functions, so no dialog opens
        // and waits for a user. An empty chosen gives an empty list, as when nothing is picked.
        panel = new TLogOverMap(
            tab, m, tab,
            [this](QWidget*) { return chosen.isEmpty() ? QStringList() : QStringList{chosen}; },
            [this](QWidget*, const QString& e) { errors << e; });
        host.resize(1240, 820);
        tab->resize(1240, 820);
        host.show();
        tab->RedrawMaps();
    }
    QColor GridPixel(int r, int l)
    {
        const MapEditorState& s = tab->State();
        // The grid may be scrolled, so the site is taken relative to the first one shown. The
        // pixel read lies just inside the cell's lower right corner.
        const QRect cell = TextMapView::CellRect(r - s.FirstRpmSite, l - s.FirstLoadSite);
        return tab->TextMap->Image().pixelColor(cell.right() - 1, cell.bottom() - 1);
    }
    // 20 lines 10 % lean at 2500 RPM, 80 kPa, 20 % throttle: Fuel 1 site (5, 6), Fuel 2 (5, 3).
    QString Drive()
    {
        // The rows run from 0.0 to 1.9 s without any change, so only the sensor's delay and the
        // steady time can cost samples.
        std::vector<LogRow> rows = Steady(20, {.rpm = 2500, .map = 80, .tps = 20, .afr = 16.2});
        return WriteBytes(dir, QStringLiteral("drive.csv"), LogOf(rows));
    }

    QTemporaryDir dir;
    TBigECU ecu;
    // Holds a reference into ecu, as history does, so ecu must be declared first: members are
    // built in this order and destroyed in reverse.
    BoundControls bound{ecu.Mirror()};
    EditHistory history{ecu.Mirror()};
    QWidget host;
    TuningTab* tab = nullptr;
    TLogOverMap* panel = nullptr;
    QString chosen;
    QStringList errors;
};

TEST_F(LogOverMapTest, TheLogLiesOverTheGridOnTheShownMapsOwnAxes)
{
    // Taken before a log is loaded. Both cells hold the same fuel, so this colour also serves for
    // cell (6, 6) below.
    const QColor plain = GridPixel(5, 6);
    chosen = Drive();
    panel->ShowLogClick();
    ASSERT_TRUE(panel->ShowOverMap->isChecked());
    EXPECT_EQ(panel->ShowOverMap->text(), QStringLiteral("drive.csv"));
    // The samples the corrections use: the readings of the first two rows
    // belong before the log began (the sensor's delay), the next six to rows
    // without the steady time behind them.
    EXPECT_DOUBLE_EQ(panel->Samples().weight[5 * 16 + 6], 12.0);
    // With a single cell the lowest and highest mean are both 16.2, which leaves no span to place
    // it on.
    EXPECT_EQ(GridPixel(5, 6).rgb(), TLogOverMap::LegendColour(0.5).rgb())
        << "one mean: the legend's middle";
    EXPECT_EQ(GridPixel(6, 6), plain) << "a cell without samples keeps its colour";
    EXPECT_EQ(panel->LegendLow->text(), QStringLiteral("16.2"));
    const MapOverlay* overlay = tab->TextMap->Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->text[5 * 16 + 6].isEmpty()) << "the map's value stays the text";
    EXPECT_EQ(overlay->tip[5 * 16 + 6],
              QStringLiteral("2500 RPM, 80 kPa: 12.0 samples, mean AFR 16.2"));

    panel->CellTextChoice->setCurrentIndex(TLogOverMap::kSamples);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the tests
    // emit it themselves after each choice.
    emit panel->CellTextChoice->activated(TLogOverMap::kSamples);
    EXPECT_EQ(tab->TextMap->Overlay()->text[5 * 16 + 6], QStringLiteral("12"));
    // Without the limit the rows lost to delay and steady time count too: 12 + 2 + 6 = 20.
    panel->UsedOnly->setChecked(false);
    EXPECT_EQ(tab->TextMap->Overlay()->text[5 * 16 + 6], QStringLiteral("20")) << "every row";
    panel->UsedOnly->setChecked(true);

    // The error against the target on a fixed scale: 1.5 AFR lean is the
    // scale's lean end.
    const int error = panel->MeanColumn->findData(kAfrErrorColumn);
    ASSERT_GE(error, 0);
    panel->MeanColumn->setCurrentIndex(error);
    emit panel->MeanColumn->activated(error);
    EXPECT_EQ(panel->LegendLow->text(), QStringLiteral("-1.50"));
    EXPECT_EQ(panel->LegendHigh->text(), QStringLiteral("1.50"));
    // An error of 1.5 on a scale from -1.5 to 1.5 lies at (1.5 + 1.5) / 3 = 1.0.
    EXPECT_EQ(GridPixel(5, 6).rgb(), TLogOverMap::LegendColour(1.0).rgb());
    // Back to the AFR, so that Fuel 2's single mean is again the legend's middle. The list starts
    // at column 1, hence an index one below the column number.
    panel->MeanColumn->setCurrentIndex(kLogAfr - 1);
    emit panel->MeanColumn->activated(kLogAfr - 1);

    // Fuel 2's load is the throttle: 20 % is load site 3.
    tab->FuelIgnitionChoice->setCurrentIndex(Fuel2);
    emit tab->FuelIgnitionChoice->activated(Fuel2);
    EXPECT_DOUBLE_EQ(panel->Samples().weight[5 * 16 + 3], 12.0);
    EXPECT_EQ(GridPixel(5, 3).rgb(), TLogOverMap::LegendColour(0.5).rgb());

    panel->ShowOverMap->setChecked(false);
    EXPECT_EQ(tab->TextMap->Overlay(), nullptr);
}

TEST_F(LogOverMapTest, AFileThatIsNoLogChangesNothing)
{
    // A good log goes in first, so there is something the failed load could have lost.
    chosen = Drive();
    panel->ShowLogClick();
    chosen = WriteBytes(dir, QStringLiteral("tune.ecu"), QByteArray(8192, '\x07'));
    panel->ShowLogClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("is not a data log of Ostrel")));
    EXPECT_EQ(panel->Log().name, QStringLiteral("drive.csv")) << "the log shown stays";
}

TEST_F(LogOverMapTest, CorrectionsArePreviewedAndAppliedAsOneUndoStepNamingTheLog)
{
    chosen = Drive();
    panel->ShowLogClick();
    panel->CorrectClick();
    TLogCorrectionForm* form = panel->CorrectionForm;
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->MinWater->value(), 70.0) << "the defaults are shown";
    EXPECT_EQ(form->Cap->value(), 10.0);
    // The table has load sites as rows and RPM sites as columns, the reverse of the order in r *
    // 16 + l.
    QTableWidgetItem* cell = form->Cells->item(6, 5);
    ASSERT_NE(cell, nullptr);
    // The lines are the present value, the new one and the change. The need of 10.2 % is over the
    // cap of 10 %, so the result is 2.000 * 1.10 and the "!" marks it as capped.
    EXPECT_EQ(cell->text(), QStringLiteral("2.000\n2.200\n+10.0 % !")) << "10 % a pass";
    EXPECT_TRUE(cell->toolTip().contains(QStringLiteral("12.0 samples (5.0 needed)")))
        << cell->toolTip().toStdString();
    // Now the cap is above the need: 2.000 * 1.102 = 2.204, without the mark.
    form->Cap->setValue(15.0);
    // Looked up again after every change of the cap, so the test does not depend on the table
    // keeping its items.
    cell = form->Cells->item(6, 5);
    EXPECT_EQ(cell->text(), QStringLiteral("2.000\n2.204\n+10.2 %"));
    EXPECT_EQ(cell->background().color().blue(), cell->background().color().green())
        << "more fuel: warm";
    EXPECT_LT(cell->background().color().blue(), 255);

    form->Cap->setValue(5.0);
    cell = form->Cells->item(6, 5);
    EXPECT_EQ(cell->text(), QStringLiteral("2.000\n2.100\n+5.0 % !")) << "capped and marked";
    EXPECT_TRUE(cell->font().bold());

    ASSERT_TRUE(form->ApplyButton->isEnabled());
    form->ApplyClick();
    const EcuMirror& m = ecu.Mirror();
    const int k = MapCellOffset(Fuel1, 5, 6);
    // 3000 * 1.05 = 3150, and bit 0 is the tuned mark, so the word reads 3151.
    EXPECT_EQ(m.Word(k), 3150 | 1) << "stored and marked tuned";
    // State is kept per byte, so both halves of the word have to be pending.
    EXPECT_EQ(m.State(k), WritePending);
    EXPECT_EQ(m.State(k + 1), WritePending);
    // A second Apply from the same samples would add the same correction on top of the first.
    EXPECT_FALSE(form->ApplyButton->isEnabled()) << "the log was driven on the old map";
    history.CloseStep();
    EXPECT_EQ(history.UndoName(), QStringLiteral("Fuel 1: 1 cell from drive.csv"));
    ASSERT_TRUE(history.Undo());
    // Bit 0 is clear again as well, so undo takes back the tuned mark along with the value.
    EXPECT_EQ(m.Word(k), 3000);
}

TEST_F(LogOverMapTest, LogsChosenTogetherArePooledInBothViews)
{
    const QString a = Drive();
    const QString b =
        WriteBytes(dir, QStringLiteral("again.csv"),
                   LogOf(Steady(20, {.rpm = 2500, .map = 80, .tps = 20, .afr = 16.2})));
    ASSERT_EQ(panel->LoadLogs({a, b}), QString());
    EXPECT_EQ(panel->LogCount(), 2);
    EXPECT_EQ(panel->ShowOverMap->text(), QStringLiteral("2 logs"));
    // Each log loses its own first 8 rows: 12 + 12 = 24. Run together as one log of 40 rows they
    // would give 32.
    EXPECT_DOUBLE_EQ(panel->Samples().weight[5 * 16 + 6], 24.0);
    panel->CorrectClick();
    EXPECT_DOUBLE_EQ(panel->CorrectionForm->Correction().cells[5 * 16 + 6].weight, 24.0)
        << "the corrections count the same samples";
    EXPECT_TRUE(
        panel->CorrectionForm->Summary->text().contains(QStringLiteral("drive.csv, again.csv")));

    // One of them no log: nothing changes.
    const QString bad = WriteBytes(dir, QStringLiteral("tune.ecu"), QByteArray(8192, '\x07'));
    // LoadLogs returns the error text, empty on success. The good file beside the bad one is not
    // taken on its own.
    EXPECT_FALSE(panel->LoadLogs({a, bad}).isEmpty());
    EXPECT_EQ(panel->LogCount(), 2);
}

}  // namespace

namespace {

// The corrections' inputs from the library's math channels: the mixture
// read from a channel, a filter that keeps samples (the grid's "Filtered"
// count agreeing), a wrong filter that says where and changes nothing, and
// logs read again while the preview is open.
TEST_F(LogOverMapTest, TheMixtureComesFromAChannelAndAFilterKeepsWhatItLetsThrough)
{
    // Saved after SetUp has built the panel and with no call to ChannelsChanged, so the library
    // has to be read when the log is shown or the form opens.
    ChannelLibrary{QStringLiteral("Fixed = AFR / 1.1"), QString()}.Save();
    chosen = Drive();
    panel->ShowLogClick();
    panel->CorrectClick();
    TLogCorrectionForm* form = panel->CorrectionForm;
    const int cell = 5 * 16 + 6;
    ASSERT_TRUE(form->Correction().cells[cell].Changed()) << "10 % lean by the AFR";
    ASSERT_EQ(form->AfrChoice->count(), 2);
    EXPECT_EQ(form->AfrChoice->itemText(1), QStringLiteral("Fixed"));

    form->AfrChoice->setCurrentIndex(1);
    emit form->AfrChoice->activated(1);
    EXPECT_FALSE(form->Correction().cells[cell].Changed()) << "the channel reads the need met";
    // 16.2 / 1.1 = 14.727, and 14.727 / 14.7 = 1.0019: not exactly 1, yet too little to count as a
    // change.
    EXPECT_NEAR(form->Correction().cells[cell].factor, 1.0, 0.002);
    EXPECT_TRUE(form->Summary->text().contains(QStringLiteral("(mixture from Fixed)")))
        << form->Summary->text().toStdString();

    form->AfrChoice->setCurrentIndex(0);
    emit form->AfrChoice->activated(0);
    form->FilterText->setText(QStringLiteral("RPM > 3000"));
    emit form->FilterText->editingFinished();
    EXPECT_EQ(form->Correction().cells[cell].weight, 0.0);
    // Of 20 rows the first 2 have no reading of their own, and the filter is charged with all the
    // other 18, including the 6 that the steady time would have dropped.
    EXPECT_TRUE(form->Summary->text().contains(QStringLiteral("18 left out by the filter")))
        << form->Summary->text().toStdString();
    tab->RedrawMaps();
    EXPECT_EQ(panel->Samples().weight[cell], 0.0) << "the grid counts the same samples";

    form->FilterText->setText(QStringLiteral("RPM > "));
    emit form->FilterText->editingFinished();
    EXPECT_FALSE(form->InputError->isHidden());
    EXPECT_TRUE(form->InputError->text().startsWith(QStringLiteral("Filter at ")))
        << form->InputError->text().toStdString();
    EXPECT_EQ(form->Inputs().filter, QStringLiteral("RPM > 3000")) << "the last good one stays";
    // A new cap makes the form calculate again, which shows that the kept filter is in use and not
    // just displayed.
    form->Cap->setValue(12.0);
    EXPECT_EQ(form->Correction().cells[cell].weight, 0.0);

    // Other logs over the map: the preview lets go of the old ones.
    ASSERT_EQ(panel->LoadLog(Drive()), QString());
    // Recalculating after the load must not bring back a correction from the logs let go; only
    // CorrectClick gives the form the new ones.
    form->Cap->setValue(8.0);
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    panel->CorrectClick();
    EXPECT_EQ(form->Correction().cells[cell].weight, 0.0) << "the filter still holds";
    form->FilterText->clear();
    emit form->FilterText->editingFinished();
    EXPECT_TRUE(form->Correction().cells[cell].Changed());
    // Settings outlive the fixture, so the saved channels and inputs are removed here or the next
    // test would start with them.
    QSettings().remove(QStringLiteral("LogAnalysis"));
}

}  // namespace

namespace {

// The grid's mean can be a math channel's, and a change of the library
// (the Log Viewer's Apply) reaches the grid and an open preview: a channel
// that went gives its place back to the AFR, saying so.
TEST_F(LogOverMapTest, TheMeanMayBeAChannelsAndTheLibrarysChangesReachTheGridAndThePreview)
{
    ChannelLibrary{QStringLiteral("Lean = AFR - 14.7\nFixed = AFR / 1.1"), QString()}.Save();
    chosen = Drive();
    panel->ShowLogClick();
    const int cell = 5 * 16 + 6;
    const int lean = panel->MeanColumn->findText(QStringLiteral("Lean"));
    ASSERT_GE(lean, 0);
    // Channels are numbered on from the log's own columns, so the first one gets kLogColumns.
    EXPECT_EQ(panel->MeanColumn->itemData(lean).toInt(), kLogColumns);
    panel->MeanColumn->setCurrentIndex(lean);
    emit panel->MeanColumn->activated(lean);
    const MapOverlay* overlay = panel->OverlayFor(Fuel1);
    ASSERT_NE(overlay, nullptr);
    // 16.2 - 14.7 = 1.5; the tolerance allows for rounding, as log columns hold floats.
    EXPECT_NEAR(panel->Samples().Mean(cell), 1.5, 1e-5);
    EXPECT_TRUE(overlay->tip[cell].contains(QStringLiteral("mean Lean 1.50")))
        << overlay->tip[cell].toStdString();

    panel->CorrectClick();
    TLogCorrectionForm* form = panel->CorrectionForm;
    form->AfrChoice->setCurrentIndex(form->AfrChoice->findText(QStringLiteral("Fixed")));
    emit form->AfrChoice->activated(form->AfrChoice->currentIndex());
    ASSERT_FALSE(form->Correction().cells[cell].Changed());

    // Save replaces the whole library, so Lean, in use by the grid, and Fixed, in use by the
    // preview, both go at once.
    ChannelLibrary{QStringLiteral("Rich = 14.7 - AFR"), QString()}.Save();
    panel->ChannelsChanged();
    EXPECT_EQ(panel->MeanColumn->findText(QStringLiteral("Lean")), -1);
    EXPECT_GE(panel->MeanColumn->findText(QStringLiteral("Rich")), 0);
    // Compared by the entry's column number, since positions in the list shift with the channels.
    EXPECT_EQ(panel->MeanColumn->currentData().toInt(), kLogAfr) << "Lean's place";
    EXPECT_EQ(form->AfrChoice->currentText(), QStringLiteral("AFR"));
    EXPECT_TRUE(form->InputError->text().contains(QStringLiteral("Mixture from \"Fixed\"")))
        << form->InputError->text().toStdString();
    EXPECT_TRUE(form->Correction().cells[cell].Changed()) << "from the AFR again";
    QSettings().remove(QStringLiteral("LogAnalysis"));
}

}  // namespace
