/*
 * Keeps one default font object. Each render only counts the call and stores an 8-bit copy of the
 * text, which tests then compare against.
 */
#include "services/fonts/font.h"

#include <cstring>

namespace Font
{

namespace
{
NSBFont::cFont sDefaultFont;
int sRenders = 0;
char sLastText[128] = {};
} // namespace

void initAllFonts() {}

void deinitAllFonts() {}

NSBFont::cFont& getDefaultFont()
{
    return sDefaultFont;
}

renderExVars getCenterAlignedVars()
{
    renderExVars vars;
    vars.mAlignment = 1;
    return vars;
}

renderExVars getRightAlignedVars()
{
    renderExVars vars;
    vars.mAlignment = 2;
    return vars;
}

void renderEx(NSBFont::cFont&, const cFxString<char16_t>& text, const Graphics::sRect&, const renderExVars&,
              float)
{
    ++sRenders;
    // Copies at most 127 characters so the terminator always fits in the 128-byte buffer; a
    // 200-character text keeps only its first 127.
    const int length = text.length() < static_cast<int>(sizeof sLastText) - 1
                           ? text.length()
                           : static_cast<int>(sizeof sLastText) - 1;
    const char16_t* characters = text.getCStr();
    // Each UTF-16 unit is cast to char, so characters outside the 8-bit range do not survive the
    // copy unchanged.
    for (int i = 0; i < length; ++i)
        sLastText[i] = static_cast<char>(characters[i]);
    sLastText[length] = '\0';
}

int testGetRenderCount()
{
    return sRenders;
}

bool testLastTextEquals(const char* text)
{
    return std::strcmp(sLastText, text) == 0;
}

} // namespace Font
