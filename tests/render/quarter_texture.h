// An 8 × 8 RGBA8 texture in the console's tiled layout for drawing tests:
// four 4 × 4 tiles of red, green (top right), blue (bottom left) and white,
// each tile its 16 alpha-red pairs then its 16 green-blue pairs.
#pragma once

#include <cstdint>

inline void fillQuarterTexture(uint8_t (&texels)[4 * 64])
{
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int tile = 0; tile < 4; ++tile)
        for (int texel = 0; texel < 16; ++texel)
        {
            uint8_t* block = texels + tile * 64;
            block[texel * 2] = 255;
            block[texel * 2 + 1] = colours[tile][0];
            block[32 + texel * 2] = colours[tile][1];
            block[32 + texel * 2 + 1] = colours[tile][2];
        }
}
