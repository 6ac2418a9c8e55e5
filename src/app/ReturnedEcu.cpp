/*
 * Turns lists of byte offsets into setting names, and from these builds the question and asks it.
 * Counts and names both come from NamesOf, so a map with many changed bytes is one setting in the
 * text and on the button alike.
 */
#include "app/ReturnedEcu.h"

#include "dictionary/SettingsDictionary.h"
#include "maps/MapModel.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

constexpr int kNamesShown = 4;

// The name of what byte k holds: a map, a named setting or a table, or the
// byte itself.
QString NameAt(int k)
{
    // Which map holds a byte does not depend on the values.
    static const EcuMirror::Image kNoValues{};
    // Maps are tried first, then the settings dictionary; an offset neither knows, say 7, is shown
    // as "byte 7".
    if (const std::optional<MapCellInfo> cell = DescribeMapCell(kNoValues, k))
        return cell->mapName;
    const QString name = ShortNameOfOffset(k);
    return name.isEmpty() ? QStringLiteral("byte %1").arg(k) : name;
}

// The setting names of the offsets in order, each once.
QStringList NamesOf(const std::vector<int>& offsets)
{
    QStringList names;
    for (int k : offsets) {
        const QString name = NameAt(k);
        // The comparison with the last name is a shortcut for neighbouring bytes of one map;
        // contains catches a name that comes back later.
        if ((names.isEmpty() || names.back() != name) && !names.contains(name))
            names.push_back(name);
    }
    return names;
}

}  // namespace

int SettingsIn(const std::vector<int>& offsets)
{
    return static_cast<int>(NamesOf(offsets).size());
}

QString ReturnedEcuText(const std::vector<int>& differing, const std::vector<int>& edited)
{
    const QStringList names = NamesOf(differing);
    QString shown = names.mid(0, kNamesShown).join(QStringLiteral(", "));
    // With five names the first four are listed and the ellipsis follows; with exactly four there
    // is none.
    if (names.size() > kNamesShown)
        shown += QStringLiteral(", …");
    const int edits = SettingsIn(edited);
    return QStringLiteral("The ECU that answers now holds other settings than were read before: "
                          "%1 %2 (%3).\n\n%4 %5 not written yet. Send %6 to this ECU, or keep "
                          "the ECU's settings and drop %6 (Undo brings %6 back)?")
        .arg(names.size())
        .arg(names.size() == 1 ? QStringLiteral("setting differs")
                               : QStringLiteral("settings differ"))
        .arg(shown)
        .arg(edits)
        .arg(edits == 1 ? QStringLiteral("edit is") : QStringLiteral("edits are"))
        .arg(edits == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

bool AskSendEditsToReturnedEcu(QWidget* parent, const std::vector<int>& differing,
                               const std::vector<int>& edited)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrel"),
                    ReturnedEcuText(differing, edited), QMessageBox::Yes | QMessageBox::No, parent);
    // Only the captions change. The buttons stay the standard Yes and No, so the result of exec
    // can still be compared with Yes.
    box.button(QMessageBox::Yes)
        ->setText(QStringLiteral("Send my %1 edits").arg(SettingsIn(edited)));
    box.button(QMessageBox::No)->setText(QStringLiteral("Keep the ECU's settings"));
    // Enter, like Esc, picks the answer that sends nothing.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
