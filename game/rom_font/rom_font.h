// The console's built-in font. Stand-in until the ROM font lands: nothing is
// loaded, and nothing fails.
#pragma once

namespace RomFont
{

inline void initRomFont() {}

} // namespace RomFont
