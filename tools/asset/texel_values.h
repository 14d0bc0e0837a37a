// One texel to and from the console's 16-bit texel and palette-entry
// formats. Encoding picks, per channel, the stored value whose expansion (bit
// replication, as the graphics processor expands it) is nearest the 8-bit
// value, so an 8-bit value the format can hold comes back unchanged.
#pragma once

#include <cstdint>

namespace Asset
{

// Bit replication of a bits-wide value to 8 bits.
uint32_t expandChannel(uint32_t value, int bits);
// The bits-wide value whose expansion is nearest v (ties to the smaller).
uint32_t quantiseChannel(uint32_t v, int bits);

// Intensity of the intensity formats: grey texels keep their level.
uint32_t luminance(uint32_t rgba);

uint16_t toRgb565(uint32_t rgba);
uint32_t fromRgb565(uint16_t value);
// Opaque texels (alpha nearest 255 in 3 bits) take the 5:5:5 form, the
// others 4:4:4 with 3 bits of alpha.
uint16_t toRgb5A3(uint32_t rgba);
uint32_t fromRgb5A3(uint16_t value);
// Alpha in the high byte, intensity in the low one.
uint16_t toIA8(uint32_t rgba);
uint32_t fromIA8(uint16_t value);

// Squared distance of two texels over the four channels.
uint32_t texelDistance(uint32_t a, uint32_t b);

} // namespace Asset
