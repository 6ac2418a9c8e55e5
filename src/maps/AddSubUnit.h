// TAddSubForm: the "Change map by..." dialog that asks for the percentage
// by which the selected map cells are scaled. It keeps the last amount
// between uses and has no behaviour of its own.
#pragma once

#include <QDialog>

class QSpinBox;
class QPushButton;

class TAddSubForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddSubForm(QWidget* parent = nullptr);

    // Room a title bar takes beside its text: the window's icon, its
    // buttons and their margins.
    static constexpr int kTitleBarChrome = 160;

    QSpinBox* Amount = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
