// Ray picking against one model and the projection that pick rays use.
// Points use the row-vector convention: p × M, translation in the last row.
#pragma once

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

class cHcBaseMaterial;
class cHcCollisionRay;
class cHcGeometry;
class cHcVisitorResultSet;

namespace Entity
{
class cCompCamera;
}

namespace Geometry
{

// A world-space pick along `direction` for `length`, the nearest hit;
// the point and normal are left alone on a miss.
bool pick(const cFxVector4& start, const cFxVector4& direction, float length, cHcGeometry& geometry,
          const cFxMatrix4x4& world, cFxVector4& hitPoint, cFxVector4& hitNormal, bool rejectBackFaces);
bool pick(const cFxVector4& start, const cFxVector4& direction, float length, cHcGeometry& geometry,
          const cFxMatrix4x4& world, cFxVector4& hitPoint, cFxVector4& hitNormal);
// The camera's projection for picking; only its two first diagonal entries
// are used by rays.
void createProjection(const Entity::cCompCamera& camera, cFxMatrix4x4& out);
// The ray through a screen position (0 to 1 across and down the view) from
// the camera's position; the direction is not normalised.
void createRay(const cFxVector2& screen, const cFxMatrix4x4& projection, const cFxMatrix4x4& camera,
               cHcCollisionRay& ray, cFxVector4& origin, bool rejectBackFaces);
bool pickCommon(const cFxVector2& screen, cHcGeometry& geometry, const cFxMatrix4x4& world,
                const Entity::cCompCamera& camera, cHcVisitorResultSet& results, bool rejectBackFaces);
// A pick through a screen position, with the hit's texture coordinate and
// material (null when none was in effect).
bool pick(const cFxVector2& screen, cHcGeometry& geometry, const cFxMatrix4x4& world,
          const Entity::cCompCamera& camera, cFxVector4& hitPoint, cFxVector2& hitUV, cHcBaseMaterial*& hitMaterial,
          bool rejectBackFaces);

// p × M over the four columns, p's w included.
cFxVector4 transformRow(const cFxVector4& p, const cFxMatrix4x4& matrix);
// The inverse of an affine matrix: inverse of the upper 3x3, translation
// -t × that inverse. False, out untouched, when the 3x3 has no inverse.
bool invertAffine(const cFxMatrix4x4& matrix, cFxMatrix4x4& out);

} // namespace Geometry
