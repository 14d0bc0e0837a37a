/*
 * Records each debug text line and its position in one function-local vector instead of drawing
 * it. Tests read the lines back by index and clear them.
 */
#include "services/debug/debug_text.h"

#include <vector>

namespace Debug
{

namespace
{
std::vector<sTextLine>& lines()
{
    static std::vector<sTextLine> sLines;
    return sLines;
}
} // namespace

void renderText(cFxString<char16_t> text, const cFxVector2& position)
{
    lines().push_back(sTextLine{cFxString<char>(text), position.x, position.y});
}

int testTextLineCount()
{
    return int(lines().size());
}

sTextLine testTextLine(int i)
{
    return lines()[size_t(i)];
}

void testClearText()
{
    lines().clear();
}

} // namespace Debug
