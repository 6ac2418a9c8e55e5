// DashboardWindow: the "Dashboard" window - the chosen layout's gauges fed
// by the live values, the two layouts that come with the program and the
// tuner's own (JSON files in the user's data folder, "dashboards"), a full
// screen view (F9, Esc leaves it), and the designer: in edit mode a side
// panel adds a gauge of any live channel, and changes the selected gauge's
// type, range, zones and blinking or deletes it; Undo takes each change
// back; Save keeps the layout under its name. The layout chosen in the list
// is remembered ("DashboardLayout").
#pragma once

#include "dashboard/DashboardLayout.h"
#include "dashboard/DashboardView.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class DashboardWindow : public QWidget {
public:
    // folder: where the tuner's layouts are kept; DashboardFolder() when empty.
    explicit DashboardWindow(QWidget* parent = nullptr, QString folder = {});

    // "dashboards" in the user's data location, or the folder the
    // environment variable OSTREL_DASHBOARDS names.
    static QString DashboardFolder();

    DashboardView* View() const { return view_; }
    // The layouts on offer: the two that come with the program, then the
    // files of the folder by name; what the last scan skipped.
    void ReloadLayouts();
    const QStringList& Problems() const { return problems_; }
    // Shows the layout named name (false when there is none).
    bool ChooseLayout(const QString& name);
    // Saves the layout shown to the folder under its name; the error, or
    // empty.
    QString SaveLayout();
    // Told whenever another layout is chosen or the shown one changed.
    void SetLayoutChosen(std::function<void(const DashboardLayout&)> chosen)
    {
        chosen_ = std::move(chosen);
    }
    void ToggleFullScreen();

    QComboBox* LayoutChoice = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* FullScreenButton = nullptr;
    QLabel* Message = nullptr;
    // The designer's panel.
    QWidget* Designer = nullptr;
    QLineEdit* LayoutName = nullptr;
    QComboBox* NewChannel = nullptr;
    QComboBox* NewType = nullptr;
    QPushButton* AddButton = nullptr;
    QComboBox* GaugeTypeChoice = nullptr;
    QDoubleSpinBox* RangeMin = nullptr;
    QDoubleSpinBox* RangeMax = nullptr;
    QCheckBox* WarningOn = nullptr;
    QDoubleSpinBox* WarningFrom = nullptr;
    QDoubleSpinBox* WarningTo = nullptr;
    QCheckBox* DangerOn = nullptr;
    QDoubleSpinBox* DangerFrom = nullptr;
    QDoubleSpinBox* DangerTo = nullptr;
    QCheckBox* Flash = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* UndoButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildDesigner();
    void ShowSelected();
    void SelectedEdited();
    void AddClick();

    QString folder_;
    DashboardView* view_ = nullptr;
    std::vector<DashboardLayout> layouts_;
    QStringList problems_;
    std::function<void(const DashboardLayout&)> chosen_;
    bool showing_ = false;  // the panel is being filled: its changes are no edits
};
