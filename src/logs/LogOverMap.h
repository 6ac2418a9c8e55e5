// LogOverMap (TLogOverMap): "Show log" on the Tuning page - one or more logs
// laid over the shown map's text grid: per cell the weighted samples and the
// mean of a chosen column (or the mixture's error against the target AFR on
// a fixed scale), coloured on a legend, with the map's values still
// readable (or the samples or the mean as the cells' text), and "Correct
// ...", the fuel corrections from the logs with their preview and one-step
// Apply. By default the grid counts the samples the corrections use, by
// the correction form's own filters, so both views agree. It sits in the
// page's strip and reads the one EcuMirror. UI thread only.
#pragma once

#include "logs/FuelCorrection.h"
#include "logs/LogCells.h"
#include "logs/LogFile.h"
#include "maps/TextMapView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TLogCorrectionForm;
class TuningTab;

class TLogOverMap : public QWidget {
    Q_OBJECT
public:
    enum CellText { kMapValues = 0, kSamples = 1, kMeans = 2 };

    // chooseLogs: the logs picked in an open dialogue (empty: cancelled);
    // showError: the standard error box. Defaults use the real dialogues.
    TLogOverMap(TuningTab* tab, EcuMirror& mirror, QWidget* parent = nullptr,
                std::function<QStringList(QWidget*)> chooseLogs = {},
                std::function<void(QWidget*, const QString&)> showError = {});
    ~TLogOverMap() override;

    // "Show Log ..." and its work: reads the logs and lays them over the
    // map. A file that is no log changes nothing.
    void ShowLogClick();
    QString LoadLog(const QString& path) { return LoadLogs({path}); }
    QString LoadLogs(const QStringList& paths);
    // "Correct ...": the corrections of the shown fuel map (Fuel 1 when an
    // ignition map is shown).
    void CorrectClick();

    // The library of math channels changed (the Log Viewer's Apply): the
    // logs make them again and the mean's choice lists them.
    void ChannelsChanged();

    // What the grid gets for map kind; nullptr when nothing is to be shown.
    const MapOverlay* OverlayFor(int kind);

    // The first log shown (an empty one before any).
    const LogData& Log() const;
    int LogCount() const { return static_cast<int>(logs_.size()); }
    const CellSamples& Samples() const { return samples_; }
    QCheckBox* ShowOverMap = nullptr;
    QCheckBox* UsedOnly = nullptr;  // the samples the corrections use, or every row
    QComboBox* MeanColumn = nullptr;
    QComboBox* CellTextChoice = nullptr;
    QLabel* LegendLow = nullptr;
    QLabel* LegendHigh = nullptr;
    QLabel* LegendBar = nullptr;
    QPushButton* ShowLogButton = nullptr;
    QPushButton* CorrectButton = nullptr;
    TLogCorrectionForm* CorrectionForm = nullptr;

    // The legend's colour of a mean between the smallest and largest shown.
    static QColor LegendColour(double fraction);

private:
    void Changed();

    // Makes the logs' math channels again when the library changed.
    void RefreshChannels();
    void FillMeanChoices();

    TuningTab* tab_;
    EcuMirror& mirror_;
    std::vector<const LogData*> LogPointers() const;
    // The channels' text the logs' channels were made from.
    std::optional<QString> library_;

    std::function<QStringList(QWidget*)> chooseLogs_;
    std::function<void(QWidget*, const QString&)> showError_;
    std::vector<std::unique_ptr<LogData>> logs_;
    CellSamples samples_;
    MapOverlay overlay_;
    // What the overlay was made for; it is made again when any differs.
    struct Key {
        int kind = -1;
        MapAxes axes;
        int column = -1;
        int text = -1;
        int version = -1;
        QString filter;  // the filters' settings, or empty for every row
        bool operator==(const Key& o) const
        {
            return kind == o.kind && axes == o.axes && column == o.column && text == o.text
                   && version == o.version && filter == o.filter;
        }
    } made_;
    int version_ = 0;
};
