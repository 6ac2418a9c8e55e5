// TStartupDialogue: the "Initial Settings" dialogue shown modally by the first
// RefreshAll. It follows the status line while the poll timer keeps running
// and closes by itself once no byte of the mirror is ReadPending (the first
// read is complete or a settings file was loaded); "Exit" ends the program.
#pragma once

#include <QDialog>
#include <functional>

struct EcuMirror;
class QLabel;
class QPushButton;

struct StartupHooks {
    std::function<void()> loadFromFile;     // the settings-file Open
    std::function<void()> setupSerialPort;  // the serial dialogue, modally
    std::function<QString()> portProblem;   // why no port is open; empty when none
};

class TStartupDialogue : public QDialog {
public:
    TStartupDialogue(const EcuMirror& mirror, QWidget* parent);

    void SetHooks(StartupHooks hooks) { hooks_ = std::move(hooks); }

    // Shows the status text; closes the dialogue with "OK" when no byte is
    // ReadPending. Returns true when the dialogue is (now) done.
    bool UpdateStartup(const QString& statusText);

    void LoadButtonClick();
    void SerialButtonClick();

    QLabel* StatusText = nullptr;
    QLabel* PortProblem = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* SerialButton = nullptr;
    QPushButton* ExitButton = nullptr;

private:
    void ShowPortProblem();

    const EcuMirror& mirror_;
    StartupHooks hooks_;
    // While a nested dialogue of ours runs (file or port choice) the poll
    // timer keeps ticking; closing under it would pull the dialogue away
    // from the user, so closing waits for the next poll after it.
    bool nestedDialogue_ = false;
};
