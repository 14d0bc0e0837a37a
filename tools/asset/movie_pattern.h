// The asset tool's generated test movie: colour bars over the top two thirds
// and, on black below, the frame's number in big digits and a marker that
// moves 8 pixels a frame, so that every frame differs and shows which it is.
#pragma once

#include <cstdint>

#include "tools/asset/rgba_image.h"

namespace Asset
{

// The seven bars, left to right (edges at multiples of 4 pixels): white, yellow, cyan, green, magenta, red,
// blue (8-bit channels at full or no intensity).
constexpr uint32_t kMovieBars[7] = {
    packRgba(255, 255, 255, 255), packRgba(255, 255, 0, 255), packRgba(0, 255, 255, 255),
    packRgba(0, 255, 0, 255),     packRgba(255, 0, 255, 255), packRgba(255, 0, 0, 255),
    packRgba(0, 0, 255, 255),
};
// Digits are 3 × 5 cells of this many pixels with a cell between digits,
// starting one cell right of the left edge and one cell below the bars; the
// marker is 16 pixels square at the cells' top, in the right half.
constexpr uint32_t kDigitCell = 12;

// Frame `index` of a width × height pattern (sides at least 64).
sRgbaImage moviePatternFrame(uint32_t index, uint32_t width, uint32_t height);

} // namespace Asset
