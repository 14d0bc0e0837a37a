// Levels in the console's tiled texel layouts, 16-bit texels big-endian.
#pragma once

#include <cstdint>

#include "tools/asset/palette.h"
#include "tools/asset/rgba_image.h"
#include "tools/asset/texel_format.h"

namespace Asset
{

// Writes the level's levelSize bytes to out: tiles left to right, then top to
// bottom; the parts of edge tiles outside the image are zero. The intensity
// formats store luminance (and I4/I8 no alpha); the colour-index formats
// store indexer's index of each texel, and need one.
void encodeLevel(const sTexelFormat& format, const sRgbaImage& level, cPaletteIndexer* indexer, uint8_t* out);

// One 4 × 4 block of the compressed format (8 bytes): two RGB565 end points
// and two bits per texel. The end points are the two most distant opaque
// texels; a block with a texel of alpha below 128 uses the three-colour form
// whose fourth code is transparent. Texels with used[i] false are ignored.
void encodeCompressedBlock(const uint32_t texels[16], const bool used[16], uint8_t out[8]);

} // namespace Asset
