/*
 * Fills the menu bar once and returns pointers to its actions, while the stretch of the Port menu
 * for extra ports can be rebuilt at run time. The two meet at one separator: BuildMainMenu stores
 * it as OtherPortsEnd and SetOtherPorts inserts in front of it, so the menu has to be built first.
 * PortItems and PortNameOf then let a caller treat the fixed COM items and the extra ones alike,
 * although only the extra ones carry their port name as data.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// The menu creates the action and owns it, so the returned pointer is good only as long as the
// menu lives. An "&" in text would mark the access key rather than show.
QAction* AddItem(QMenu* menu, const QString& text, const QString& name,
                 const QKeySequence& keys = {}, bool enabled = true)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    // A disabled action's shortcut does not fire either, so Ctrl+N, Ctrl+W, Ctrl+P and the undo
    // keys do nothing until somebody enables their items.
    action->setEnabled(enabled);
    return action;
}

// Qt flips the tick itself when the user picks such an item. The items are put in no action group
// here, so ticking one port or one MODBus mode does not untick another.
QAction* AddCheckItem(QMenu* menu, const QString& text, const QString& name,
                      const QKeySequence& keys = {})
{
    QAction* action = AddItem(menu, text, name, keys);
    action->setCheckable(true);
    return action;
}

}  // namespace

// The struct holds plain pointers and owns nothing; bar and its menus must outlive it and any copy
// of it.
TMainMenu BuildMainMenu(QMenuBar* bar)
{
    TMainMenu m;

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    m.NewItem = AddItem(file, QStringLiteral("New ..."), QStringLiteral("NewItem"),
                        QKeySequence(Qt::CTRL | Qt::Key_N), false);
    m.OpenItem = AddItem(file, QStringLiteral("Open ..."), QStringLiteral("OpenItem"),
                         QKeySequence(Qt::CTRL | Qt::Key_O));
    m.SaveItem = AddItem(file, QStringLiteral("Save"), QStringLiteral("SaveItem"),
                         QKeySequence(Qt::CTRL | Qt::Key_S));
    m.SaveAsItem = AddItem(file, QStringLiteral("Save As ..."), QStringLiteral("SaveAsItem"),
                           QKeySequence(Qt::CTRL | Qt::Key_A));
    m.RestorePointsItem =
        AddItem(file, QStringLiteral("Restore Points ..."), QStringLiteral("RestorePointsItem"));
    m.CompareWithFileItem = AddItem(file, QStringLiteral("Compare with File ..."),
                                    QStringLiteral("CompareWithFileItem"));
    file->addSeparator();
    m.LogItem = AddItem(file, QStringLiteral("Log ..."), QStringLiteral("LogItem"),
                        QKeySequence(Qt::CTRL | Qt::Key_L));
    m.StopLogItem = AddItem(file, QStringLiteral("Stop Log"), QStringLiteral("StopLogItem"),
                            QKeySequence(Qt::CTRL | Qt::Key_K));
    m.MarkerItem = AddItem(file, QStringLiteral("Marker"), QStringLiteral("MarkerItem"),
                           QKeySequence(Qt::Key_F8));
    file->addSeparator();
    m.PropertiesItem =
        AddItem(file, QStringLiteral("Properties ..."), QStringLiteral("PropertiesItem"),
                QKeySequence(Qt::CTRL | Qt::Key_W), false);
    m.PrintItem = AddItem(file, QStringLiteral("Print ..."), QStringLiteral("PrintItem"),
                          QKeySequence(Qt::CTRL | Qt::Key_P), false);
    file->addSeparator();
    m.ExitItem = AddItem(file, QStringLiteral("Exit"), QStringLiteral("ExitItem"),
                         QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    m.UndoItem = AddItem(edit, QStringLiteral("Undo"), QStringLiteral("UndoItem"),
                         QKeySequence(Qt::CTRL | Qt::Key_Z), false);
    m.RedoItem = AddItem(edit, QStringLiteral("Redo"), QStringLiteral("RedoItem"), {}, false);
    // AddItem takes a single key sequence, so Redo is made without one and gets both here. The
    // first in the list, Ctrl+Y, is the one the menu shows.
    m.RedoItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    m.PortMenu = bar->addMenu(QStringLiteral("&Port"));
    m.PortMenu->setObjectName(QStringLiteral("PortMenu"));
    for (int i = 0; i < static_cast<int>(m.ComItems.size()); ++i) {
        // The same string is the item's text and its object name, and no data is set: PortNameOf
        // falls back to the text for these, so changing the caption would change the port name it
        // returns. Index 0 is COM1, index 15 is COM16.
        const QString name = QStringLiteral("COM%1").arg(i + 1);
        QKeySequence keys;
        if (i == 0)
            keys = QKeySequence(Qt::CTRL | Qt::Key_F1);
        else if (i == 1)
            keys = QKeySequence(Qt::CTRL | Qt::Key_F2);
        m.ComItems[i] = AddCheckItem(m.PortMenu, name, name, keys);
    }
    // Fixed anchor for SetOtherPorts, which is why it is kept. Without extra ports it directly
    // follows COM16.
    m.OtherPortsEnd = m.PortMenu->addSeparator();
    m.ClosePortItem = AddItem(m.PortMenu, QStringLiteral("Close"), QStringLiteral("ClosePortItem"));
    m.SelectSerialItem = AddItem(m.PortMenu, QStringLiteral("Select Serial Port ..."),
                                 QStringLiteral("SelectSerialItem"));
    m.PortMenu->addSeparator();
    m.Modbus100Item = AddCheckItem(m.PortMenu, QStringLiteral("MODBus Mode (100ms)"),
                                   QStringLiteral("Modbus100Item"));
    m.Modbus500Item = AddCheckItem(m.PortMenu, QStringLiteral("MODBus Mode (500ms)"),
                                   QStringLiteral("Modbus500Item"));
    m.FastTransfersItem = AddCheckItem(m.PortMenu, QStringLiteral("Fast Transfers"),
                                       QStringLiteral("FastTransfersItem"));
    m.FastTransfersItem->setStatusTip(
        QStringLiteral("Read and write the settings back to back instead of one block a poll"));

    QMenu* maps = bar->addMenu(QStringLiteral("&Maps"));
    maps->setObjectName(QStringLiteral("MapsMenu"));
    // The order fixes both the index in MapCopyItems and the object name: index 2 is "Copy Fuel 2
    // -> Fuel 1" and is named MapCopyItem3. Code that picks an action by index depends on it.
    const std::array<const char*, 4> copies = {
        "Copy Fuel 1 -> Fuel 2", "Copy Ignition 1 -> Ignition 2", "Copy Fuel 2 -> Fuel 1",
        "Copy Ignition 2 -> Ignition 1"};
    for (int i = 0; i < static_cast<int>(copies.size()); ++i)
        m.MapCopyItems[i] = AddItem(maps, QString::fromLatin1(copies[i]),
                                    QStringLiteral("MapCopyItem%1").arg(i + 1));

    QMenu* windows = bar->addMenu(QStringLiteral("&Windows"));
    windows->setObjectName(QStringLiteral("WindowsMenu"));
    m.GaugesItem = AddItem(windows, QStringLiteral("Gauges"), QStringLiteral("GaugesItem"),
                           QKeySequence(Qt::Key_F2));
    // The object name here is FuelIgn1, not the member's name; a lookup by object name needs that
    // spelling.
    m.FuelIgnItem = AddItem(windows, QStringLiteral("Fuel / Ign"), QStringLiteral("FuelIgn1"),
                            QKeySequence(Qt::Key_F5));
    m.EcuDataItem = AddItem(windows, QStringLiteral("ECU Data"), QStringLiteral("EcuDataItem"),
                            QKeySequence(Qt::Key_F11));
    m.FastTunerItem = AddItem(windows, QStringLiteral("Fast Tuner"),
                              QStringLiteral("FastTunerItem"), QKeySequence(Qt::Key_F12));
    m.LiveTuneItem =
        AddItem(windows, QStringLiteral("Live Auto-Tune"), QStringLiteral("LiveTuneItem"));
    m.LogViewerItem =
        AddItem(windows, QStringLiteral("Log Viewer"), QStringLiteral("LogViewerItem"));
    m.DashboardItem =
        AddItem(windows, QStringLiteral("Dashboard"), QStringLiteral("DashboardItem"));
    // Only with the simulated ECU of --demo; hidden otherwise.
    m.SimulatedEngineItem =
        AddItem(windows, QStringLiteral("Simulated Engine"), QStringLiteral("SimulatedEngineItem"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    m.KeysAndColoursItem = AddItem(help, QStringLiteral("Keys and Colours"),
                                   QStringLiteral("KeysAndColoursItem"), QKeySequence(Qt::Key_F1));
    help->addSeparator();
    m.AboutItem = AddItem(help, QStringLiteral("About ..."), QStringLiteral("AboutItem"));

    // The title is only spaces, so the bar shows a blank entry that still opens when clicked, and
    // there is no access key for it.
    QMenu* debug = bar->addMenu(QStringLiteral("     "));
    debug->setObjectName(QStringLiteral("DebugMenu"));
    m.DebugWindowItem =
        AddItem(debug, QStringLiteral("DebugWindow"), QStringLiteral("DebugWindowItem"));
    return m;
}

// Pointers taken earlier from PortItems or OtherPortItems to extra items are dead after this call.
// owner becomes the parent of the new actions, because inserting an action into a menu does not
// hand it over.
void TMainMenu::SetOtherPorts(const QStringList& names, QObject* owner)
{
    // Deleting an action also takes it out of the menu. The list includes the leading separator
    // added below, so that goes too and separators do not pile up over repeated calls.
    for (QAction* item : OtherPortItems) delete item;
    OtherPortItems.clear();
    // Leaves before front() is called on an empty list, and before a separator with nothing under
    // it is added.
    if (names.isEmpty())
        return;
    for (const QString& name : names) {
        // A doubled "&" shows as one in a menu, where a single one would be swallowed as an access
        // key mark. The unchanged name goes into the data for PortNameOf.
        auto* item = new QAction(QString(name).replace(u'&', QStringLiteral("&&")), owner);
        item->setData(name);
        item->setCheckable(true);
        // Inserting each item before the same anchor keeps the order of names: for A and B the
        // menu reads COM16, separator, A, B, OtherPortsEnd.
        PortMenu->insertAction(OtherPortsEnd, item);
        OtherPortItems.push_back(item);
    }
    OtherPortItems.insert(OtherPortItems.begin(),
                          PortMenu->insertSeparator(OtherPortItems.front()));
}

std::vector<QAction*> TMainMenu::PortItems() const
{
    std::vector<QAction*> items(ComItems.begin(), ComItems.end());
    // The first entry of OtherPortItems is the separator, which is no port and must not reach
    // callers.
    for (QAction* item : OtherPortItems)
        if (!item->isSeparator())
            items.push_back(item);
    return items;
}

QString TMainMenu::PortNameOf(const QAction* item)
{
    // Data comes first because the text of an extra port is altered: a port "a&b" has the text
    // "a&&b", and stripping the marks would give "ab".
    const QString data = item->data().toString();
    return data.isEmpty() ? QString(item->text()).remove(u'&') : data;
}
