#pragma once

#include <cstdint>

// Pixel and palette formats of textures. Where the graphics processor has the
// format, the value is its hardware texture-format code (so an image format
// binds as it is); formats the processor lacks are negative.
enum eHcImageFormat : std::int32_t
{
    HC_IMAGE_FORMAT_UNSUPPORTED = -1,
    HC_IMAGE_FORMAT_COL565 = 4,
    HC_IMAGE_FORMAT_COL888 = -7,
    HC_IMAGE_FORMAT_COLA5551 = 5, // the hardware's RGB5A3
    HC_IMAGE_FORMAT_COLA4444 = -2,
    HC_IMAGE_FORMAT_COLA8888 = 6,
    HC_IMAGE_FORMAT_PAL4 = 8,
    HC_IMAGE_FORMAT_PAL8 = 9,
    HC_IMAGE_FORMAT_COMPRESSED = 14,
    HC_IMAGE_FORMAT_COMPRESSED_EXPL_ALPHA = -5,
    HC_IMAGE_FORMAT_COMPRESSED_INTERP_ALPHA = -6,
    HC_IMAGE_FORMAT_ALPHA8 = 1,
    HC_IMAGE_FORMAT_ALPHA_INTENSITY8 = 3,
};
