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
    TDebugForm(const EcuMirror& mirror, QWidget* parent);

    void UpdateButtonClick();
    void StatusButtonClick();

    QPlainTextEdit* DebugText = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* StatusButton = nullptr;

private:
    const EcuMirror& mirror_;
};
