/*
 * Ray picking and screen-space conversions for the Lua module. The Geometry helpers build a
 * collision ray, either from a start point and direction or from a normalised screen point through
 * a camera projection, and visit a model's geometry for the nearest hit. The Lua functions fetch
 * the state's context record, read request fields from the script table at `path`, find models and
 * cameras by list and name, and write collision, point, normal, UVs or material back into that
 * table. The screen conversions answer through output pointers; most leave them unchanged when no
 * usable camera is found.
 */
#include "scriptapi/picking.h"

#include <cmath>

#include "entities/camera/camera.h"
#include "entities/camera/comp_camera.h"
#include "entities/camera/screen_ray.h"
#include "entities/models/basic_model.h"
#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "render/materials/base_material.h"
#include "scene/collision/collision_ray.h"
#include "scene/geometry/geometry.h"
#include "scene/visitors/visitor_result_set.h"
#include "scriptapi/level_lookup.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"

namespace Geometry
{

namespace
{
// Reach of every ray built by createRay from a screen point.
constexpr float kScreenRayLength = 100000.0f;
}

// Multiplies a row vector by a matrix stored as m[4*row+col], so the translation row sits at
// m[12..14] and is scaled by p.w.
cFxVector4 transformRow(const cFxVector4& p, const cFxMatrix4x4& matrix)
{
    const float* m = matrix.m;
    return cFxVector4(p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12],
                      p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
                      p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14],
                      p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]);
}

// Treats the matrix as affine: it reads only the 3x3 part and the translation row. It inverts the
// 3x3 by cofactors and then maps the negated translation through that inverse. It returns false
// and leaves out unchanged when the 3x3 determinant is zero or not finite.
bool invertAffine(const cFxMatrix4x4& matrix, cFxMatrix4x4& out)
{
    const float* a = matrix.m;
    const float c00 = a[5] * a[10] - a[6] * a[9];
    const float c01 = a[6] * a[8] - a[4] * a[10];
    const float c02 = a[4] * a[9] - a[5] * a[8];
    const float determinant = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (determinant == 0.0f || !std::isfinite(determinant))
        return false;
    const float r = 1.0f / determinant;
    cFxMatrix4x4 inverse;
    inverse.m[0] = c00 * r;
    inverse.m[1] = (a[2] * a[9] - a[1] * a[10]) * r;
    inverse.m[2] = (a[1] * a[6] - a[2] * a[5]) * r;
    inverse.m[4] = c01 * r;
    inverse.m[5] = (a[0] * a[10] - a[2] * a[8]) * r;
    inverse.m[6] = (a[2] * a[4] - a[0] * a[6]) * r;
    inverse.m[8] = c02 * r;
    inverse.m[9] = (a[1] * a[8] - a[0] * a[9]) * r;
    inverse.m[10] = (a[0] * a[5] - a[1] * a[4]) * r;
    inverse.m[3] = inverse.m[7] = inverse.m[11] = 0.0f;
    inverse.m[12] = inverse.m[13] = inverse.m[14] = 0.0f;
    inverse.m[15] = 1.0f;
    // With w=0, transformRow applies only the 3x3 inverse. Example: a pure translation by (1,2,3)
    // gets the inverse translation (-1,-2,-3).
    const cFxVector4 t = transformRow(cFxVector4(-a[12], -a[13], -a[14], 0.0f), inverse);
    inverse.m[12] = t.x;
    inverse.m[13] = t.y;
    inverse.m[14] = t.z;
    out = inverse;
    return true;
}

bool pick(const cFxVector4& start, const cFxVector4& direction, float length, cHcGeometry& geometry,
          const cFxMatrix4x4& world, cFxVector4& hitPoint, cFxVector4& hitNormal, bool rejectBackFaces)
{
    tHcVisitorResultSet<1> results(0);
    cHcCollisionRay ray;
    // Sets w to 1 on the origin and 0 on the direction, whatever w the caller passed.
    ray.mOrigin = cFxVector4(start.x, start.y, start.z, 1.0f);
    ray.mDirection = cFxVector4(direction.x, direction.y, direction.z, 0.0f);
    ray.mLength = length;
    ray.mRequestedLength = length;
    ray.mNearestHit = true;
    ray.mCullBackFaces = rejectBackFaces;
    geometry.visit(&ray, results, world, false, eLodVisitBias_All);
    // Only result 0 is read; with mNearestHit set it is taken as the nearest hit.
    const sHcCollisionResult* hit = results.getResult<sHcCollisionResult>(0);
    if (hit == nullptr)
        return false;
    hitPoint = hit->mPoint;
    hitNormal = hit->mNormal;
    return true;
}

bool pick(const cFxVector4& start, const cFxVector4& direction, float length, cHcGeometry& geometry,
          const cFxMatrix4x4& world, cFxVector4& hitPoint, cFxVector4& hitNormal)
{
    // The short form always culls back faces.
    return pick(start, direction, length, geometry, world, hitPoint, hitNormal, true);
}

// Builds a row-vector perspective matrix from the camera's fov and clip distances. The vertical
// scale includes the target aspect and the viewport's width over height. Example: fov π/2 gives
// s=1, and n=1, f=3 give k=6, m[10]=7 and m[14]=-6, with m[11]=1 copying view z into w.
void createProjection(const Entity::cCompCamera& camera, cFxMatrix4x4& out)
{
    const float s = 1.0f / std::tan(camera.getFov() * 0.5f);
    const float n = camera.getNearClip();
    const float f = camera.getFarClip();
    const cFxVector2 size = Graphics::getViewportSize();
    const float aspect = Graphics::getTargetAspect();
    // A camera whose clip distances meet has no depth range; its rays only
    // read the first two diagonal entries.
    const float k = f != n ? (f + n) * f / (f - n) : 0.0f;
    for (float& element : out.m)
        element = 0.0f;
    out.m[0] = s;
    // A zero-height viewport keeps s instead of dividing by zero.
    out.m[5] = size.y != 0.0f ? s * aspect * size.x / size.y : s;
    out.m[10] = k + n;
    out.m[11] = 1.0f;
    out.m[14] = -k * n;
}

// Expects the screen point in 0..1. It maps the point to -1..1, divides by the projection scales
// and flips y so that screen down is view down. The camera matrix rows then turn (x, y, 1) into a
// world direction, which is not normalised, starting at the camera position m[12..14]. Example:
// the screen centre (0.5,0.5) gives x=y=0, so the direction is the camera matrix's third row.
void createRay(const cFxVector2& screen, const cFxMatrix4x4& projection, const cFxMatrix4x4& camera,
               cHcCollisionRay& ray, cFxVector4& origin, bool rejectBackFaces)
{
    const float* c = camera.m;
    // A zero projection scale yields 0 rather than a division by zero.
    const float x = projection.m[0] != 0.0f ? (2.0f * screen.x - 1.0f) / projection.m[0] : 0.0f;
    const float y = projection.m[5] != 0.0f ? -(2.0f * screen.y - 1.0f) / projection.m[5] : 0.0f;
    const cFxVector4 direction(x * c[0] + y * c[4] + c[8], x * c[1] + y * c[5] + c[9], x * c[2] + y * c[6] + c[10],
                               0.0f);
    origin = cFxVector4(c[12], c[13], c[14], 1.0f);
    ray.mOrigin = origin;
    ray.mDirection = direction;
    ray.mLength = kScreenRayLength;
    ray.mRequestedLength = kScreenRayLength;
    ray.mNearestHit = true;
    ray.mCullBackFaces = rejectBackFaces;
}

bool pickCommon(const cFxVector2& screen, cHcGeometry& geometry, const cFxMatrix4x4& world,
                const Entity::cCompCamera& camera, cHcVisitorResultSet& results, bool rejectBackFaces)
{
    cFxMatrix4x4 projection;
    createProjection(camera, projection);
    cHcCollisionRay ray;
    cFxVector4 origin;
    createRay(screen, projection, camera.getMatrix(), ray, origin, rejectBackFaces);
    geometry.visit(&ray, results, world, false, eLodVisitBias_All);
    // Reports whether the visit produced any result; the caller reads the hit from results.
    return results.getCount() > 0;
}

bool pick(const cFxVector2& screen, cHcGeometry& geometry, const cFxMatrix4x4& world,
          const Entity::cCompCamera& camera, cFxVector4& hitPoint, cFxVector2& hitUV, cHcBaseMaterial*& hitMaterial,
          bool rejectBackFaces)
{
    // Asks the visit for texture coordinates along with the hit, so mU and mV can be read.
    tHcVisitorResultSet<1> results(cHcVisitorResultSet::kRequestTexCoords);
    if (!pickCommon(screen, geometry, world, camera, results, rejectBackFaces))
        return false;
    // pickCommon returned true only with at least one result, so result 0 is present here.
    const sHcCollisionResult* hit = results.getResult<sHcCollisionResult>(0);
    hitPoint = hit->mPoint;
    hitUV = cFxVector2(hit->mU, hit->mV);
    hitMaterial = hit->mMaterial;
    return true;
}

} // namespace Geometry

namespace Lua
{

namespace
{

// Default list names used when a request leaves its list out.
const cFxString<char> kLevelList("g_level");
const cFxString<char> kPickingCameras("g_cameras");
constexpr float kEntityRayLength = 50000.0f;
// Squared length at or below which the screen ray direction is set to zero.
constexpr float kPickingTinyLength = 1.24726e-37f;

// Logs one line and returns null when the record has no script, so callers can return before
// reading any field.
Script::cScript* scriptOf(const sLuaGlobalFunction& record, const char* caller)
{
    if (record.mScript == nullptr)
        cDebugStream::outputString("Lua.%s: the script's context has no script\n", caller);
    return record.mScript;
}

cFxString<char> stringOr(Script::cScript& script, const char* path, const char* field, const char* fallback)
{
    cFxString<char> value;
    // The fallback is used whenever tryReadString reports failure.
    return script.tryReadString(path, field, value) ? value : cFxString<char>(fallback);
}

// A camera entity of the list whose short name is `name`, of any kind.
Entity::iEntity* findAnyNamed(const sLuaGlobalFunction& record, const cFxString<char>& list,
                              const cFxString<char>& name, const char* caller)
{
    // A missing list gives null with no line from here; only a missing entity in a found list is
    // logged.
    Entity::iEntityOwner* owner = findList(record, list, caller);
    Entity::iEntity* entity = owner != nullptr ? owner->contains(name.getCStr()) : nullptr;
    if (owner != nullptr && entity == nullptr)
        cDebugStream::outputString("Lua.%s: no entity \"%s\" in the list \"%s\"\n", caller, name.getCStr(),
                                   list.getCStr());
    return entity;
}

// The world point at `depth` in front of the camera through a screen point.
void screenToWorld(const Entity::cCompCamera& component, const cFxMatrix4x4& cameraMatrix, float x, float y,
                   float depth, float* wx, float* wy, float* wz)
{
    // The depth goes through flattenViewPlane with the direction before scaling. The result is the
    // camera position m[12..14] plus the direction times that adjusted value.
    const cFxVector4 direction = Graphics::getScreenRayDirection(cFxVector2(x, y), component);
    float flattened = depth;
    Graphics::flattenViewPlane(direction, flattened);
    *wx = cameraMatrix.m[12] + direction.x * flattened;
    *wy = cameraMatrix.m[13] + direction.y * flattened;
    *wz = cameraMatrix.m[14] + direction.z * flattened;
}

} // namespace

// Reads pickFrom, pickDir, pickLength, entityToPickName and an optional entityCollectionName from
// the table at path. A zero or absent pickLength skips the model lookup and reports no collision.
// The ray starts at pickFrom and culls back faces. On a miss the point and normal are written as
// zeros.
void pick(lua_State* L, const char* path)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Script::cScript* script = scriptOf(*record, "pick");
    if (script == nullptr)
        return;
    cFxVector4 from;
    cFxVector4 direction;
    script->readXyz(path, "pickFrom", from);
    script->readXyz(path, "pickDir", direction);
    float length = 0.0f;
    script->tryReadFloat(path, "pickLength", length);
    const cFxString<char> name = script->readString(path, "entityToPickName");
    const cFxString<char> list = stringOr(*script, path, "entityCollectionName", "g_level");
    cFxVector4 point(0.0f, 0.0f, 0.0f, 0.0f);
    cFxVector4 normal(0.0f, 0.0f, 0.0f, 0.0f);
    bool collision = false;
    if (length != 0.0f)
    {
        Entity::cLuaBasicModel* model = findModel(*record, list, name, "pick");
        cHcGeometry* geometry = model != nullptr ? model->getGeom() : nullptr;
        if (geometry != nullptr)
            collision = Geometry::pick(from, direction, length, *geometry, model->getMatrix(), point, normal);
    }
    if (!collision)
        point = normal = cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    script->writeBool(path, "collision", collision);
    script->writeXyz(path, "intersectionPoint", point);
    script->writeXyz(path, "intersectionNormal", normal);
}

// pickScreenPos is in pixels and is divided by the viewport size to reach the 0..1 range createRay
// expects; a viewport with a zero side passes it on unchanged. The model always comes from
// g_level, and the camera from cameraToUseEntityOwner or g_cameras. Back faces are not culled.
void pickUVs(lua_State* L, const char* path)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Script::cScript* script = scriptOf(*record, "pickUVs");
    if (script == nullptr)
        return;
    cFxVector2 screen(0.0f, 0.0f);
    script->tryReadXy(path, "pickScreenPos", screen);
    const cFxVector2 size = Graphics::getViewportSize();
    if (size.x != 0.0f && size.y != 0.0f)
        screen = cFxVector2(screen.x / size.x, screen.y / size.y);
    const cFxString<char> name = script->readString(path, "entityToPickName");
    const cFxString<char> cameraName = script->readString(path, "cameraToUse");
    const cFxString<char> cameraList = stringOr(*script, path, "cameraToUseEntityOwner", "g_cameras");
    // The cast turns an entity that is not a cCamera into null, which reports no collision.
    auto* camera = dynamic_cast<Entity::cCamera*>(findAnyNamed(*record, cameraList, cameraName, "pickUVs"));
    Entity::cLuaBasicModel* model = findModel(*record, kLevelList, name, "pickUVs");
    cFxVector4 point;
    cFxVector2 uv(0.0f, 0.0f);
    cHcBaseMaterial* material = nullptr;
    bool collision = false;
    if (camera != nullptr && model != nullptr && model->getGeom() != nullptr)
        collision = Geometry::pick(screen, *model->getGeom(), model->getMatrix(), camera->getCompCamera(), point, uv,
                                   material, false);
    if (!collision)
        uv = cFxVector2(0.0f, 0.0f);
    script->writeBool(path, "collision", collision);
    script->writeFloat(path, "UVs/u", uv.x);
    script->writeFloat(path, "UVs/v", uv.y);
    // materialName is written only on a hit with a material; otherwise any earlier value in the
    // table stays.
    if (collision && material != nullptr)
        script->writeString(path, "materialName", cFxString<char>(material->getName()));
}

bool doesScreenRayCollideWithEntity(lua_State* L, int x, int y, const char* list, const char* entity)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    // An empty list name selects g_level.
    const cFxString<char> listName = list[0] != '\0' ? cFxString<char>(list) : kLevelList;
    Entity::cLuaBasicModel* model = findModel(*record, listName, entity, "doesScreenRayCollideWithEntity");
    Entity::cCamera* camera = findCamera(*record, kPickingCameras, "", "doesScreenRayCollideWithEntity");
    if (model == nullptr || camera == nullptr || model->getGeom() == nullptr)
        return false;
    cFxVector4 nearPoint;
    cFxVector4 farPoint;
    // The ray starts at the near point and runs toward the far point. It is normalised, has length
    // kEntityRayLength and culls back faces through the short Geometry::pick.
    Graphics::createScreenRay(cFxVector2(float(x), float(y)), camera->getCompCamera(), nearPoint, farPoint);
    cFxVector4 direction = farPoint - nearPoint;
    const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A vanishing near-to-far span gives a zero direction instead of a huge reciprocal.
    direction = squared > kPickingTinyLength ? direction * (1.0f / std::sqrt(squared))
                                             : cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    cFxVector4 point;
    cFxVector4 normal;
    return Geometry::pick(nearPoint, direction, kEntityRayLength, *model->getGeom(), model->getMatrix(), point,
                          normal);
}

void transformWorldPositionToScreenSpace(void* camera, float x, float y, float z, float* sx, float* sy)
{
    // The two numbers passed in are not used.
    cFxVector2 screen(0.0f, 0.0f);
    // The untyped pointer is taken to be an Entity::iEntity. Anything that does not cast to
    // cCamera writes (0,0).
    auto* entity = dynamic_cast<Entity::cCamera*>(static_cast<Entity::iEntity*>(camera));
    if (entity != nullptr)
        cInputManager::transformWorldPositionToScreenSpace(*entity, cFxVector4(x, y, z, 1.0f), screen);
    *sx = screen.x;
    *sy = screen.y;
}

void screenPosToWorldCamPosCamEntListOveride(lua_State* L, const char* camera, const char* list, float x, float y,
                                             float depth, float* wx, float* wy, float* wz)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    const cFxString<char> name(camera);
    // An empty camera name returns at once, and a camera that is not found also writes nothing, so
    // the outputs keep their values.
    if (name.length() == 0)
        return;
    Entity::cCamera* found = findCamera(*record, list, name, "screenPosToWorldCamPos");
    if (found != nullptr)
        screenToWorld(found->getCompCamera(), found->getMatrix(), x, y, depth, wx, wy, wz);
}

void screenPosToWorldCamPos(lua_State* L, const char* camera, float x, float y, float depth, float* wx, float* wy,
                            float* wz)
{
    // The camera list defaults to g_cameras.
    screenPosToWorldCamPosCamEntListOveride(L, camera, "g_cameras", x, y, depth, wx, wy, wz);
}

void screenPosToWorldCamImpostorPos(lua_State* L, const char* camera, const char* list, float x, float y,
                                    float depth, float* wx, float* wy, float* wz)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    // Uses findAnyNamed and a cast rather than findCamera. An entity that is missing or is not a
    // camera leaves the outputs unchanged.
    auto* found = dynamic_cast<Entity::cCamera*>(
        findAnyNamed(*record, list, camera, "screenPosToWorldCamImpostorPos"));
    if (found != nullptr)
        screenToWorld(found->getCompCamera(), found->getMatrix(), x, y, depth, wx, wy, wz);
}

void screenPosFromXYZ(lua_State* L, const char* camera, float x, float y, float z, float* sx, float* sy, float* w,
                      float* depth)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    auto* found = dynamic_cast<Entity::cCamera*>(findAnyNamed(*record, kPickingCameras, camera, "screenPosFromXYZ"));
    cFxMatrix4x4 view;
    // A singular or non-finite camera matrix leaves every output unchanged.
    if (found == nullptr || !Geometry::invertAffine(found->getMatrix(), view))
        return;
    cFxMatrix4x4 projection;
    found->getCompCamera().generateWorldToProjectionMatrix(projection);
    const cFxVector4 p = Geometry::transformRow(Geometry::transformRow(cFxVector4(x, y, z, 1.0f), view), projection);
    // A point in the camera's plane has no screen position.
    if (p.w == 0.0f)
        return;
    // Example: p.x/p.w=0 puts sx at half the viewport width, and p.y/p.w=1 gives sy=0, the top
    // edge.
    const cFxVector2 size = Graphics::getViewportSize();
    *sx = 0.5f * size.x * (1.0f + p.x / p.w);
    *sy = 0.5f * size.y * (1.0f - p.y / p.w);
    *w = p.w;
    // Clip distances that meet or cross give depth 0 instead of dividing by zero.
    const float n = found->getNearClip();
    const float f = found->getFarClip();
    *depth = f - n <= 0.0f ? 0.0f : ((f + n) / (f - n) + (-2.0f * f * n / (f - n)) / p.w + 1.0f) * 0.5f;
}

} // namespace Lua
