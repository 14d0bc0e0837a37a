// The shared models and texture groups: two name-keyed, reference-counted
// tables of 200 entries, each with a loader and an unloader, so that an asset
// used by many owners is loaded once and unloaded when its last user lets go;
// and the texture reports of the debug stream.
//
// Levels are built on the worker while the main thread acquires and releases
// too: each table holds a lock around its searches, loads and unloads.
#pragma once

#include <atomic>
#include <mutex>

#include "foundation/debug/debug_stream.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcGeometry;
class cHcTextureGroup;

namespace RefCount
{

template <class tItem, class tKey, int kCapacity> class tArray
{
public:
    using tLoader = tItem (*)(const tKey& name, cFxMemoryHeap& heap);
    using tUnloader = void (*)(tItem item, cFxMemoryHeap& heap);

    struct sElement
    {
        // A free entry.
        sElement() = default;
        sElement(const sElement&) = default;
        sElement& operator=(const sElement&) = default;

        int mCount = -1; // -1: free
        tKey mName;
        cFxMemoryHeap* mHeap = nullptr;
        tItem mItem = nullptr;
    };

    tArray(tLoader loader, tUnloader unloader) : mLoader(loader), mUnloader(unloader) {}
    tArray(const tArray&) = delete;
    tArray& operator=(const tArray&) = delete;

    // The item of an entry in use with an equal name, with one more
    // reference; else the loader's item for the name, kept in the first free
    // entry with one reference. When every entry is in use the request is
    // refused: a debug message, null, and the loader is not called.
    tItem newItem(const tKey& name, cFxMemoryHeap& heap)
    {
        std::lock_guard<std::mutex> lock(mLock);
        sElement* free = nullptr;
        for (sElement& element : mElements)
        {
            if (element.mCount >= 1 && element.mName == name)
            {
                ++element.mCount;
                return element.mItem;
            }
            if (free == nullptr && element.mCount == -1)
                free = &element;
        }
        if (free == nullptr)
        {
            cDebugStream::outputString("RefCount: all %d entries are in use; \"%s\" is not loaded\n",
                                       kCapacity, name.getCStr());
            return nullptr;
        }
        free->mItem = mLoader(name, heap);
        free->mName = name;
        free->mHeap = &heap;
        free->mCount = 1;
        return free->mItem;
    }

    // Drops one reference of the entry holding the item; the last one calls
    // the unloader with the heap the item was loaded into and frees the entry.
    // An item no entry holds changes nothing.
    void deleteItem(tItem item, cFxMemoryHeap&)
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (sElement& element : mElements)
        {
            if (element.mCount < 1 || element.mItem != item)
                continue;
            if (--element.mCount == 0)
            {
                mUnloader(element.mItem, *element.mHeap);
                element = sElement();
            }
            return;
        }
    }

    // A copy of entry i, for reports and tests.
    sElement getElement(int index) const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mElements[index];
    }

    static constexpr int getCapacity() { return kCapacity; }

private:
    tLoader mLoader;
    tUnloader mUnloader;
    mutable std::mutex mLock;
    sElement mElements[kCapacity];
};

using tGeomArray = tArray<cHcGeometry*, cFxString<char>, 200>;
using tTexGroupArray = tArray<cHcTextureGroup*, cFxString<char>, 200>;

struct sGlobals
{
    // Whether unreferenced models and texture groups may be unloaded.
    std::atomic<bool> mDebugCanUnload{true};
    tGeomArray* mGeoms = nullptr;
    tTexGroupArray* mTexGroups = nullptr;
};

extern sGlobals gRefCount;

// Creates both tables (once; a second call keeps them). Until then the
// getters give null.
void init();
// Destroys both tables.
void deinit();
tGeomArray* getGeoms();
tTexGroupArray* getTexGroups();

cHcGeometry* onNewGeom(const cFxString<char>& name, cFxMemoryHeap& heap);
void onDeleteGeom(cHcGeometry* geometry, cFxMemoryHeap& heap);
cHcTextureGroup* onNewTexGroup(const cFxString<char>& name, cFxMemoryHeap& heap);
void onDeleteTexGroup(cHcTextureGroup* group, cFxMemoryHeap& heap);

void debug_setCanUnload(bool canUnload);

// Writes the group's report to the debug stream ("texinfo:" lines; the
// parts of each texture's line as the flags ask) and returns the group's
// total size in bytes.
int debug_dumpTextureGroupInfo(cHcTextureGroup* group, bool names, bool sizes, bool memory);
// The report of every loaded group of the table, with per-group and total
// figures.
void debug_showAllTextures();

} // namespace RefCount
