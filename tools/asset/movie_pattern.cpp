/*
 * Draws one frame of the test movie into a new black image in three passes: the seven bars, then
 * the frame number as digits from the 3 × 5 bitmaps below, then the marker. Every shape goes
 * through fill, which clips against the image, so shapes crossing the border are cut rather than
 * written out of bounds.
 */
#include "tools/asset/movie_pattern.h"

#include <string>

namespace Asset
{

namespace
{

// Rows of 3 bits, top row first, the left cell the high bit.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void fill(sRgbaImage& image, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t colour)
{
    // Both loops also stop at the image's edge, so a rectangle reaching past the right or bottom
    // side is drawn only where it overlaps the image.
    for (uint32_t y = y0; y < y0 + h && y < image.mHeight; ++y)
        for (uint32_t x = x0; x < x0 + w && x < image.mWidth; ++x)
            image.mTexels[size_t(y) * image.mWidth + x] = colour;
}

} // namespace

sRgbaImage moviePatternFrame(uint32_t index, uint32_t width, uint32_t height)
{
    sRgbaImage image;
    image.mWidth = width;
    image.mHeight = height;
    image.mTexels.assign(size_t(width) * height, packRgba(0, 0, 0, 255));
    // Edges on whole 4 x 4 tiles, so that the frames code in long runs.
    const uint32_t barsHeight = height * 2 / 3 & ~3u;
    for (uint32_t bar = 0; bar < 7; ++bar)
    {
        const uint32_t x0 = width * bar / 7 & ~3u;
        // The last bar runs to the full width, so rounding the edges down leaves no black strip on
        // the right.
        const uint32_t x1 = bar == 6 ? width : width * (bar + 1) / 7 & ~3u;
        fill(image, x0, 0, x1 - x0, barsHeight, kMovieBars[bar]);
    }
    const uint32_t top = barsHeight + kDigitCell;
    const uint32_t white = packRgba(255, 255, 255, 255);
    const std::string number = std::to_string(index);
    uint32_t left = kDigitCell;
    for (char digit : number)
    {
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t column = 0; column < 3; ++column)
                if (kDigits[digit - '0'][row] >> (2 - column) & 1)
                    fill(image, left + column * kDigitCell, top + row * kDigitCell, kDigitCell, kDigitCell, white);
        left += 4 * kDigitCell;
    }
    const uint32_t track = width / 2;
    // The marker's offset wraps inside the right half: at width 64, track is 32 and (64 − 32 − 16)
    // & ~7 is 16, so index * 8 % 16 puts the marker at x 32 or 40 on alternate frames.
    fill(image, track + index * 8 % ((width - track - 16) & ~7u), top, 16, 16, white);
    return image;
}

} // namespace Asset
