// TSelectSerialForm: the "Select Serial Port" dialogue: sixteen COM buttons,
// the ports the system reports (USB adapters), the protocol (poll period)
// list, "Close" and "Cancel". Port and protocol choices go to the main
// window's SelectPort and SetPollPeriod through hooks.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

struct SerialSelectHooks {
    std::function<void(const QString& name)> selectPort;      // SelectPort
    std::function<void(int item)> chooseProtocol;             // 0: 100 ms, 1: 500 ms
    std::function<QStringList()> otherPorts;                  // beyond COM1..COM16
    std::function<QString()> portProblem;                     // why no port is open
    std::function<QString(const QString& name)> portCaption;  // a port as the tuner reads it
};

class TSelectSerialForm : public QDialog {
public:
    explicit TSelectSerialForm(QWidget* parent);

    void SetHooks(SerialSelectHooks hooks) { hooks_ = std::move(hooks); }
    // Presets the protocol list (0 "Modbus (100ms)", 1 "Modbus (500ms)")
    // without acting on it.
    void PresetProtocol(int item);

    void PortButtonClick(const QString& name);
    void ProtocolChoiceChange(int item);

    std::array<QPushButton*, 16> ComButtons{};
    QComboBox* ProtocolChoice = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* PortProblem = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RebuildOtherPorts();

    SerialSelectHooks hooks_;
    QWidget* otherPortsBox_ = nullptr;
    QGridLayout* otherPortsGrid_ = nullptr;
};
