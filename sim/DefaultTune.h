// DefaultTune: the settings memory the simulated ECU starts with when no image
// is given: a believable tune of a turbocharged four-cylinder engine on a 36-1
// crank wheel, so that every page of the program shows sensible values.
#pragma once

#include "mirror/EcuMirror.h"

#include <array>
#include <cstdint>

std::array<std::uint8_t, kImageSize> MakeDefaultTune();
