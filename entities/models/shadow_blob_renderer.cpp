/*
 * Places the shadow blobs after the collection's own load. It finds the receiver by name in the
 * owner's list. Then it handles every matching caster: plain models first, then each instance of a
 * matching collection. placeBlob joins the two helpers. findShadowRecieverPoint casts the caster's
 * vertical segment onto the receiver and returns the hit point and normal.
 * calculateShadowBlobMatrix turns that hit and the caster's matrix into the blob's frame, which is
 * added as a collection instance.
 */
#include "entities/models/shadow_blob_renderer.h"

#include "entities/factory.h"
#include "entities/models/basic_model.h"
#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "scene/collision/collision_ray.h"
#include "scene/geometry/geometry.h"
#include "scene/visitors/visitor_result_set.h"

namespace Entity
{

namespace
{
// The ray starts this far above the caster and ends at height 0.
constexpr float kRayLift = 32.0f;

// Row r of a row-major 4 × 4 matrix. For a world matrix, rows 0 to 2 are the x, y and z axes and
// row 3 is the translation, which is how placeBlob reads m[12..14].
cFxVector4 row(const cFxMatrix4x4& m, int r)
{
    return cFxVector4(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]);
}

// w becomes the fourth element: placeBlob passes 0 for the axis rows and 1 for the position row.
void setRow(cFxMatrix4x4& m, int r, const cFxVector4& v, float w)
{
    m.m[4 * r] = v.x;
    m.m[4 * r + 1] = v.y;
    m.m[4 * r + 2] = v.z;
    m.m[4 * r + 3] = w;
}

bool isZero3(const cFxVector4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Half the box's x and z extents: max minus the centre.
void halfExtents(const cHcGeometry& geometry, float& halfX, float& halfZ)
{
    cFxVector4 min;
    cFxVector4 max;
    geometry.getBoundingBox(min, max);
    const cFxVector4 centre = (min + max) * 0.5f;
    halfX = max.x - centre.x;
    halfZ = max.z - centre.z;
}
} // namespace

iEntity* cShadowBlobRenderer::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                            cFxString<char> path, sFactoryData* data)
{
    return create<cShadowBlobRenderer>(nullptr, owner, cFxString<char16_t>(path), script,
                                       data != nullptr ? data->mSessionMngr : nullptr,
                                       data != nullptr ? data->mLightingMngrEnt : nullptr);
}

cShadowBlobRenderer::cShadowBlobRenderer(const iEntityOwner& owner, cFxString<char16_t> path,
                                         Script::cScript& script, Session::cSessionMngr* session,
                                         cLightingInfo* lighting)
    : cLuaBasicModelColl(owner, Type, path, script, lighting), mSessionMngr(session)
{
    mShadowCasterType = readString("shadowCasterType");
    mCastOntoEntity = readString("castOntoEntity");
    mShadowCasterModel = readString("shadowCasterModel");
    tryReadFloat("heightAboveGround", mHeightAboveGround);
    tryReadFloat("xScaleModifier", mXScaleModifier);
    tryReadFloat("zScaleModifier", mZScaleModifier);
}

void cShadowBlobRenderer::loadAssets(cFxMemoryHeap& heap)
{
    cLuaBasicModelColl::loadAssets(heap);
    // The receiver and the casters are looked up only in the renderer's own list.
    const iEntityOwner& list = *getOwner();

    const cLuaBasicModel* receiver = nullptr;
    // The first basic model whose name exactly equals "castOntoEntity" is the receiver. Later
    // models with the same name are ignored.
    cIterator receivers(list, cLuaBasicModel::Type);
    while (receiver == nullptr && receivers.next())
    {
        if ((*receivers)->getName() == mCastOntoEntity)
            receiver = static_cast<const cLuaBasicModel*>(*receivers);
    }
    if (receiver == nullptr)
    {
        cDebugStream::outputString("WARNING:  Shadow blob renderer %s finds no receiver \"%s\" in its list: no blobs.\n",
                                   getName().getCStr(), mCastOntoEntity.getCStr());
        return;
    }

    Script::cScript& script = getScript();
    cIterator models(list, cLuaBasicModel::Type);
    while (models.next())
    {
        const auto* caster = static_cast<const cLuaBasicModel*>(*models);
        cFxString<char> type;
        // A caster's table must have a "type" equal to "shadowCasterType", the model must cast
        // shadows, and it must show the model named "shadowCasterModel". A table with no "type" is
        // skipped.
        if (!script.tryReadString(caster->getFullName(), "type", type) || type != mShadowCasterType ||
            !caster->getCastsShadow() || caster->getModel().getGeomName() != mShadowCasterModel)
            continue;
        const cHcGeometry* geometry = caster->getGeom();
        // A caster whose model did not load has no box to size the blob from.
        if (geometry == nullptr)
            continue;
        float halfX = 0.0f;
        float halfZ = 0.0f;
        halfExtents(*geometry, halfX, halfZ);
        placeBlob(*receiver, caster->getMatrix(), halfX, halfZ, caster->getName());
    }

    cIterator collections(list, cLuaBasicModelColl::Type);
    while (collections.next())
    {
        auto* collection = static_cast<cLuaBasicModelColl*>(*collections);
        // Collections are matched by their Lua type rather than a script read. All instances share
        // one model, so the half extents are computed once.
        const cHcGeometry* geometry = collection->getModel().getGeom();
        if (collection->getLuaType() != mShadowCasterType ||
            collection->getModel().getGeomName() != mShadowCasterModel || geometry == nullptr)
            continue;
        float halfX = 0.0f;
        float halfZ = 0.0f;
        halfExtents(*geometry, halfX, halfZ);
        // Each instance gets its own blob. A failure is reported under the collection's name.
        for (int i = 0; i < collection->getNumInstances(); ++i)
            placeBlob(*receiver, collection->getInstanceMatrix(i), halfX, halfZ, collection->getName());
    }
}

void cShadowBlobRenderer::placeBlob(const cLuaBasicModel& receiver, const cFxMatrix4x4& caster, float halfX,
                                    float halfZ, const cFxString<char>& name)
{
    // The segment runs straight down from 32 above the caster to height 0. A caster at y 5 casts
    // from 37 to 0, so a receiver surface below 0 is never hit. A caster at y −32 gives a segment
    // of no length and no blob.
    const cFxVector4 position(caster.m[12], caster.m[13], caster.m[14], 1.0f);
    const cFxVector4 start(position.x, position.y + kRayLift, position.z, 1.0f);
    const cFxVector4 end(position.x, 0.0f, position.z, 1.0f);
    cFxVector4 point;
    cFxVector4 normal;
    cFxMatrix4x4 blob;
    if (!findShadowRecieverPoint(receiver, start, end, point, normal) ||
        !calculateShadowBlobMatrix(caster, point, normal, blob,
                                   mXScaleModifier * halfX * row(caster, 0).magnitude(),
                                   mZScaleModifier * halfZ * row(caster, 2).magnitude()))
    {
        // A missed ray and an x axis along the normal both end here, give the same warning and add
        // no blob.
        cDebugStream::outputString("WARNING:  Cannot find ray collision for shadow blob for entity %s.\n",
                                   name.getCStr());
        return;
    }
    addInstance(blob);
}

bool cShadowBlobRenderer::findShadowRecieverPoint(const cLuaBasicModel& receiver, const cFxVector4& start,
                                                  const cFxVector4& end, cFxVector4& point, cFxVector4& normal)
{
    cHcGeometry* geometry = receiver.getGeom();
    const cFxVector4 along = end - start;
    const float length = along.magnitude();
    // A zero length would divide by zero when the direction is normalised below.
    if (geometry == nullptr || length == 0.0f)
        return false;
    cHcCollisionRay ray;
    ray.mOrigin = cFxVector4(start.x, start.y, start.z, 1.0f);
    ray.mDirection = cFxVector4(along.x / length, along.y / length, along.z / length, 0.0f);
    ray.mLength = length;
    ray.mRequestedLength = length;
    // Only the nearest hit is wanted, so the result set has room for one.
    ray.mNearestHit = true;
    tHcVisitorResultSet<1> results(0);
    // The receiver's world matrix places its model, so the hit point and normal are in world
    // space.
    geometry->visit(&ray, results, receiver.getMatrix(), false, eLodVisitBias_All);
    const sHcCollisionResult* hit = results.getResult<sHcCollisionResult>(0);
    if (hit == nullptr)
        return false;
    point = hit->mPoint;
    normal = hit->mNormal;
    return true;
}

bool cShadowBlobRenderer::calculateShadowBlobMatrix(const cFxMatrix4x4& caster, const cFxVector4& point,
                                                    const cFxVector4& normal, cFxMatrix4x4& out, float xScale,
                                                    float zScale) const
{
    // On a flat floor with normal (0,1,0) and caster x axis (1,0,0), b is (0,0,1) and c is
    // (1,0,0). So on level ground the blob's x follows the caster's heading.
    cFxVector4 a = row(caster, 0);
    a.normalise3();
    cFxVector4 n = normal;
    n.normalise3();
    cFxVector4 b = a.cross3NoSetW(n);
    b.normalise3();
    // out is cleared before the check so that a failure returns it as zero.
    for (float& element : out.m)
        element = 0.0f;
    // A caster x axis along the normal (or a zero one) leaves no direction in
    // the surface's plane.
    if (isZero3(b))
        return false;
    const cFxVector4 c = n.cross3NoSetW(b);
    setRow(out, 0, c * xScale, 0.0f);
    setRow(out, 1, n, 0.0f);
    setRow(out, 2, b * zScale, 0.0f);
    // The lift follows the normal rather than straight up, so on a slope the blob rises off the
    // surface.
    setRow(out, 3, point + n * mHeightAboveGround, 1.0f);
    return true;
}

} // namespace Entity
