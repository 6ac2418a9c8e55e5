/*
 * Passes both images to CompareImages and keeps the byte count and the finished text lines.
 */
#include "cli/ImageDiff.h"

#include "dictionary/ImageComparison.h"

ImageDiffReport DiffImages(std::span<const std::uint8_t, kImageSize> a,
                           std::span<const std::uint8_t, kImageSize> b)
{
    const ImageComparison c = CompareImages(a, b);
    return {c.differingBytes, c.Lines()};
}
