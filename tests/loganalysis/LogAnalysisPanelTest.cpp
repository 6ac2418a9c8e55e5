// The Log Viewer's "Scatter and Cells" page: math channels applied and kept
// (a wrong one says where and changes nothing), the scatter of two columns
// coloured by a third, the cell table on the tune's axes with its greyed
// cells and its copy for a spreadsheet, and a chosen cell's samples marked
// in the scatter and the time plots.
#include "loganalysis/LogAnalysisPanel.h"
#include "loganalysis/ScatterView.h"
#include "logs/LogFixtures.h"
#include "logs/LogViewer.h"
#include "maps/MapModel.h"

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(loganalysis_Panel, ChannelsScatterAndCellsOfTheShownLog)
{
    QSettings().remove(QStringLiteral("LogAnalysis"));
    QTemporaryDir dir;
    std::vector<LogRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(
            {.time = 0.1 * i, .rpm = i < 20 ? 2500 : 3000, .map = 80, .afr = i < 20 ? 15.0 : 14.0});
    const QString path = WriteBytes(dir, QStringLiteral("drive.csv"), LogOf(rows));
    TLogViewer viewer({}, nullptr, LogViewerPrompts{});
    viewer.resize(1000, 700);
    viewer.show();
    viewer.SetAxesSource([] { return MapAxes{.rpmStep = 500, .mapLoad = true, .loadFull = 150}; });
    ASSERT_EQ(viewer.OpenLog(path), QString());
    viewer.Pages()->setCurrentWidget(viewer.Analysis());
    LogAnalysisPanel* p = viewer.Analysis();

    // A wrong channel: said where, and nothing changes.
    p->ChannelText->setPlainText(QStringLiteral("Lean = AFR - \nX = 1"));
    EXPECT_FALSE(p->ApplyChannels());
    EXPECT_TRUE(p->ErrorLabel->text().startsWith(QStringLiteral("Lean: at ")))
        << p->ErrorLabel->text().toStdString();
    EXPECT_EQ(p->XChoice->findText(QStringLiteral("Lean")), -1);
    p->ChannelText->setPlainText(QStringLiteral("Lean = AFR - 14.7"));
    p->FilterText->setText(QStringLiteral("Lean > -1"));
    ASSERT_TRUE(p->ApplyChannels());
    EXPECT_TRUE(p->ErrorLabel->text().isEmpty());
    EXPECT_EQ(QSettings().value(QStringLiteral("LogAnalysis/Channels")).toString(),
              QStringLiteral("Lean = AFR - 14.7"))
        << "kept in the preferences";
    EXPECT_GE(p->CellChannel->findText(QStringLiteral("Lean")), 0);

    // The scatter: RPM against MAP coloured by AFR, every kept row a point
    // (the filter keeps all forty).
    (void)p->Scatter->Render(QSize(500, 400));
    EXPECT_EQ(p->Scatter->DrawnPoints(), 40);
    EXPECT_DOUBLE_EQ(p->Scatter->ColourRange().first, 14.0);

    // The cell table of Lean: 0.3 at 2500 RPM, -0.7 at 3000 RPM, 80 kPa (site 8).
    p->CellChannel->setCurrentIndex(p->CellChannel->findText(QStringLiteral("Lean")));
    emit p->CellChannel->activated(p->CellChannel->currentIndex());
    QTableWidgetItem* lean = p->Cells->item(kLoadSites - 1 - 8, 5);
    ASSERT_NE(lean, nullptr);
    EXPECT_EQ(lean->text(), QStringLiteral("0.30")) << "one number of decimals for the table";
    EXPECT_NE(lean->foreground().color(), QColor(Qt::gray)) << "20 samples: enough";
    p->MinCount->setValue(30);
    lean = p->Cells->item(kLoadSites - 1 - 8, 5);
    EXPECT_EQ(lean->foreground().color(), QColor(Qt::gray)) << "under the minimum count";

    // Copy: the whole table as tab-separated text.
    p->Cells->setFocus();
    QTest::keyClick(p->Cells, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), p->CellTableText());
    EXPECT_TRUE(p->CellTableText().startsWith(QStringLiteral("kPa \\ RPM\t0\t500")));

    // A chosen cell marks its samples in the time plots.
    p->Cells->setCurrentItem(p->Cells->item(kLoadSites - 1 - 8, 6));
    EXPECT_EQ(viewer.MarkedRowCount(), 20) << "the 3000 RPM rows";
    p->Cells->clearSelection();
    EXPECT_EQ(viewer.MarkedRowCount(), 0);
}

}  // namespace
