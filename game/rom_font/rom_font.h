// The console's built-in font. Stand-in until the ROM font lands: nothing is
// loaded, the font counts as there, and drawing draws nothing.
#pragma once

namespace RomFont
{

inline void initRomFont() {}
inline bool getIsInited()
{
    return true;
}
inline void drawString(short, short, short, const char*) {}

} // namespace RomFont
