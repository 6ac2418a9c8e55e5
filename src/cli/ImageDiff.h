// ImageDiff: ostrel-cli's view of the differences between two settings
// images, named as the main window's comparison names them (the
// ImageComparison of the settings dictionary). Pure; no files.
#pragma once

#include "mirror/EcuMirror.h"

#include <QStringList>
#include <cstdint>
#include <span>

struct ImageDiffReport {
    int differingBytes = 0;
    // Group headings ("Fuel 1: 2 cells") each followed by its items indented
    // by two blanks; empty when the images are equal.
    QStringList lines;
};

// Differences from a to b ("a -> b").
ImageDiffReport DiffImages(std::span<const std::uint8_t, kImageSize> a,
                           std::span<const std::uint8_t, kImageSize> b);
