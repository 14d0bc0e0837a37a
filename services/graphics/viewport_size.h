// The main view port's size. Stand-in until the 2D drawing functions read it
// from the display: the console's 640 by 480 frame.
#pragma once

#include "foundation/maths/vector2.h"

namespace Graphics
{

cFxVector2 getViewportSize();

} // namespace Graphics
