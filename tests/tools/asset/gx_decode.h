// Texels decoded by the graphics stand-in, the reader the engine draws with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gx/gx_enum.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/rgba_image.h"

namespace assettest
{

// Level `level` of the texture as the processor shows it: the level drawn
// unfiltered, one pixel per texel, into an 8-bit RGB frame, once for the
// colour and once for the alpha. With throughMipmap the whole chain is bound
// as a mip-mapped texture and the level is reached by drawing at its size;
// otherwise the level's own texels are bound on their own.
Asset::sRgbaImage decodeWithGx(const Asset::sEncodedTexture& texture, uint32_t level = 0,
                               bool throughMipmap = false);

} // namespace assettest
