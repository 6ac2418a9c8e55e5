// TRestorePointsForm: the File menu's "Restore Points ..." - the restore
// points newest first, each with its date and time and how many settings
// differ from the current image; "Compare" lists those differences and
// "Load" loads the chosen one as Open loads a file (into the image, every
// byte WritePending, so it goes to the ECU). UI thread only.
#pragma once

#include "files/RestorePoints.h"

#include <QDialog>
#include <vector>

class EcuMirror;
class QLabel;
class QPushButton;
class QTreeWidget;
class SettingsFileActions;
class TComparisonForm;

class TRestorePointsForm : public QDialog {
public:
    TRestorePointsForm(EcuMirror& mirror, SettingsFileActions& files, QString folder,
                       QWidget* parent = nullptr);

    // Lists the restore points again, compared with the current image.
    void Reload();
    void CompareButtonClick();
    void LoadButtonClick();

    const std::vector<RestorePoint>& Points() const { return points_; }
    // The window "Compare" opened last; null before.
    TComparisonForm* Comparison() const { return comparison_; }

    QLabel* Hint = nullptr;
    // Columns: date and time (local), settings that differ.
    QTreeWidget* PointList = nullptr;
    QPushButton* CompareButton = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    int Chosen() const;
    void UpdateButtons();

    EcuMirror& mirror_;
    SettingsFileActions& files_;
    RestorePoints store_;
    std::vector<RestorePoint> points_;
    TComparisonForm* comparison_ = nullptr;
};
