#pragma once

// cHcTextureGroup: the root object of a texture-group file, holding the
// textures of the file in file order. A group owns its textures; it records
// the heaps it was loaded into, to which its removal returns everything.

#include <cstdint>

#include "foundation/containers/fixed_array.h"
#include "foundation/files/path.h"
#include "render/textures/main_heap.h"

class cFxMemoryHeap;
class cHcTexture;

class cHcTextureGroup : public cHcBase
{
public:
    static constexpr int kMaxTextures = 512;

    // Records the current main and second-bank heaps.
    cHcTextureGroup();
    // Ends the textures it still holds.
    ~cHcTextureGroup();
    cHcTextureGroup(const cHcTextureGroup&) = delete;
    cHcTextureGroup& operator=(const cHcTextureGroup&) = delete;

    cHcTexture* getTexture(int index) const { return mTextures[index]; }
    int getTextureCount() const { return mTextures.getCount(); }
    // Appends and takes ownership. A full group stops with a message and
    // ends the texture.
    void insertTexture(cHcTexture* texture);
    // Ends every texture and empties the list.
    void destroyTextures();

    const cFxPath& getName() const { return mName; }
    void setName(const cFxPath& name) { mName = name; }
    cFxMemoryHeap* getMainHeap() const { return mMainHeap; }
    cFxMemoryHeap* getMem2Heap() const { return mMem2Heap; }

private:
    cFxFixedArray<cHcTexture*, kMaxTextures> mTextures;
    cFxPath mName;
    cFxMemoryHeap* mMainHeap;
    cFxMemoryHeap* mMem2Heap;
};
