#pragma once

#include "particles/runtime/memory_base.h"

class CParticleDescriptor;
class CPSPrimitive;
class CPSTexture;

// A render batch: one combination of texture, blend mode, shader and technique,
// with the list of descriptors that have live particles and draw through it.
// For now only the dummy batch exists (the batch of every descriptor without a
// texture) with its list of active descriptors.
class CParticleTexture : public CMemoryBase
{
public:
    // Frees every batch, then makes the dummy batch; mDummyTexture stays null
    // when it cannot be allocated.
    static void InitAll();
    // Releases every batch's primitive and texture and frees the batches.
    static void ShutdownAll();

    // Links d as the last active descriptor; d must be off every list.
    void Activate(CParticleDescriptor* d);
    // Unlinks d and clears its links.
    void Deactivate(CParticleDescriptor* d);

    char mName[200];
    char mShortName[200];
    CParticleTexture* mpNext;
    CParticleDescriptor* mpFirstActiveDescriptor;
    CParticleDescriptor* mpLastActiveDescriptor;
    CPSPrimitive* mpPrimitive;
    CPSTexture* mpTexture;

    static CParticleTexture* mFirstParticleTexture;
    static CParticleTexture* mDummyTexture;
    static CParticleTexture* mpCurrentTexture;
};
