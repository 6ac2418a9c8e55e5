// ImageDiff: the differences between two settings images, grouped by region
// of the image: map cells (map, RPM site, load site, both values decoded),
// points of the small tables, and every other offset. Pure; no files, no Qt
// beyond QString.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

// A small table of the image: consecutive points of one width.
struct ImageTable {
    enum class Storage { UnsignedByte, SignedByte, Word };
    enum class Axis {
        Temperature,  // -30 … 125 °C in steps of 5
        EngineSpeed,  // 0 … 15500 RPM in steps of 500
        Battery,      // 7.0 … 14.5 V in steps of 0.5
        AfrGrid,      // load row × 4 + RPM column (target AFR)
        Site,         // plain point number
    };
    const char* name;
    int imageOffset;
    int points;
    Storage storage;
    Axis axis;

    int Width() const { return storage == Storage::Word ? 2 : 1; }
    int End() const { return imageOffset + points * Width(); }
};

// The tables the diff knows, in ImageOffset order, none overlapping.
std::span<const ImageTable> ImageTables();

struct ImageDiffReport {
    int differingBytes = 0;
    // Group headings ("Fuel 1: 2 cells") each followed by its items indented
    // by two blanks; empty when the images are equal.
    QStringList lines;
};

// Differences from a to b ("a -> b").
ImageDiffReport DiffImages(std::span<const std::uint8_t, kImageSize> a,
                           std::span<const std::uint8_t, kImageSize> b);
