// LogAnalysisPanel: the Log Viewer's "Scatter and Cells" page for the log
// shown - math channels and a filter (kept in the preferences as a small
// library, a wrong one saying where it is wrong and changing nothing), a
// scatter of any two columns or channels coloured by a third, and a cell
// table of any of them on a map's own axes (count, mean, min, max or
// standard deviation; cells under a minimum count greyed; Ctrl+C copies it
// as tab-separated text; a selected cell's samples are highlighted in the
// scatter and handed to the viewer). UI thread only.
#pragma once

#include "loganalysis/CellTable.h"
#include "loganalysis/Channels.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class ScatterView;

class LogAnalysisPanel : public QWidget {
    Q_OBJECT
public:
    // axes: the map's axes the cell table and the grid use (the tune's Fuel
    // 1 when the viewer knows one); cellRows: told the rows of a selected
    // cell (empty when none).
    explicit LogAnalysisPanel(QWidget* parent = nullptr);

    void SetAxesSource(std::function<MapAxes()> axes) { axes_ = std::move(axes); }
    void SetCellRowsChosen(std::function<void(const std::vector<char>&)> chosen)
    {
        cellRowsChosen_ = std::move(chosen);
    }

    // The log shown (nullptr: none); the panel keeps no copy.
    void SetLog(const LogData* log);
    void SetCursorRow(int row);
    // Applies the channel and filter texts; false with the error shown.
    bool ApplyChannels();
    void Redraw();
    // The cell table as tab-separated text (what Ctrl+C copies).
    QString CellTableText() const;

    const ChannelSet* Channels() const { return set_.get(); }
    // Told when an Apply changed the library of channels and the filter
    // (the viewer's plots make their channels again).
    void SetLibraryChanged(std::function<void()> changed) { libraryChanged_ = std::move(changed); }

    QPlainTextEdit* ChannelText = nullptr;  // "NAME = EXPRESSION" a line
    QLineEdit* FilterText = nullptr;
    QPushButton* ApplyButton = nullptr;
    QLabel* ErrorLabel = nullptr;
    QComboBox* XChoice = nullptr;
    QComboBox* YChoice = nullptr;
    QComboBox* ColourChoice = nullptr;
    QCheckBox* FixedColour = nullptr;
    QDoubleSpinBox* ColourLow = nullptr;
    QDoubleSpinBox* ColourHigh = nullptr;
    QCheckBox* MapGrid = nullptr;
    ScatterView* Scatter = nullptr;
    QComboBox* CellChannel = nullptr;
    QComboBox* CellStatChoice = nullptr;
    QDoubleSpinBox* MinCount = nullptr;
    QTableWidget* Cells = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillChoices();
    void RedrawScatter();
    void RedrawCells();
    void CellSelected();

    const LogData* log_ = nullptr;
    std::unique_ptr<ChannelSet> set_;
    std::vector<char> keep_;
    std::optional<CellTable> table_;
    std::function<MapAxes()> axes_;
    std::function<void(const std::vector<char>&)> cellRowsChosen_;
    std::function<void()> libraryChanged_;
};
