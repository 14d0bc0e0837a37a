// The matrix library's types and the projection helpers. Matrices are row
// major and used with column vectors (p' = M · p, translation in column 3),
// as the graphics processor takes them.
#pragma once

using Mtx = float[3][4];
using Mtx44 = float[4][4];
using MtxPtr = float (*)[4];

void C_MTXIdentity(Mtx m);
// Perspective projection: fovY in degrees, aspect = width / height. Depth
// maps near to -1 and far to 0 (after division by w), the processor's range.
void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float nearZ, float farZ);
void C_MTXFrustum(Mtx44 m, float top, float bottom, float left, float right, float nearZ, float farZ);
// Orthographic projection with the same depth range as the perspective one.
void C_MTXOrtho(Mtx44 m, float top, float bottom, float left, float right, float nearZ, float farZ);
