// The renderer's inverse of a row-vector transform: the adjugate of the 3 × 3
// part over its determinant, the translation row −t · R⁻¹ and column 3 taken
// as (0, 0, 0, 1). A singular 3 × 3 part gives non-finite elements.
#pragma once

#include "foundation/maths/matrix4x4.h"

cFxMatrix4x4 hcAffineInverse(const cFxMatrix4x4& m);
