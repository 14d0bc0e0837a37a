/*
 * Keeps the registries of loaded texture groups and textures, fixed arrays shared by every
 * resolver, and a name table built lazily in a binned heap carved out of the main heap. Every
 * access goes through one function-static mutex. addTexture builds the table on first use. resolve
 * looks names up by their lower-cased key and hands misses to loadUnresolvedTexture. clear empties
 * both registries and returns the heap block to its owner.
 */
#include "render/textures/texture_resolver.h"

#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/thread_safe_heaps.h"
#include "render/textures/texture.h"
#include "render/textures/texture_group.h"
#include "render/textures/texture_name.h"

namespace
{

constexpr int kHeapAlignment = 8;

// Removes the first entry that is the item; later entries move down one place.
template <class T, int N> void removeEntry(cFxFixedArray<T, N>& array, const T& item)
{
    const int count = array.getCount();
    for (int i = 0; i < count; ++i)
    {
        if (array[i] != item)
            continue;
        for (int j = i + 1; j < count; ++j)
            array[j - 1] = array[j];
        // Resizing by one drops the last slot, which now repeats the entry before it. An item that
        // is absent leaves the array unchanged.
        array.resize(count - 1);
        return;
    }
}

} // namespace

cFxFixedArray<cHcTexture*, cHcTextureResolver::kMaxTextures> cHcTextureResolver::mTextureRegistry;
cFxFixedArray<cHcTextureGroup*, cHcTextureResolver::kMaxGroups> cHcTextureResolver::mGroupRegistry;

cFxMutex& cHcTextureResolver::getLock()
{
    // A function-local static, so the mutex is constructed on its first use by any registry
    // access.
    static cFxMutex lock;
    return lock;
}

cHcTextureResolver::~cHcTextureResolver()
{
    clear();
}

cHcTexture* cHcTextureResolver::resolve(const cFxName<char>& name)
{
    // The key is built outside the lock. On a miss, or when the table is not built yet, the lock
    // is released before loadUnresolvedTexture is called.
    const cFxName<char> key = hcTextureKey(name);
    {
        cFxMutexLock lock(&getLock());
        cHcTexture* texture = nullptr;
        if (mInitialised && mNameTable.find(key, texture))
            return texture;
    }
    return loadUnresolvedTexture(name);
}

cFxString<char> cHcTextureResolver::canonicalize(const cFxString<char>&, const cFxString<char>& textureName)
{
    return textureName;
}

bool cHcTextureResolver::hasRoomForGroup(int textureCount) const
{
    cFxMutexLock lock(&getLock());
    // Written as a subtraction from the limit: with 10 places left, a group of 10 textures fits
    // and one of 11 does not.
    return mGroupRegistry.getCount() < kMaxGroups &&
           textureCount <= kMaxTextures - mTextureRegistry.getCount();
}

void cHcTextureResolver::addGroup(cHcTextureGroup* group)
{
    cFxMutexLock lock(&getLock());
    // A full registry stops with a message. Inside a load scope that stop is thrown and unwinds
    // the load, so the group is never added.
    if (mGroupRegistry.getCount() >= kMaxGroups)
    {
        FxAssertMsg(false, "At most %d texture groups can be loaded at once", kMaxGroups);
        return;
    }
    mGroupRegistry.add(group);
}

void cHcTextureResolver::removeGroup(cHcTextureGroup* group)
{
    cFxMutexLock lock(&getLock());
    removeEntry(mGroupRegistry, group);
}

cHcTextureGroup* cHcTextureResolver::findGroup(const cFxPath& path) const
{
    cFxMutexLock lock(&getLock());
    for (int i = 0; i < mGroupRegistry.getCount(); ++i)
    {
        if (mGroupRegistry[i]->getName() == path)
            return mGroupRegistry[i];
    }
    return nullptr;
}

void cHcTextureResolver::addTexture(cHcTexture* texture)
{
    // initHash takes the lock itself, so it runs before this lock is taken.
    initHash();
    cFxMutexLock lock(&getLock());
    if (mTextureRegistry.getCount() >= kMaxTextures)
    {
        FxAssertMsg(false, "At most %d textures can be registered at once", kMaxTextures);
        return;
    }
    mTextureRegistry.add(texture);
    // Without a node from the resolver heap the texture stays registered but
    // is not found by name.
    mNameTable.add(texture, hcTextureKey(texture->getInternedName()));
}

void cHcTextureResolver::removeTexture(cHcTexture* texture)
{
    cFxMutexLock lock(&getLock());
    removeEntry(mTextureRegistry, texture);
    // The node of this texture, not merely the newest of its name: another
    // group's texture of the same name stays findable.
    for (cHcTexture** item = mNameTable.getFirst(); item != nullptr; item = mNameTable.getNext(*item))
    {
        if (*item == texture)
        {
            // Only the first node holding this pointer is removed.
            mNameTable.getTable().remove(mNameTable.getTable().nodeOf(*item));
            break;
        }
    }
}

void cHcTextureResolver::initHash()
{
    {
        cFxMutexLock lock(&getLock());
        if (mInitialised)
            return;
    }
    // The block comes from the main heap before the lock is taken: a load on
    // another thread may hold the main heap while it waits for the lock.
    cFxMemoryHeap* owner = gHcMainMemory;
    void* memory = owner != nullptr ? owner->allocAligned(kHeapSize, kHeapAlignment) : nullptr;
    if (memory == nullptr)
        return;
    {
        cFxMutexLock lock(&getLock());
        // Checked again because another thread may have built the table between the two locks; in
        // that case this block is freed below.
        if (!mInitialised)
        {
            cFxMemoryHeapBinned* heap =
                mThreadSafe ? new cFxMemoryHeapBinnedThreadSafe() : new cFxMemoryHeapBinned();
            if (heap->init("Texture Resolver Heap", memory, kHeapSize))
            {
                mHeap = heap;
                mHeapMemory = memory;
                mHeapMemoryOwner = owner;
                mNameTable.init(*mHeap, true, 0);
                mInitialised = true;
                return;
            }
            // A heap that failed to initialise is deleted, and the block falls through to be
            // freed.
            delete heap;
        }
    }
    owner->freeAligned(memory, kHeapSize);
}

void cHcTextureResolver::clear()
{
    cFxMemoryHeap* owner = nullptr;
    void* memory = nullptr;
    {
        cFxMutexLock lock(&getLock());
        // The registries are emptied even when the name table was never built. The registered
        // objects themselves are not destroyed here.
        mTextureRegistry.resize(0);
        mGroupRegistry.resize(0);
        if (!mInitialised)
            return;
        mNameTable.shutdown();
        mHeap->shutdown();
        delete mHeap;
        mHeap = nullptr;
        owner = mHeapMemoryOwner;
        memory = mHeapMemory;
        mHeapMemory = nullptr;
        mHeapMemoryOwner = nullptr;
        mInitialised = false;
    }
    // The block goes back to its heap after the lock is released, the same order of heap and lock
    // that initHash keeps.
    owner->freeAligned(memory, kHeapSize);
}

bool cHcTextureResolver::isInitialised() const
{
    cFxMutexLock lock(&getLock());
    return mInitialised;
}

int cHcTextureResolver::getTextureCount() const
{
    cFxMutexLock lock(&getLock());
    return mTextureRegistry.getCount();
}

int cHcTextureResolver::getGroupCount() const
{
    cFxMutexLock lock(&getLock());
    return mGroupRegistry.getCount();
}

cHcTextureGroup* cHcTextureResolver::getGroup(int index) const
{
    cFxMutexLock lock(&getLock());
    // An index out of range gives null rather than a stop.
    return index >= 0 && index < mGroupRegistry.getCount() ? mGroupRegistry[index] : nullptr;
}
