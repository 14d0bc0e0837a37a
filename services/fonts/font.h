// Fonts and marked-up text. Stand-in: no font is loaded; text is not drawn,
// but each render is counted and the last text kept for tests.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "services/graphics/graphics_2d.h"

namespace NSBFont
{

class cFont
{
public:
    void setScale(float x, float y)
    {
        mScaleX = x;
        mScaleY = y;
    }

    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
};

} // namespace NSBFont

namespace Font
{

// Layout options; the first word is the text colour.
struct renderExVars
{
    uint32_t mColour = 0xFFFFFFFF;
    int mAlignment = 0; // 0 left, 1 centre, 2 right
};

void initAllFonts();
void deinitAllFonts();
NSBFont::cFont& getDefaultFont();
renderExVars getCenterAlignedVars();
renderExVars getRightAlignedVars();
void renderEx(NSBFont::cFont& font, const cFxString<char16_t>& text, const Graphics::sRect& rect,
              const renderExVars& vars, float depth);

int testGetRenderCount();
// Ends with the last text rendered (8-bit copy of its characters).
bool testLastTextEquals(const char* text);

} // namespace Font
