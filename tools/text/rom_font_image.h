// The ROM font image of the OS stand-in (platform/os/FORMAT.md) rendered
// from a TrueType font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Text
{

// 131,360 bytes; false with a message when the font cannot be read or does
// not fit the 32-pixel cells at that size.
bool renderRomFont(const std::string& fontPath, int pixelSize, std::vector<uint8_t>& image,
                   std::string& error);

} // namespace Text
