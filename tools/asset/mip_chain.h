// Mip levels by 2 × 2 box filter.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/asset/rgba_image.h"

namespace Asset
{

// Half the size, a side never below 1: each texel is the rounded mean of the
// 2 × 2 texels it covers (2 × 1 or 1 × 2 once a side is 1), each channel on
// its own. Expects even sides wherever a side is above 1.
sRgbaImage halveImage(const sRgbaImage& image);

// levelCount images, the first the image itself.
std::vector<sRgbaImage> buildMipChain(const sRgbaImage& image, uint32_t levelCount);

} // namespace Asset
