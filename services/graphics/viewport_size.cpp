/*
 * Every call returns the same constant 640 by 480 size and reads nothing.
 */
#include "services/graphics/viewport_size.h"

namespace Graphics
{

cFxVector2 getViewportSize()
{
    return cFxVector2(640.0f, 480.0f);
}

} // namespace Graphics
