// The Tuning tab's "Show Log ..." and "Correct ..." on logs of the simulated
// engine's city cycle, two passes as a tuner makes them in the window: the
// preview's Apply stores the cells, the next drive runs on them, and the
// second pass counts its total limit from the map the first began from.
// Checked against the engine's own fuel need.
#include "LogFixtures.h"
#include "link/ECUBridge.h"
#include "logs/LogCorrectionForm.h"
#include "logs/LogOverMap.h"
#include "maps/TuningTab.h"
#include "mirror/BoundControls.h"
#include "mirror/EditHistory.h"
#include "sim/EcuSimulator.h"
#include "support/EngineDrive.h"
#include "support/RawMirror.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using Image = std::array<std::uint8_t, kImageSize>;

// Joins two bytes, low byte first, into one map word: 0xB8 followed by 0x0B gives 3000.
int Word(const Image& image, int k) { return image[k] | (image[k + 1] << 8); }

TEST(logs_CorrectionInTheWindow, TwoPassesThroughThePreviewBringTheMapToTheEnginesNeed)
{
    TBigECU ecu;
    BoundControls bound{ecu.Mirror()};
    EditHistory history{ecu.Mirror()};
    EcuMirror& m = ecu.Mirror();
    const Image start = EcuSimulator::DefaultTune();
    // Loads the tune straight into the mirror and marks it Clean, so that a state other than Clean
    // later on can only come from an applied correction.
    for (int k = 0; k < kImageSize; ++k) Raw(m).SetByte(k, start[k]);
    Raw(m).MarkAll(Clean);
    QWidget host;
    auto* tab = new TuningTab(bound, ecu, &host);
    // The file prompt below captures this by reference and returns what it holds at the click, so
    // each pass must set it before ShowLogClick.
    QString chosen;
    auto* panel = new TLogOverMap(
        tab, m, tab, [&](QWidget*) { return QStringList{chosen}; },
        [](QWidget*, const QString& e) { ADD_FAILURE() << e.toStdString(); });
    host.show();
    QTemporaryDir dir;

    EngineDrive drive(3, 3, DriveCycle::Named(QStringLiteral("city")));
    drive.Engine().WarmNow();
    std::vector<int> visited;
    std::vector<double> errors;
    for (int pass = 1; pass <= 2; ++pass) {
        // Copied before Apply: the drive runs on this map, and the first pass measures its
        // starting error from it once the mirror has already changed.
        Image image;
        const auto now = m.SettingsImage();
        std::copy(now.begin(), now.end(), image.begin());
        chosen =
            WriteBytes(dir, QStringLiteral("drive%1.csv").arg(pass), drive.DriveCsv(image, 600));
        panel->ShowLogClick();
        panel->CorrectClick();
        TLogCorrectionForm* form = panel->CorrectionForm;
        ASSERT_TRUE(form->ApplyButton->isEnabled()) << form->Summary->text().toStdString();
        // The cells are chosen once, in the first pass, so that all three errors are means over
        // the same set.
        if (pass == 1)
            for (int c = 0; c < kLogMapCells; ++c)
                if (form->Correction().cells[c].Changed())
                    visited.push_back(c);
        form->ApplyClick();
        history.CloseStep();
        EXPECT_EQ(history.UndoName(), QStringLiteral("Fuel 1: %1 cells from drive%2.csv")
                                          .arg(form->Correction().ChangedCount())
                                          .arg(pass));
        // The lowest bit is masked off before comparing, since corrected cells are stored with it
        // set: a word of 3307 counts as 3306, which against a need of 3000 is an error of 0.102.
        if (pass == 1) {
            double e = 0;
            for (int c : visited) {
                const int r = c / kLoadSites, l = c % kLoadSites;
                e += std::abs((Word(image, MapCellOffset(Fuel1, r, l)) & 0xFFFE)
                                  / drive.Engine().FuelNeedAtSite(r, l)
                              - 1.0);
            }
            errors.push_back(e / visited.size());
        }
        double e = 0;
        for (int c : visited) {
            const int r = c / kLoadSites, l = c % kLoadSites;
            e += std::abs((m.Word(MapCellOffset(Fuel1, r, l)) & 0xFFFE)
                              / drive.Engine().FuelNeedAtSite(r, l)
                          - 1.0);
            // Checks both directions: a cell that differs from the starting tune must be pending,
            // and one equal to it must still be Clean.
            EXPECT_EQ(m.State(MapCellOffset(Fuel1, r, l)) == Clean,
                      m.Word(MapCellOffset(Fuel1, r, l)) == Word(start, MapCellOffset(Fuel1, r, l)))
                << "a changed cell waits to be sent";
        }
        errors.push_back(e / visited.size());
    }
    ASSERT_GE(visited.size(), 10u);
    std::printf("in the window, %zu cells: %.2f %% -> %.2f %% -> %.2f %%\n", visited.size(),
                100 * errors[0], 100 * errors[1], 100 * errors[2]);
    // A quarter of the starting error, but no stricter than 0.6 %: 4 % must fall to 1 %, while 2 %
    // need only reach 0.6 %.
    EXPECT_LE(errors[2], std::max(errors[0] / 4, 0.006));
    // Fuel 1 fills the first 1024 bytes, 32 by 16 words; everything after it must be untouched.
    for (int k = 1024; k < kImageSize; ++k) ASSERT_EQ(m.Byte(k), start[k]) << k;
}

}  // namespace
