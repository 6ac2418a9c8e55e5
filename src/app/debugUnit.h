// TDebugForm: the "Debug" window, which dumps the settings image ("Update")
// or the sync states of its first 2048 bytes ("Status") as hexadecimal text.
#pragma once

#include <QWidget>

struct EcuMirror;
class QPlainTextEdit;
class QPushButton;

// 256 lines "000: 0102 0304 0506 0708  090A ..." : the offset of the row in
// upper-case hex (at least three digits), then the row's 32 bytes with a blank
// after every second byte, another after every eighth and another after every
// sixteenth.
QString DebugImageText(const EcuMirror& mirror);
// 64 lines "000: 01 01 ...": the row offset, then each byte's SyncState.
QString DebugStatusText(const EcuMirror& mirror);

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
