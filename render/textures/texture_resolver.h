#pragma once

// cHcTextureResolver: the registries of loaded textures and groups and the
// name table through which textures are found, ignoring case. The registries
// are shared by every resolver; one lock guards them and the name table, as
// groups load on the background worker while the main thread looks textures
// up.

#include "foundation/containers/fixed_array.h"
#include "foundation/containers/name_to_item_table.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/binned_heap.h"
#include "foundation/text/name.h"
#include "foundation/threads/mutex.h"
#include "render/textures/main_heap.h"

class cHcTexture;
class cHcTextureGroup;

class cHcTextureResolver : public cHcBase
{
public:
    static constexpr int kMaxTextures = 1024;
    static constexpr int kMaxGroups = 1024;
    static constexpr int kHeapSize = 65536;

    cHcTextureResolver() = default;
    virtual ~cHcTextureResolver();
    cHcTextureResolver(const cHcTextureResolver&) = delete;
    cHcTextureResolver& operator=(const cHcTextureResolver&) = delete;

    // The newest registered texture of that name in any letter case; when
    // none, loadUnresolvedTexture's answer.
    virtual cHcTexture* resolve(const cFxName<char>& name);
    // The name a texture of a group registers under: its own.
    virtual cFxString<char> canonicalize(const cFxString<char>& groupName,
                                         const cFxString<char>& textureName);
    virtual cHcTexture* loadUnresolvedTexture(const cFxName<char>& name) = 0;

    // Registering a group or texture beyond the capacities stops with a
    // message and registers nothing.
    void addGroup(cHcTextureGroup* group);
    void removeGroup(cHcTextureGroup* group);
    cHcTextureGroup* findGroup(const cFxPath& path) const;
    // Also enters the texture's name (lower case) in the name table; a name
    // the resolver heap has no room for is only not found by name.
    void addTexture(cHcTexture* texture);
    void removeTexture(cHcTexture* texture);

    // Whether count more textures and one more group fit.
    bool hasRoomForGroup(int textureCount) const;

    // Creates the resolver heap unless there is one.
    void initHash();
    // Empties the registries and the name table and releases the heap.
    void clear();

    bool isInitialised() const;
    void setThreadSafe(bool threadSafe) { mThreadSafe = threadSafe; }
    int getTextureCount() const;
    int getGroupCount() const;
    cHcTextureGroup* getGroup(int index) const;

    static cFxFixedArray<cHcTexture*, kMaxTextures> mTextureRegistry;
    static cFxFixedArray<cHcTextureGroup*, kMaxGroups> mGroupRegistry;
    // Guards both registries and every resolver's name table and heap.
    static cFxMutex& getLock();

private:
    void* mHeapMemory = nullptr;
    cFxMemoryHeap* mHeapMemoryOwner = nullptr;
    cFxMemoryHeapBinned* mHeap = nullptr;
    bool mInitialised = false;
    tFxNameToItemTable<cHcTexture*, cFxName<char>> mNameTable;
    bool mThreadSafe = false;
};

// The resolver every texture look-up goes through; it loads nothing.
class cHcTextureResolverRegistry : public cHcTextureResolver
{
public:
    cHcTexture* loadUnresolvedTexture(const cFxName<char>&) override { return nullptr; }
};
