// The vector functions of the module `Lua`, on script vectors in place or
// into an output vector. Matrices use the row-vector convention.
#pragma once

#include "scriptapi/script_structs.h"

namespace Lua
{

// v × the rotation about Y by `angle` radians.
void rotateAboutYAxis(Script::sVector& v, float angle);
// Unit length; an all-zero vector stays, a vanishing one becomes zero.
void normaliseVector(Script::sVector& v);
float dotProduct(const Script::sVector& a, const Script::sVector& b);
// out = a × b; out may be a or b.
void crossProduct(const Script::sVector& a, const Script::sVector& b, Script::sVector& out);
// The point in the local space of an object turned by `angles` (applied Z,
// then X, then Y) and scaled by `scale`. A scale with a zero component has
// no local space: out is left as it is.
void transformPoint(const Script::sVector& p, const Script::sVector& angles, const Script::sVector& scale,
                    Script::sVector& out);

} // namespace Lua
