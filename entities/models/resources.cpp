/*
 * Implements the level's model and texture resource entities and the asset preloader. Each holds
 * references in the shared registries through requestGeom or requestTexGroup and gives them back
 * through releaseGeom or releaseTexGroup. The two resource entities re-read their names on every
 * update, but only loadAssets acts on a name. It requests the new asset before it releases the one
 * already held. Each entity remembers the heap of its last load, because unloadAssets (which the
 * destructor also runs) needs that heap to release. The preloader fills its slots in order through
 * load, and unload empties every slot.
 */
#include "entities/models/resources.h"

#include "entities/models/shared_assets.h"
#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "services/refcount/ref_count.h"

namespace Entity
{

// --- model resource -----------------------------------------------------------

iEntity* cModelResource::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                       sFactoryData*)
{
    // The factory data is ignored, and the script path becomes the entity's full name.
    return create<cModelResource>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cModelResource::cModelResource(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                               Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script)
{
    // The name is read at construction, so it is already set when the first loadAssets runs.
    readDataFromLuaTable();
}

cModelResource::~cModelResource()
{
    // If loadAssets never ran, nothing is held and nothing is released.
    unloadAssets();
}

void cModelResource::readDataFromLuaTable()
{
    mModelName = readString("model");
}

bool cModelResource::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    readDataFromLuaTable();
    return true;
}

void cModelResource::loadAssets(cFxMemoryHeap& heap)
{
    mHeap = &heap;
    // Requesting first keeps the count above zero when the name is unchanged. For the same model,
    // the count rises to 2 and then drops back to 1, so the model is not unloaded and reloaded. A
    // null result is held as well: mHolds is set, so the reference the registry keeps for a failed
    // name is given back at the next load or unload.
    cHcGeometry* geometry = requestGeom(mModelName, heap);
    if (mHolds)
        releaseGeom(mGeom, heap);
    mGeom = geometry;
    mHolds = true;
}

void cModelResource::unloadAssets()
{
    // Releases only while something is held. A second call, such as the destructor after an
    // explicit unload, does nothing.
    if (mHolds && mHeap != nullptr)
        releaseGeom(mGeom, *mHeap);
    mGeom = nullptr;
    mHolds = false;
}

// --- texture resource ---------------------------------------------------------

iEntity* cTextureResource::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                         cFxString<char> path, sFactoryData*)
{
    return create<cTextureResource>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cTextureResource::cTextureResource(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                                   Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script)
{
    readDataFromLuaTable();
}

cTextureResource::~cTextureResource()
{
    unloadAssets();
}

void cTextureResource::readDataFromLuaTable()
{
    mTexGroupName = readString("textureGroup");
    tryReadBool("outputTextureDebugInfo", mOutputTextureDebugInfo);
}

bool cTextureResource::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    readDataFromLuaTable();
    return true;
}

void cTextureResource::loadAssets(cFxMemoryHeap& heap)
{
    mHeap = &heap;
    // Same order as the model resource: request first, then release the old group.
    cHcTextureGroup* group = requestTexGroup(mTexGroupName, heap);
    if (mHolds)
        releaseTexGroup(mTexGroup, heap);
    mTexGroup = group;
    mHolds = true;
    // The dump runs on every load while the flag is set, and it reports the newly held group.
    if (mOutputTextureDebugInfo)
        RefCount::debug_dumpTextureGroupInfo(mTexGroup, true, true, true);
}

void cTextureResource::unloadAssets()
{
    if (mHolds && mHeap != nullptr)
        releaseTexGroup(mTexGroup, *mHeap);
    mTexGroup = nullptr;
    mHolds = false;
}

// --- asset preloader ----------------------------------------------------------

cCompAssetPreloader::~cCompAssetPreloader()
{
    unload();
}

void cCompAssetPreloader::load(eType type, cFxString<char> name)
{
    // Until init gives a heap, load does nothing.
    if (mHeap == nullptr)
        return;
    // A full preloader reports the name and skips it rather than overwrite a slot. kMaxItems is
    // 15, so a sixteenth load is dropped.
    if (mCount >= kMaxItems)
    {
        cDebugStream::outputString("Asset preloader: all %d slots are in use; \"%s\" is not preloaded\n",
                                   kMaxItems, name.getCStr());
        return;
    }
    void* item = nullptr;
    // Any other type, including kEmpty, leaves item null and returns below without a release.
    if (type == kGeometry)
        item = loadGeom(name);
    else if (type == kTextureGroup)
        item = loadTexGroup(name);
    if (item == nullptr)
    {
        // The registry keeps a failed name's entry with a reference: give it
        // back rather than hold an entry nothing can release.
        if (type == kGeometry)
            releaseGeom(nullptr, *mHeap);
        else if (type == kTextureGroup)
            releaseTexGroup(nullptr, *mHeap);
        return;
    }
    // mCount is both the number of items held and the next free slot, because load fills slots in
    // order and only unload empties them.
    mItems[mCount] = item;
    mTypes[mCount] = type;
    ++mCount;
}

void cCompAssetPreloader::unload()
{
    // Walks all fifteen slots rather than mCount, and resets each one to null and kEmpty.
    for (int i = 0; i < kMaxItems; ++i)
    {
        if (mItems[i] != nullptr && mTypes[i] == kGeometry)
            unloadGeom(*static_cast<cHcGeometry*>(mItems[i]));
        else if (mItems[i] != nullptr && mTypes[i] == kTextureGroup)
            unloadTexGroup(*static_cast<cHcTextureGroup*>(mItems[i]));
        mItems[i] = nullptr;
        mTypes[i] = kEmpty;
    }
    mCount = 0;
}

cHcGeometry* cCompAssetPreloader::loadGeom(cFxString<char> name)
{
    // Null without a heap. Otherwise it returns the registry's result, which is null when the
    // asset does not load.
    return mHeap != nullptr ? requestGeom(name, *mHeap) : nullptr;
}

cHcTextureGroup* cCompAssetPreloader::loadTexGroup(cFxString<char> name)
{
    return mHeap != nullptr ? requestTexGroup(name, *mHeap) : nullptr;
}

void cCompAssetPreloader::unloadGeom(cHcGeometry& geometry)
{
    if (mHeap != nullptr)
        releaseGeom(&geometry, *mHeap);
}

void cCompAssetPreloader::unloadTexGroup(cHcTextureGroup& group)
{
    if (mHeap != nullptr)
        releaseTexGroup(&group, *mHeap);
}

} // namespace Entity
