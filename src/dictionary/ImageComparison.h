// ImageComparison: the differences between two settings images, each named
// as the tuner knows it (from the SettingsDictionary): a map cell by its map,
// RPM and load with both values in the map's units, a correction-table point
// by its table and point, a page's setting by its page and caption in its
// shown units, and any other byte by its ImageOffset. Pure; the comparison
// windows, restore points and ostrel-cli diff share it.
#pragma once

#include "mirror/EcuMirror.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

struct ImageDifference {
    enum class Kind { MapCell, TablePoint, Setting, Offset };
    Kind kind = Kind::Offset;
    int offset = 0;  // the first byte of the setting, cell or point
    int width = 1;   // bytes it spans
    QString group;   // "Fuel 1", "Coolant enrichment", "Power Cut", "Other offsets"
    QString name;  // "2000 RPM, 40 kPa (RPM site 4, load site 6)", "Safety / Soft Rev Limit (RPM)"
    QString before;  // "2.000 ms", "7000 RPM"
    QString after;
};

struct ImageComparison {
    std::vector<ImageDifference> differences;  // in ImageOffset order, others last
    int differingBytes = 0;

    bool Equal() const { return differingBytes == 0; }
    // How many settings, cells and points differ.
    int Count() const { return static_cast<int>(differences.size()); }
    // Group headings ("Fuel 1: 2 cells") each followed by its differences
    // indented by two blanks ("  2000 RPM, 40 kPa (…): 2.000 ms -> 3.000 ms");
    // empty when the images are equal.
    QStringList Lines() const;
};

// Differences from a to b ("a -> b"). Map cells are named by b's RPM step,
// maximum MAP and tuning modes, as the grid would head them with b loaded.
ImageComparison CompareImages(std::span<const std::uint8_t, kImageSize> a,
                              std::span<const std::uint8_t, kImageSize> b);

// CompareImages(a, b).Count() without the names and values: what a list of
// many restore points needs.
int CountDifferences(std::span<const std::uint8_t, kImageSize> a,
                     std::span<const std::uint8_t, kImageSize> b);
