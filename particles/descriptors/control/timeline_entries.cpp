// A timeline particle's run: one tick counted per tick, each entry fired on
// its tick.
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

namespace
{
constexpr int kSpriteId = 1;

// Render lists that a selector picks at run time are drawn only when the
// effect's nodes up to its root carry their bits.
void addRenderModesToAncestors(CParticle* p, unsigned int modes)
{
    for (CParticle* a = p; a != nullptr; a = a->mpParent)
    {
        if (a->mpDescriptor != nullptr)
        {
            a->mpDescriptor->muRenderModes |= modes;
        }
    }
}
} // namespace

void CPDTimeline::InitParticle(CParticle* p)
{
    p->miCount = 0;
    p->mAuxWord = 0;
    p->mLife = kTimelineLife;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

bool CPDTimeline::ProcessParticle(CParticle* p)
{
    if (p->mLife <= -0.001f)
    {
        return true;
    }
    if (!PARTICLE_MANAGER.IsFirstFrame())
    {
        return false;
    }
    const int entries = EntriesInUse();
    CParticleFoR* frame = p->mpFoR;
    while (static_cast<int>(p->mAuxWord) < entries && mEntries[p->mAuxWord].miTime == p->miCount)
    {
        const SEntry& entry = mEntries[p->mAuxWord++];
        CParticleDescriptor* d = ResolveSpawnee(entry.mpPD);
        if (d == nullptr)
        {
            continue;
        }
        if (d->muRenderModes != 0)
        {
            addRenderModesToAncestors(p, d->muRenderModes);
        }
        CParticle* child = nullptr;
        if (frame != nullptr)
        {
            const int force = (frame->muFlags & kFoRImportant) != 0 ? 1 : 0;
            child = PARTICLE_MANAGER.AddParticle(d, p->mPos, force, p, p->mpLight);
        }
        else
        {
            child = PARTICLE_MANAGER.AddParticle(d, 0, p, p->mpLight);
        }
        if (child == nullptr)
        {
            continue;
        }
        TransmitFoR(child, frame, entry.miTransmitFoR, 0.0f);
        child->mVelocity += p->mVelocity;
        if (d->GetID() == kSpriteId)
        {
            static_cast<CPDSimpleSprite*>(d)->OrientateSprite(child);
        }
        PARTICLE_MANAGER.ProcessNewParticleOnce(child);
        // A child that died in its first step went back to the pool.
        if (PARTICLE_MANAGER.IsLive(child))
        {
            d->CheckNeedsToExistAtAll(child);
        }
    }
    if (static_cast<int>(p->mAuxWord) >= entries)
    {
        return true;
    }
    p->miCount = static_cast<std::int16_t>(p->miCount + 1);
    return false;
}
