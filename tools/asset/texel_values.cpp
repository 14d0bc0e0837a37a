/*
 * Converts single texels between 8-bit RGBA and the console's 16-bit texel and palette-entry
 * encodings. Each toX packs channels chosen by quantiseChannel, and each fromX unpacks them
 * through expandChannel, so an encode and decode round trip gives the nearest value the format
 * holds. texelDistance compares texels in 8-bit space.
 */
#include "tools/asset/texel_values.h"

#include "tools/asset/rgba_image.h"

namespace Asset
{

uint32_t expandChannel(uint32_t value, int bits)
{
    uint32_t out = 0;
    // Copies of the value are laid from the top of the byte downward: left shifts while a whole
    // copy fits, then a right shift for the last partial copy. For 5 bits, 16 gives 128 | 4 = 132,
    // and 31 gives 248 | 7 = 255.
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        out |= shift >= 0 ? value << shift : value >> -shift;
    return out & 255;
}

uint32_t quantiseChannel(uint32_t v, int bits)
{
    const int top = (1 << bits) - 1;
    // The rounded linear estimate can miss the nearest expansion by one, so its neighbours are
    // tried too. For v = 200 in 5 bits the guess is 24, which expands to 198 (error 2), against
    // 189 for 23 and 206 for 25.
    const int guess = static_cast<int>((v * static_cast<uint32_t>(top) + 127) / 255);
    uint32_t best = 0;
    int bestError = 256;
    for (int q = guess - 1; q <= guess + 1; ++q)
    {
        if (q < 0 || q > top)
            continue;
        const int error =
            static_cast<int>(expandChannel(static_cast<uint32_t>(q), bits)) - static_cast<int>(v);
        // The strict comparison keeps the earlier, smaller candidate on a tie. bestError starts at
        // 256, above any possible error.
        if ((error < 0 ? -error : error) < bestError)
        {
            bestError = error < 0 ? -error : error;
            best = static_cast<uint32_t>(q);
        }
    }
    return best;
}

uint32_t luminance(uint32_t rgba)
{
    // The weights add up to 256, so r = g = b = x gives (256x + 128) >> 8 = x.
    return (channel(rgba, 0) * 77 + channel(rgba, 1) * 150 + channel(rgba, 2) * 29 + 128) >> 8;
}

uint16_t toRgb565(uint32_t rgba)
{
    return static_cast<uint16_t>(quantiseChannel(channel(rgba, 0), 5) << 11 |
                                 quantiseChannel(channel(rgba, 1), 6) << 5 |
                                 quantiseChannel(channel(rgba, 2), 5));
}

uint32_t fromRgb565(uint16_t value)
{
    return packRgba(expandChannel(value >> 11, 5), expandChannel((value >> 5) & 63, 6),
                    expandChannel(value & 31, 5), 255);
}

uint16_t toRgb5A3(uint32_t rgba)
{
    const uint32_t alpha = quantiseChannel(channel(rgba, 3), 3);
    // Bit 15 set marks the opaque 5:5:5 form. Alpha values below 7 go into bits 12 to 14, with 4
    // bits per colour channel.
    if (alpha == 7)
        return static_cast<uint16_t>(0x8000 | quantiseChannel(channel(rgba, 0), 5) << 10 |
                                     quantiseChannel(channel(rgba, 1), 5) << 5 |
                                     quantiseChannel(channel(rgba, 2), 5));
    return static_cast<uint16_t>(alpha << 12 | quantiseChannel(channel(rgba, 0), 4) << 8 |
                                 quantiseChannel(channel(rgba, 1), 4) << 4 |
                                 quantiseChannel(channel(rgba, 2), 4));
}

uint32_t fromRgb5A3(uint16_t value)
{
    if (value & 0x8000)
        return packRgba(expandChannel((value >> 10) & 31, 5), expandChannel((value >> 5) & 31, 5),
                        expandChannel(value & 31, 5), 255);
    return packRgba(expandChannel((value >> 8) & 15, 4), expandChannel((value >> 4) & 15, 4),
                    expandChannel(value & 15, 4), expandChannel((value >> 12) & 7, 3));
}

uint16_t toIA8(uint32_t rgba)
{
    return static_cast<uint16_t>(channel(rgba, 3) << 8 | luminance(rgba));
}

uint32_t fromIA8(uint16_t value)
{
    const uint32_t i = value & 255;
    return packRgba(i, i, i, value >> 8);
}

uint32_t texelDistance(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c)
    {
        const int d = static_cast<int>(channel(a, c)) - static_cast<int>(channel(b, c));
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

} // namespace Asset
