// TMainMenu: the main window's menu bar (File, Edit, Port, Maps, Windows, Help and
// the debug menu) with its shortcut keys, ticks and disabled items. It only
// builds the actions; TMainForm connects them to its handlers.
#pragma once

// The window Help > "Keys and Colours" opens (ShowKeysAndColours).
#include "app/KeysAndColours.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

struct TMainMenu {
    QAction* NewItem = nullptr;
    QAction* OpenItem = nullptr;
    QAction* SaveItem = nullptr;
    QAction* SaveAsItem = nullptr;
    QAction* RestorePointsItem = nullptr;
    QAction* CompareWithFileItem = nullptr;
    QAction* LogItem = nullptr;
    QAction* StopLogItem = nullptr;
    QAction* PropertiesItem = nullptr;
    QAction* PrintItem = nullptr;
    QAction* ExitItem = nullptr;

    // Edit menu: "Undo" (Ctrl+Z), "Redo" (Ctrl+Y, Ctrl+Shift+Z).
    QAction* UndoItem = nullptr;
    QAction* RedoItem = nullptr;

    QMenu* PortMenu = nullptr;
    std::array<QAction*, 16> ComItems{};
    QAction* ClosePortItem = nullptr;
    // "Select Serial Port ...": the serial dialogue, at any time.
    QAction* SelectSerialItem = nullptr;
    QAction* Modbus100Item = nullptr;
    QAction* Modbus500Item = nullptr;
    QAction* FastTransfersItem = nullptr;

    // "Copy Fuel 1 -> Fuel 2", "Copy Ignition 1 -> Ignition 2",
    // "Copy Fuel 2 -> Fuel 1", "Copy Ignition 2 -> Ignition 1".
    std::array<QAction*, 4> MapCopyItems{};

    QAction* GaugesItem = nullptr;
    QAction* FuelIgnItem = nullptr;
    QAction* EcuDataItem = nullptr;
    QAction* FastTunerItem = nullptr;
    QAction* LogViewerItem = nullptr;
    QAction* DashboardItem = nullptr;
    QAction* LiveTuneItem = nullptr;
    QAction* MarkerItem = nullptr;  // F8 while logging
    QAction* SimulatedEngineItem = nullptr;  // --demo only

    // Help menu: "Keys and Colours" (F1), "About ...".
    QAction* KeysAndColoursItem = nullptr;
    QAction* AboutItem = nullptr;
    QAction* DebugWindowItem = nullptr;

    // Port items for the ports the system reports beyond COM1..COM16 (and a
    // port given on the command line); the port name is the action's data.
    std::vector<QAction*> OtherPortItems;

    // Replaces the other-port items with one per name, placed after COM16.
    void SetOtherPorts(const QStringList& names, QObject* owner);
    // Every port item, COM1..COM16 first.
    std::vector<QAction*> PortItems() const;
    // The port name of a port item: its data, or its text without "&" marks.
    static QString PortNameOf(const QAction* item);

    // The separator after the port items; other-port items go before it.
    QAction* OtherPortsEnd = nullptr;
};

TMainMenu BuildMainMenu(QMenuBar* bar);
