#include "render/geometry/dynamic_geometry.h"

#include "render/draw/draw_interface.h"

// Stand-in: a primitive set holds no vertex arrays yet, so there is nothing
// to point the graphics processor at.
void cHcDrawInterfaceWii::setArrays(const cHcPrimitiveSet&) {}
