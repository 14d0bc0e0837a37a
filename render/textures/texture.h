// Textures and their registry. Stand-in: the registry is empty, so every
// look-up misses and a missing texture leaves its slot empty; a texture is
// only its image's fields, which the draw interface binds.
#pragma once

#include <cstdint>

#include "foundation/text/name.h"

class cFxMemoryHeap;
class cHcTextureGroup;

// The image fields the draw interface sends (graphics-library formats; the
// pixel and palette data in the console's tiled, big-endian layout).
struct sHcTextureImage
{
    const void* mData = nullptr;
    uint32_t mFormat = 0;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    uint32_t mLevels = 1;
    const void* mPalette = nullptr;
    uint16_t mPaletteEntries = 0;
    uint32_t mPaletteFormat = 0;
};

class cHcTexture
{
public:
    static void initRegistry();
    static void shutdownRegistry();
    static void removeAll();
    static void setThreadSafety(bool threadSafe);
    static cHcTexture* find(const cFxName<char>& name);
    static cHcTextureGroup* loadGroup(const char* name, cFxMemoryHeap* groupHeap, cFxMemoryHeap* imageHeap,
                                      bool);
    static void removeGroup(cHcTextureGroup* group);

    static bool mIsThreadSafe;

    sHcTextureImage mImage;
};
