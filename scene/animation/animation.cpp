#include "scene/animation/animation.h"

bool cAnimation::mIsThreadSafe = false;
cAnimation* (*cAnimation::mLoadHook)(unsigned char*, unsigned int, cFxMemoryHeap*) = nullptr;

cAnimation* cAnimation::load(unsigned char* data, unsigned int size, cFxMemoryHeap* heap)
{
    return mLoadHook != nullptr ? mLoadHook(data, size, heap) : nullptr;
}
