/*
 * Gathers groupable model tables into collections, one per model name in an owner's list, each
 * keeping a growing array of instance matrices. createFromLua either appends to an existing
 * collection or makes one whose constructor adds its own table. loadAssets loads the single model
 * and picks a lighting rig, and render passes every matrix to one multi-instance draw. The
 * instance buffer those draws use is global: initContexts and deinitContexts size it to the
 * largest need of all registered levels, under the mutex that render also holds.
 */
#include "entities/models/basic_model_coll.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "entities/factory.h"
#include "entities/level_context.h"
#include "entities/lights/lighting_info.h"
#include "entities/models/shadow_blob_renderer.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "scene/geometry/geometry.h"

namespace Entity
{

namespace
{
// Position, rotation and scale of the collection's component; drawing does not use the component's
// matrix, since render passes the instance matrices instead.
const cFxVector4 kOrigin(0.0f, 0.0f, 0.0f, 1.0f);

// Levels load and unload on the worker while the main thread draws the
// current one's collections, and neighbouring levels live side by side: the
// buffer is sized for the largest need of all loaded levels, and changed
// only under the lock that draws hold.
struct sSharedContexts
{
    std::mutex mLock;
    // At most one entry per level, each with a need of at least 1: the level and its largest
    // instance count.
    std::vector<std::pair<const iLevelContext*, int>> mNeeds;

    // Under the lock: the buffer for the largest need (none when 0).
    void resize()
    {
        int largest = 0;
        for (const auto& need : mNeeds)
            largest = std::max(largest, need.second);
        // A matching size skips the reallocation. For example, needs 12 and 30 with a buffer of 30
        // keep it, while forgetting the 30 reallocates the buffer to 12.
        if (static_cast<int>(cHcGeometry::mNumOfInstances) == largest)
            return;
        cHcGeometry::setUpInstanceRenderBuffer(static_cast<unsigned int>(largest),
                                               largest > 0 ? Mem::luaEntities : nullptr);
    }
    void forget(const iLevelContext* level)
    {
        mNeeds.erase(std::remove_if(mNeeds.begin(), mNeeds.end(),
                                    [level](const auto& need) { return need.first == level; }),
                     mNeeds.end());
    }
};

sSharedContexts& sharedContexts()
{
    static sSharedContexts contexts;
    return contexts;
}
} // namespace

iEntity* cLuaBasicModelColl::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                           cFxString<char> path, sFactoryData* data)
{
    cFxString<char> model;
    script.tryReadString(path, "model", model);
    cIterator it(owner, Type);
    // Only collections of this owner's list are searched; the first with the same model name
    // receives the table as one more instance and is returned in its place.
    while (it.next())
    {
        auto* collection = static_cast<cLuaBasicModelColl*>(*it);
        if (collection->getModelName() == model)
        {
            collection->addInstance(script, path);
            return collection;
        }
    }
    auto* collection = create<cLuaBasicModelColl>(nullptr, owner, Type, cFxString<char16_t>(path), script,
                                                  data != nullptr ? data->mLightingMngrEnt : nullptr);
    collection->setAssetHeap(Mem::luaEntities);
    return collection;
}

cLuaBasicModelColl::cLuaBasicModelColl(const iEntityOwner& owner, const void* type, cFxString<char16_t> path,
                                       Script::cScript& script, cLightingInfo* lighting)
    : cLuaEntity(owner, type, path, script),
      mModel(readString("model"), readString("model"), kOrigin, kOrigin, kOrigin), mLighting(lighting)
{
    mModelName = readString("model");
    mLuaType = readString("type");
    addInstance(script, getFullName());
}

cLuaBasicModelColl::~cLuaBasicModelColl()
{
    delete[] mInstances;
}

void cLuaBasicModelColl::addInstance(Script::cScript& script, const cFxString<char>& path)
{
    cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
    cFxVector4 scale(0.0f, 0.0f, 0.0f, 1.0f);
    cFxVector4 orientation(0.0f, 0.0f, 0.0f, 1.0f);
    script.tryReadXyz(path, "position", position);
    script.tryReadXyz(path, "scale", scale);
    script.tryReadXyz(path, "orientation", orientation);
    cFxMatrix4x4 matrix;
    // Same order as the component's world matrix: Ry, Rx, Rz, then scale, then translation.
    matrix.setIdentity();
    matrix.rotateY(orientation.y);
    matrix.rotateX(orientation.x);
    matrix.rotateZ(orientation.z);
    matrix.scaleBy(scale.x, scale.y, scale.z);
    matrix.setTranslation(position);
    addInstance(matrix);
}

void cLuaBasicModelColl::addInstance(const cFxMatrix4x4& matrix)
{
    if (mInstanceCount == mInstanceCapacity)
    {
        // Capacity doubles from 4: the first add finds 0 == 0 and allocates 2 × 2 = 4, and the
        // fifth finds 4 == 4 and allocates 8.
        const int capacity = 2 * mGrowth;
        auto* grown = new cFxMatrix4x4[static_cast<size_t>(capacity)];
        std::copy(mInstances, mInstances + mInstanceCount, grown);
        delete[] mInstances;
        mInstances = grown;
        mInstanceCapacity = capacity;
        mGrowth *= 2;
    }
    mInstances[mInstanceCount++] = matrix;
}

void cLuaBasicModelColl::loadAssets(cFxMemoryHeap& heap)
{
    // Gives back any references from an earlier load, because forceSetGeom requests new ones
    // without releasing old ones.
    mModel.unloadGeom();
    mModel.setGeomName(mModelName);
    mModel.setTexGroupName(mModelName);
    mModel.forceSetGeom(heap);
    mLightingRig = nullptr;
    if (mLighting != nullptr)
    {
        if (mLightAmbientOnly)
            mLightingRig = &mLighting->getAmbientOnlyLightingRig();
        else
            mLightingRig = getRenderPriority() < mLighting->getHUDRenderPriority() ? &mLighting->getLightingRig()
                                                                                   : &mLighting->getHUDLightingRig();
    }
}

void cLuaBasicModelColl::render()
{
    cHcGeometry* geometry = mModel.getGeom();
    if (geometry == nullptr || mInstanceCount == 0)
        return;
    // Held across the draw so that no level can resize the shared instance buffer while it is in
    // use.
    std::lock_guard<std::mutex> lock(sharedContexts().mLock);
    geometry->drawMultipleInstances(static_cast<unsigned int>(mInstanceCount), mInstances, nullptr, mLightingRig,
                                    nullptr);
}

void cLuaBasicModelColl::initContexts(const iLevelContext& level)
{
    int largest = 0;
    // Takes the largest instance count over entities of both types in one owner; a null owner adds
    // nothing.
    auto count = [&largest](const iEntityOwner* owner)
    {
        if (owner == nullptr)
            return;
        for (const void* type : {Type, cShadowBlobRenderer::Type})
        {
            cIterator it(*owner, type);
            while (it.next())
                largest = std::max(largest, static_cast<cLuaBasicModelColl*>(*it)->getNumInstances());
        }
    };
    for (int i = 0; i < level.getNumOfEntityLists(); ++i)
        count(level.getEntityOwner(i));
    for (int i = 0; i < level.getNumOfR2tEntityLists(); ++i)
        count(level.getR2tEntityOwner(i));
    // The buffer comes from the heap of the level's entities, which lives as
    // long as a level does.
    sSharedContexts& shared = sharedContexts();
    std::lock_guard<std::mutex> lock(shared.mLock);
    // Any earlier need of this level is dropped first, so reloading a level replaces its need
    // rather than adding a second entry.
    shared.forget(&level);
    // A level without instances leaves no entry, so it cannot keep the buffer allocated.
    if (largest >= 1)
        shared.mNeeds.emplace_back(&level, largest);
    shared.resize();
}

void cLuaBasicModelColl::deinitContexts(const iLevelContext& level)
{
    sSharedContexts& shared = sharedContexts();
    std::lock_guard<std::mutex> lock(shared.mLock);
    shared.forget(&level);
    shared.resize();
}

void cLuaBasicModelColl::deinitContexts()
{
    sSharedContexts& shared = sharedContexts();
    std::lock_guard<std::mutex> lock(shared.mLock);
    shared.mNeeds.clear();
    shared.resize();
}

} // namespace Entity
