// Debug text drawn over the frame. Stand-in: the lines of the current frame
// are recorded (text and position) instead of drawn.
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/text/string.h"

namespace Debug
{

void renderText(cFxString<char16_t> text, const cFxVector2& position);

struct sTextLine
{
    cFxString<char> mText;
    float mX;
    float mY;
};
int testTextLineCount();
sTextLine testTextLine(int i);
void testClearText();

} // namespace Debug
