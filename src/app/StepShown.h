// StepShown: what the status line says after Undo or Redo, so that a step
// taken back on a page the tuner cannot see is not silent: "Undone: Power
// Cut / Safety / Soft Rev Limit (RPM): 7000 RPM → 6800 RPM" for one setting,
// the step's own name ("Redone: Fuel 1: 12 cells") for more. Widget-free.
#pragma once

#include "dictionary/ImageComparison.h"

#include <QString>

QString StepShownText(bool undone, const QString& stepName, const ImageComparison& changed);
