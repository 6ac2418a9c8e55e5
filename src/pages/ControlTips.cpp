/*
 * Turns entries of the settings dictionary into tooltips and spin box suffixes. DescribeControls
 * walks a page's entries, finds the controls by objectName and hands them to Describe, which words
 * the tooltip by widget type and passes spin boxes on to ShowUnitBeside. Describe replaces the
 * whole tooltip, so AddLine has to run after it.
 */
#include "pages/ControlTips.h"

#include "dictionary/SettingsDictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QWidget>

#include <cstring>

namespace controltips {

const SettingEntry* EntryOf(int offset, const char* name)
{
    // Several settings can share an offset, so the name decides; the comparison is case-sensitive
    // and the first match wins.
    for (const SettingEntry* e : EntriesAt(offset))
        if (std::strcmp(e->control, name) == 0)
            return e;
    return nullptr;
}

QString SuffixFor(const QString& unit)
{
    if (unit.isEmpty())
        return {};
    if (unit == QStringLiteral("°") || unit == QStringLiteral("%"))
        return unit;
    return u' ' + unit;
}

void ShowUnitBeside(QWidget* control, const SettingEntry& entry, const char* unit)
{
    auto* spin = qobject_cast<QSpinBox*>(control);
    if (!spin)
        return;
    const char* shownUnit = unit ? unit : entry.unit;
    // An empty suffix is applied too, which clears the old unit when a control changes to one that
    // needs none.
    const QString suffix =
        entry.NeedsUnitSuffix(shownUnit) ? SuffixFor(entry.TipUnit(shownUnit)) : QString();
    if (spin->suffix() != suffix)
        spin->setSuffix(suffix);
}

void Describe(QWidget* control, const SettingEntry& entry, const char* unit, bool suffix)
{
    if (!control)
        return;
    const char* shownUnit = unit ? unit : entry.unit;
    QString tip;
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        // Set the box's range and step before this call; a later change needs another Describe.
        tip = entry.SpinTip(spin->minimum(), spin->maximum(), spin->singleStep(), shownUnit);
        if (suffix)
            ShowUnitBeside(spin, entry, unit);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        tip = entry.ChoiceTip(combo->count());
    } else if (qobject_cast<QCheckBox*>(control)) {
        tip = entry.FlagTip();
    } else {
        tip = entry.TipName();
    }
    if (control->toolTip() != tip)
        control->setToolTip(tip);
}

void DescribeControls(QWidget* root, const char* page)
{
    for (const SettingEntry& e : SettingEntriesOf(page))
        if (auto* control = root->findChild<QWidget*>(QString::fromLatin1(e.control)))
            Describe(control, e);
}

void AddLine(QWidget* control, const QString& line)
{
    const QString tip = control->toolTip();
    control->setToolTip(tip.isEmpty() ? line : tip + u'\n' + line);
}

}  // namespace controltips
