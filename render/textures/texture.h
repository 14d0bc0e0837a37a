#pragma once

// cHcTexture: a named image that the draw interface binds to a texture stage,
// and the static interface through which texture groups are loaded and
// unloaded and textures are found by name (texture_resolver.h keeps the
// registries).

#include <cstdint>

#include "foundation/files/path.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "render/textures/image_format.h"
#include "render/textures/main_heap.h"

class cFxFile;
class cFxMemoryHeap;
class cHcTextureData;
class cHcTextureGroup;
class cHcTextureResolver;
class cHcTextureResolverRegistry;

// Sizes of each mip level, made only when a group is loaded with debug data.
struct sHcTextureDebugData
{
    std::int32_t mMipCount = 0;
    eHcImageFormat mFormat = HC_IMAGE_FORMAT_UNSUPPORTED;
    std::uint32_t* mWidths = nullptr;
    std::uint32_t* mHeights = nullptr;
    std::uint32_t* mDepths = nullptr;
    std::uint32_t* mDataSizes = nullptr;
};

class cHcTexture : public cHcBase
{
public:
    // Width and height 0, depth 1, named "Unknown", no data.
    cHcTexture();
    // Size 0, named "Unknown", owning data; registers itself with the current
    // resolver under its name.
    explicit cHcTexture(cHcTextureData* data);
    // Ends the data and the debug record. Does not unregister: whoever
    // destroys a registered texture removes it from the resolver first.
    ~cHcTexture();
    cHcTexture(const cHcTexture&) = delete;
    cHcTexture& operator=(const cHcTexture&) = delete;

    cFxString<char> getName() const { return cFxString<char>(mName); }
    const cFxName<char>& getInternedName() const { return mName; }
    void setName(const cFxName<char>& name) { mName = name; }

    std::uint32_t getWidth() const { return mWidth; }
    void setWidth(std::uint32_t width) { mWidth = width; }
    std::uint32_t getHeight() const { return mHeight; }
    void setHeight(std::uint32_t height) { mHeight = height; }
    std::uint32_t getDepth() const { return mDepth; }
    void setDepth(std::uint32_t depth) { mDepth = depth; }
    bool getCubeMap() const { return mCubeMap; }
    void setCubeMap(bool cubeMap) { mCubeMap = cubeMap; }

    cHcTextureData* getData() const { return mData; }
    cHcTextureData* getHandle() const { return mData; }
    // Takes ownership; data the texture owned before ends.
    void setData(cHcTextureData& data);
    // The same for the loader, which may hand over no data.
    void setDataPointer(cHcTextureData* data);
    // Lets go of data the texture does not own (a render target's), without
    // ending it.
    void detachData() { mData = nullptr; }

    std::uint16_t getUID() const { return mUID; }

    // Fills the first debug record from the texture data's levels.
    void gatherTextureData();
    // Allocates the debug records (six for a cube map) and fills the first.
    void makeTextureDebugData();
    void deleteTextureDebugData();
    const sHcTextureDebugData* getDebugData() const { return mDebugData; }

    // --- The static interface -------------------------------------------

    static cHcTexture* find(const cFxName<char>& name);
    static bool findTextureGroup(const cFxPath& path);

    // Loads name + ".TgWii" into heap. Null when the group is loaded already,
    // the file cannot be opened or is refused as damaged (a message naming
    // the file goes to the error stream, and nothing of it is registered).
    static cHcTextureGroup* loadGroup(const cFxString<char>& name, cFxMemoryHeap* heap, bool debugData);
    // Reads the opened file as the group of that path (the file is closed
    // when the load ends).
    static cHcTextureGroup* loadGroup(cFxFile& file, const cFxPath& path, cFxMemoryHeap* heap,
                                      bool debugData);
    // The same with the image data taken from mem2Heap.
    static cHcTextureGroup* loadGroup(const cFxString<char>& name, cFxMemoryHeap* heap,
                                      cFxMemoryHeap* mem2Heap, bool debugData);
    // Loads "@app:" + directory + "/" + name + ".TgWii" into the main heap;
    // the separator is left out after an empty directory or one that ends in
    // one. Whether the group loaded.
    static bool loadGroup(const char* directory, const char* name, bool debugData);

    static void removeGroup(cHcTextureGroup* group, bool = false);
    static void removeAll();

    static cHcTextureResolver& getDefaultResolver();
    static void setThreadSafety(bool threadSafe);
    static void initRegistry();
    static void shutdownRegistry();

    // The current resolver; null stands for the default one.
    static cHcTextureResolver* mResolver;
    static bool mIsThreadSafe;
    static std::uint16_t mLastUID;

private:
    static void destroyGroup(cHcTextureResolver& resolver, cHcTextureGroup* group);

    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::uint32_t mDepth = 1;
    bool mCubeMap = false;
    cFxName<char> mName;
    cHcTextureData* mData = nullptr;
    std::uint16_t mUID = 0;
    sHcTextureDebugData* mDebugData = nullptr;
    std::int32_t mDebugRecordCount = 0;
};
