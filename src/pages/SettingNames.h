// SettingNames: the name of a setting by its ImageOffset, as the tuner knows
// it from the pages (the caption beside its control) and the correction
// tables dialog (the table's caption). The undo history names its steps with
// it. Widget-free callers need only this one function.
#pragma once

#include <QString>

// The setting that starts at ImageOffset k (or the correction table that
// holds k); empty when no page or table shows it.
QString SettingNameAt(int k);
