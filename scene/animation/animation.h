// Skeletal animations. Stand-in: the switch that makes loading safe on the
// background worker, and a loader that knows no file version yet.
#pragma once

class cFxMemoryHeap;

class cAnimation
{
public:
    // Builds an animation in place on `data` (which must outlive it), its own
    // objects on `heap` or, when null, the current main heap. Null for a
    // version it does not read: until the animation reader lands, every one
    // (or what mLoadHook answers, when set).
    static cAnimation* load(unsigned char* data, unsigned int size, cFxMemoryHeap* heap);

    static bool mIsThreadSafe;
    // Test support: stands in for the reader while it is missing.
    static cAnimation* (*mLoadHook)(unsigned char* data, unsigned int size, cFxMemoryHeap* heap);
};
