// Finding the entity under a screen point: a ray from the camera through the
// point, tested against every pickable model entity of the level, as a
// bounding sphere or as exact geometry, the nearest hit winning; and world
// positions projected to the screen.
#pragma once

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class cHcGeometry;

namespace Entity
{
class cCamera;
class iLevelContext;
}
namespace Script
{
class cScript;
}

class cUserPickManager
{
public:
    cUserPickManager() = default;

    bool init() { return true; }
    void setMainCamera(Entity::cCamera* camera) { mMainCamera = camera; }
    Entity::cCamera* getMainCamera() const { return mMainCamera; }

    // The stored ray through remote 1's pointer (-1, -1 when it is invalid).
    void calculateVectorsForCursorPosition(Entity::cCamera& camera, Script::cScript& script, bool pointerValid,
                                           Entity::iLevelContext& level);
    // Empty when (x, y) lies outside the view port or nothing is hit.
    cFxString<char> getPickedEntityName(Entity::cCamera& camera, Entity::iLevelContext& level, Script::cScript& script,
                                        int x, int y);
    cFxString<char> getPickedEntityNameWithValidScreenPointer(Entity::cCamera& camera, Entity::iLevelContext& level,
                                                              Script::cScript& script);
    cFxString<char> getPickedEntityNameWithoutValidScreenPointer(Entity::iLevelContext& level, Script::cScript& script);
    // The nearest pickable model on the stored ray, distances measured from
    // `from`; its short name, or empty.
    cFxString<char> checkForRayCollision(const cFxVector4& from, Entity::iLevelContext& level, Script::cScript& script);
    // False, out untouched, for a position at or behind the camera's plane.
    bool transformWorldPositionToScreenSpace(const Entity::cCamera& camera, cFxVector4 position,
                                             cFxVector2& out) const;

    const cFxVector4& getRayStart() const { return mRayStart; }
    const cFxVector4& getRayEnd() const { return mRayEnd; }
    const cFxVector4& getRayDirection() const { return mRayDirection; }

private:
    // The ray through a screen point; the start becomes the near point.
    void buildRay(Entity::cCamera& camera, const cFxVector2& screen);

    Entity::cCamera* mMainCamera = nullptr;
    cFxVector4 mRayStart;
    cFxVector4 mRayEnd;
    cFxVector4 mRayDirection;
};

// Where the ray leaves the sphere (true), or false when it misses it or the
// sphere lies behind the origin.
bool intersectRayVsSphere(const cFxVector4& origin, const cFxVector4& direction, const cFxVector4& centre,
                          float radius, cFxVector4& hit);
// The first hit of a collision ray through the model, and its material's name
// (empty without one); false when nothing is hit.
bool intersectRayVsGeometry(cFxVector4 origin, cFxVector4 direction, cHcGeometry& geometry,
                            const cFxMatrix4x4& transform, cFxVector4& hit, cFxString<char>& materialName);
