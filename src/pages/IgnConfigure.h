// TIgnConf: the "Ignition Configuration" dialog opened by "Configure" on the
// Basic Setup page: ignition output sense, output pattern and the use of
// ignition output 3. Apply stores what changed straight into the image; a
// change to a rising-edge output is confirmed first, since it burns out a
// conventional igniter.
#pragma once

#include "pages/trigUnit.h"

#include <QDialog>

class BoundControls;
class TBigECU;
class QComboBox;
class QPushButton;

class TIgnConf : public QDialog {
    Q_OBJECT

public:
    TIgnConf(BoundControls& bound, TBigECU& ecu, QWidget* parent = nullptr);

    void LoadFromImage();
    // False when the sense question was answered No: nothing was stored and
    // Apply stays enabled.
    bool ApplyButtonClick();
    // Apply, then close with OK (also when the question was answered No).
    void OKButtonClick();
    void CancelButtonClick();
    void Achange();

    TriggerPrompts Prompts = TriggerPrompts::Standard();

    QComboBox* IgnSense = nullptr;
    QComboBox* IgnSequential = nullptr;
    QComboBox* Ign3edit = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void Store(int k, const QComboBox* combo);

    BoundControls& bound_;
};
