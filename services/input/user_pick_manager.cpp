/*
 * Finds the entity under a screen point and projects world positions to pixels. The ray-building
 * calls store a start, end and unit direction in the manager, and checkForRayCollision reads the
 * stored start and direction, so getPickedEntityNameWithoutValidScreenPointer answers only for a
 * ray that an earlier call has set. Every entity list of the level is walked. Only basic models
 * and ground reflections that have geometry and are pickable are tested, against a scaled bounding
 * sphere or their exact geometry as the script chooses, and the smallest squared distance to the
 * hit wins.
 */
#include "services/input/user_pick_manager.h"

#include <cmath>

#include "entities/camera/camera.h"
#include "entities/camera/screen_ray.h"
#include "entities/level_context.h"
#include "entities/models/basic_model.h"
#include "entities/models/ground_reflection.h"
#include "game/script/script.h"
#include "render/draw/affine_inverse.h"
#include "render/materials/base_material.h"
#include "scene/collision/collision_ray.h"
#include "scene/geometry/geometry.h"
#include "scene/visitors/visitor_context.h"
#include "scene/visitors/visitor_result_set.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"

namespace
{

// Starting best squared distance; a hit counts only if it is nearer than its root, 1e9 units.
constexpr float kNoHit = 1.0e18f;
// Length of the collision ray in the exact-geometry test; the sphere test has no such limit.
constexpr float kGeometryReach = 100000.0f;
// Radius factor for sphere picking before the script's collisionSphereModifier is read; at 2, a
// sphere of radius 3 is tested as 6.
constexpr float kDefaultSphereModifier = 2.0f;
// Capacity of the visitor's result set; only the first stored result is used.
constexpr int kGeometryResults = 128;

cFxVector4 cameraPosition(const Entity::cCamera& camera)
{
    cFxVector4 position;
    camera.getMatrix().getTranslation(position);
    return position;
}

// Both ends count as inside, so a coordinate equal to the viewport width passes.
bool insideUnit(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

} // namespace

void cUserPickManager::buildRay(Entity::cCamera& camera, const cFxVector2& screen)
{
    Graphics::createScreenRay(screen, camera.getCompCamera(), mRayStart, mRayEnd);
    // Normalised because the sphere test's quadratic assumes a unit direction.
    mRayDirection = mRayEnd - mRayStart;
    mRayDirection.normalise3();
}

void cUserPickManager::calculateVectorsForCursorPosition(Entity::cCamera& camera, Script::cScript&, bool,
                                                         Entity::iLevelContext&)
{
    mRayStart = cameraPosition(camera);
    // With no current controller the ray goes through (-1, -1), just past the top-left corner.
    float x = -1.0f;
    float y = -1.0f;
    if (const iInputController* controller = cInputManager::getCurrentInputControllerPtr())
    {
        bool validX = false;
        bool validY = false;
        x = static_cast<float>(controller->getCursorScreenX(validX, 0));
        y = static_cast<float>(controller->getCursorScreenY(validY, 0));
    }
    buildRay(camera, cFxVector2(x, y));
}

cFxString<char> cUserPickManager::getPickedEntityName(Entity::cCamera& camera, Entity::iLevelContext& level,
                                                      Script::cScript& script, int x, int y)
{
    const cFxVector2 size = Graphics::getViewportSize();
    // u and v give the point as fractions of the viewport; for example, x = 700 on a view 640 wide
    // gives 1.09 and an empty result.
    const float u = static_cast<float>(x) / size.x;
    const float v = static_cast<float>(y) / size.y;
    mRayStart = cameraPosition(camera);
    // The ray is built and stored before the bounds check, so even an out-of-view point replaces
    // the stored ray.
    buildRay(camera, cFxVector2(static_cast<float>(x), static_cast<float>(y)));
    if (!insideUnit(u) || !insideUnit(v))
        return cFxString<char>();
    return checkForRayCollision(mRayStart, level, script);
}

cFxString<char> cUserPickManager::getPickedEntityNameWithValidScreenPointer(Entity::cCamera& camera,
                                                                            Entity::iLevelContext& level,
                                                                            Script::cScript& script)
{
    bool validX = false;
    bool validY = false;
    float x = -1.0f;
    float y = -1.0f;
    if (const iInputController* controller = cInputManager::getCurrentInputControllerPtr())
    {
        x = static_cast<float>(controller->getCursorScreenX(validX, 0));
        y = static_cast<float>(controller->getCursorScreenY(validY, 0));
    }
    const cFxVector2 size = Graphics::getViewportSize();
    mRayStart = cameraPosition(camera);
    // Only an invalid or out-of-view pointer rebuilds the ray; otherwise the start is the camera
    // position and the direction is whatever the last ray-building call stored.
    if (!insideUnit(x / size.x) || !insideUnit(y / size.y) || !validX || !validY)
        calculateVectorsForCursorPosition(camera, script, false, level);
    return checkForRayCollision(mRayStart, level, script);
}

cFxString<char> cUserPickManager::getPickedEntityNameWithoutValidScreenPointer(Entity::iLevelContext& level,
                                                                               Script::cScript& script)
{
    return checkForRayCollision(mRayStart, level, script);
}

cFxString<char> cUserPickManager::checkForRayCollision(const cFxVector4& from, Entity::iLevelContext& level,
                                                       Script::cScript& script)
{
    float best = kNoHit;
    const Entity::iEntity* bestEntity = nullptr;
    const int lists = level.getNumOfEntityLists();
    for (int list = 0; list < lists; ++list)
    {
        const Entity::iEntityOwner* owner = level.getEntityOwner(list);
        if (owner == nullptr)
            continue;
        Entity::cIterator it(*owner);
        while (it.next())
        {
            const Entity::iEntity* entity = *it;
            const void* type = entity->getType();
            // Only these two entity types take part; every other entity is skipped.
            if (type != Entity::cLuaBasicModel::Type && type != Entity::cLuaGroundReflection::Type)
                continue;
            const auto* model = static_cast<const Entity::cLuaBasicModel*>(entity);
            if (model->getGeom() == nullptr || !model->getIsPickable())
                continue;
            bool againstGeometry = true;
            // Starts true, so exact geometry is tested unless the script sets pickAgainstGeometry
            // to false under this entity's full name.
            script.tryReadBool(entity->getFullName(), "pickAgainstGeometry", againstGeometry);
            cFxVector4 hit;
            bool wasHit = false;
            if (!againstGeometry)
            {
                cFxVector4 centre;
                float radius = 0.0f;
                model->calcBoundingSphere(centre, radius);
                float modifier = kDefaultSphereModifier;
                script.tryReadFloat(entity->getFullName(), "collisionSphereModifier", modifier);
                // The sphere hit is where the ray leaves the scaled sphere, so the distance is
                // measured to its far side.
                wasHit = intersectRayVsSphere(mRayStart, mRayDirection, centre, radius * modifier, hit);
            }
            else
            {
                cFxString<char> material;
                wasHit = intersectRayVsGeometry(mRayStart, mRayDirection, *model->getGeom(), model->getMatrix(),
                                                hit, material);
            }
            if (!wasHit)
                continue;
            const cFxVector4 offset = hit - from;
            // Squared distances order hits the same way as true distances and need no square root.
            const float distance = offset.magnitude3Squared();
            // Ties keep the entity met first.
            if (distance < best)
            {
                best = distance;
                bestEntity = entity;
            }
        }
    }
    // Returns the short name, while the script settings were looked up by the full name.
    return bestEntity != nullptr ? bestEntity->getName() : cFxString<char>();
}

bool cUserPickManager::transformWorldPositionToScreenSpace(const Entity::cCamera& camera, cFxVector4 position,
                                                           cFxVector2& out) const
{
    cFxMatrix4x4 projection;
    camera.getCompCamera().generateWorldToProjectionMatrix(projection);
    const cFxVector4 view = hcAffineInverse(camera.getMatrix()) * position;
    const cFxVector4 clip = projection * view;
    // Points at or behind the camera plane, where clip z is at most 0, are rejected before the
    // divide by w, and out is left untouched.
    if (clip.z <= 0.0f)
        return false;
    const cFxVector2 size = Graphics::getViewportSize();
    // Clip x/w and y/w in [-1, 1] map to pixels with y flipped: x/w = 0 gives size.x/2, and y/w =
    // 1 gives row 0.
    out.setXY(0.5f * (1.0f + clip.x / clip.w) * size.x, 0.5f * (1.0f - clip.y / clip.w) * size.y);
    return true;
}

bool intersectRayVsSphere(const cFxVector4& origin, const cFxVector4& direction, const cFxVector4& centre,
                          float radius, cFxVector4& hit)
{
    const cFxVector4 m = origin - centre;
    const float b = m.dot3(direction);
    const float c = m.dot3(m) - radius * radius;
    // c > 0 puts the origin outside the sphere and b > 0 means the ray points away from it, so it
    // cannot hit.
    if (c > 0.0f && b > 0.0f)
        return false;
    const float discriminant = b * b - c;
    if (discriminant < 0.0f)
        return false;
    // Takes the larger root, the exit point: an origin of (0,0,-5) and a direction of (0,0,1)
    // against a unit sphere at the origin give b = -5, c = 24 and t = 6, so the hit is (0,0,1).
    hit = origin + direction * (-b + std::sqrt(discriminant));
    return true;
}

bool intersectRayVsGeometry(cFxVector4 origin, cFxVector4 direction, cHcGeometry& geometry,
                            const cFxMatrix4x4& transform, cFxVector4& hit, cFxString<char>& materialName)
{
    cHcCollisionRay ray;
    // A w of 1 makes the origin a point, and a w of 0 makes the direction a pure vector.
    ray.mOrigin = cFxVector4(origin.x, origin.y, origin.z, 1.0f);
    ray.mDirection = cFxVector4(direction.x, direction.y, direction.z, 0.0f);
    ray.mLength = kGeometryReach;
    ray.mRequestedLength = kGeometryReach;
    tHcVisitorResultSet<kGeometryResults> results(0);
    geometry.visit(&ray, results, transform, false, eLodVisitBias_All);
    // Only the first result the visitor stored is used; with none, the ray missed.
    const sHcCollisionResult* first = results.getResult<sHcCollisionResult>(0);
    if (first == nullptr)
        return false;
    hit = first->mPoint;
    materialName = first->mMaterial != nullptr ? cFxString<char>(first->mMaterial->getName()) : cFxString<char>();
    return true;
}
