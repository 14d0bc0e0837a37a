#include "render/textures/texture.h"

bool cHcTexture::mIsThreadSafe = false;

void cHcTexture::initRegistry() {}

void cHcTexture::shutdownRegistry() {}

void cHcTexture::removeAll() {}

void cHcTexture::setThreadSafety(bool threadSafe)
{
    mIsThreadSafe = threadSafe;
}

cHcTexture* cHcTexture::find(const cFxName<char>&)
{
    return nullptr;
}

cHcTextureGroup* cHcTexture::loadGroup(const char*, cFxMemoryHeap*, cFxMemoryHeap*, bool)
{
    return nullptr;
}

void cHcTexture::removeGroup(cHcTextureGroup*) {}
