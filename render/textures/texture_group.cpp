/*
 * Holds a group's textures, at most kMaxTextures of them, and reports each group's creation and
 * end to the thread's load scope. The heaps current at construction are recorded for the group's
 * removal.
 */
#include "render/textures/texture_group.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/texture.h"
#include "render/textures/texture_load_scope.h"

cHcTextureGroup::cHcTextureGroup() : mMainHeap(gHcMainMemory), mMem2Heap(gHcMem2Memory)
{
    cHcTextureLoadScope::noteCreated(this);
}

cHcTextureGroup::~cHcTextureGroup()
{
    destroyTextures();
    cHcTextureLoadScope::noteDestroyed(this);
}

void cHcTextureGroup::insertTexture(cHcTexture* texture)
{
    if (mTextures.getCount() >= kMaxTextures)
    {
        // The texture stays its maker's: the loader may still be filling it.
        FxAssertMsg(false, "A texture group holds at most %d textures", kMaxTextures);
        return;
    }
    mTextures.add(texture);
}

void cHcTextureGroup::destroyTextures()
{
    for (int i = 0; i < mTextures.getCount(); ++i)
        delete mTextures[i];
    // The list is emptied only after the loop, so every entry stays in place while the destructors
    // run.
    mTextures.resize(0);
}
