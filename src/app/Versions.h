// Versions: the program's own version and the ECU firmware it is made to
// suit, as the About box, the main program's --version and ostrel-cli show them.
#pragma once

#include "OstrelVersion.h"

inline constexpr char kFirmwareVersion[] = "V1.0G";
