// ControlTips: what a control that edits a setting says when the pointer
// rests on it - the setting's name, unit, range and step as the settings
// dictionary names them ("Soft Rev Limit: RPM, 0–16000, step 100") - with
// the unit after a spin box's number where the caption beside it does not
// say it, and the line that tells what a greyed-out control waits for.
// UI thread only.
#pragma once

#include <QString>

class QWidget;
struct SettingEntry;

namespace controltips {

// The dictionary's entry of the control named name at ImageOffset offset;
// null when the dictionary has none.
const SettingEntry* EntryOf(int offset, const char* name);

// The tooltip entry gives control (a spin box by its present range, a list
// by its items, a check box), with unit in place of the entry's own where it
// is not null (an aux output's threshold takes the unit of its type). With
// suffix, a spin box whose caption lacks the unit shows it after its number
// (ShowUnitBeside).
void Describe(QWidget* control, const SettingEntry& entry, const char* unit = nullptr,
              bool suffix = true);
// The unit after a spin box's number where entry's caption, shown beside
// it, does not say it; nothing for another control.
void ShowUnitBeside(QWidget* control, const SettingEntry& entry, const char* unit = nullptr);

// Describes every control of root that an entry of page (a dialog's title)
// names by its objectName.
void DescribeControls(QWidget* root, const char* page);

// The tooltip, then line on a line of its own: a page's own hint, or what
// enables a control that a rule of its page greys out.
void AddLine(QWidget* control, const QString& line);

// The suffix a spin box shows for unit: " RPM", "%", "°".
QString SuffixFor(const QString& unit);

}  // namespace controltips
