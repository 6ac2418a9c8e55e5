/*
 * Turns the ECU mirror's settings image and its sync states into hex text, 32 bytes to a row. Both
 * dumps format offsets and bytes through Hex; the overload taking a mirror only hands on its
 * settings image.
 */
#include "app/DebugText.h"

namespace {

constexpr int kRowBytes = 32;
constexpr int kStatusRows = 64;

// Pads but does not cut: 10 with two digits gives "0A", while offset 4096 with three gives "1000".
QString Hex(unsigned value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

}  // namespace

QString DebugImageText(std::span<const std::uint8_t, kImageSize> image)
{
    QString text;
    text.reserve(kImageSize / kRowBytes * 96);
    for (int row = 0; row < kImageSize / kRowBytes; ++row) {
        const int first = row * kRowBytes;
        if (row > 0)
            text += u'\n';
        text += Hex(first, 3) + QStringLiteral(": ");
        // Counting from 1 puts the blanks after a finished group; byte 32 passes all three tests,
        // so a row ends in three blanks.
        for (int i = 1; i <= kRowBytes; ++i) {
            text += Hex(image[first + i - 1], 2);
            if (i % 2 == 0)
                text += u' ';
            if (i % 8 == 0)
                text += u' ';
            if (i % 16 == 0)
                text += u' ';
        }
    }
    return text;
}

QString DebugImageText(const EcuMirror& mirror) { return DebugImageText(mirror.SettingsImage()); }

QString DebugStatusText(const EcuMirror& mirror)
{
    QString text;
    text.reserve(kStatusRows * 104);
    for (int row = 0; row < kStatusRows; ++row) {
        const int first = row * kRowBytes;
        if (row > 0)
            text += u'\n';
        text += Hex(first, 3);
        text += u':';
        for (int i = 0; i < kRowBytes; ++i) {
            text += u' ';
            text += Hex(mirror.State(first + i), 2);
        }
    }
    return text;
}
