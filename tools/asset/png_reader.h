// PNG files into RGBA images, through libpng. Every colour type and bit depth
// is accepted: palettes and grey levels are expanded, a transparency chunk
// becomes alpha, 16-bit channels are scaled to 8 bits, images without alpha
// are opaque. No gamma or colour-space conversion is applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/asset/rgba_image.h"

namespace Asset
{

// No texture of the console is wider or taller; larger files are refused
// before their pixels are read.
constexpr uint32_t kMaxImageSide = 1024;

// False with a message in error when the bytes are not a whole, valid PNG or
// the image is larger than kMaxImageSide on a side; image is then empty.
bool readPng(const uint8_t* bytes, size_t size, sRgbaImage& image, std::string& error);

// The same for a file; the message names the file.
bool readPngFile(const std::string& path, sRgbaImage& image, std::string& error);

} // namespace Asset
