#pragma once

// ResolveSpawnee, the descriptor a spawn makes with selectors resolved.
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"

// The force argument of a spawn from a particle in frame f: spawns from an
// important frame's particles are forced.
inline int SpawnForce(const CParticleFoR* f)
{
    return f != nullptr && (f->muFlags & kFoRImportant) != 0 ? 1 : 0;
}
