/*
 * Builds the dump row by row, with each row formatted by ImageDumpRow and ended here by a line
 * feed.
 */
#include "cli/ImageDump.h"

namespace {

constexpr int kRowBytes = 32;
constexpr int kRows = kImageSize / kRowBytes;

// Pads but never cuts: row 128 starts at 0x1000 and shows four digits.
QString Hex(unsigned value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

}  // namespace

QString ImageDumpRow(std::span<const std::uint8_t, kImageSize> image, int row)
{
    const int first = row * kRowBytes;
    QString text = Hex(first, 3) + QStringLiteral(": ");
    // Counting from 1 puts the gaps after bytes 2, 8 and 16, where the blanks add up to one, two
    // and three.
    for (int i = 1; i <= kRowBytes; ++i) {
        text += Hex(image[first + i - 1], 2);
        if (i % 2 == 0)
            text += u' ';
        if (i % 8 == 0)
            text += u' ';
        if (i % 16 == 0)
            text += u' ';
    }
    return text;
}

QString ImageDumpText(std::span<const std::uint8_t, kImageSize> image)
{
    QString text;
    text.reserve(kRows * 100);
    for (int row = 0; row < kRows; ++row) {
        text += ImageDumpRow(image, row);
        text += u'\n';
    }
    return text;
}
