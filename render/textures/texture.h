// Textures and their registry. Stand-in: the registry is empty, so every
// look-up misses and a missing texture leaves its slot empty.
#pragma once

#include "foundation/text/name.h"

class cFxMemoryHeap;
class cHcTextureGroup;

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
};
