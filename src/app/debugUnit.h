// TDebugForm: the "Debug" window, which dumps the settings image ("Update")
// or the sync states of its first 2048 bytes ("Status") as hexadecimal text
// (the texts are DebugText's).
#pragma once

#include <QWidget>

struct EcuMirror;
class QPlainTextEdit;
class QPushButton;

class TDebugForm : public QWidget {
public:
    // The window is as wide as the longest dump row and opens on the main
    // window's screen, over the main window, within the screen's free area.
    TDebugForm(const EcuMirror& mirror, QWidget* parent);

    void UpdateButtonClick();
    void StatusButtonClick();

    QPlainTextEdit* DebugText = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* StatusButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const EcuMirror& mirror_;
    bool placed_ = false;
};
