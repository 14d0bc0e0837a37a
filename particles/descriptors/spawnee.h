#pragma once

#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"

// Selectors may name one another in a circle; a chain is followed this far at
// most.
inline constexpr int kMaxSelectorChain = 64;

// The descriptor a spawn makes: pd with every selector in front of it
// resolved; null when a selector chooses none or the chain does not end.
inline CParticleDescriptor* ResolveSpawnee(CParticleDescriptor* pd)
{
    constexpr int kSelectorId = 4;
    for (int hops = 0; pd != nullptr && pd->GetID() == kSelectorId; ++hops)
    {
        if (hops == kMaxSelectorChain)
        {
            return nullptr;
        }
        pd = pd->GetSpawnee();
    }
    return pd;
}

// The force argument of a spawn from a particle in frame f: spawns from an
// important frame's particles are forced.
inline int SpawnForce(const CParticleFoR* f)
{
    return f != nullptr && (f->muFlags & kFoRImportant) != 0 ? 1 : 0;
}
