// The particle world's frame: for now only the clock advances. Ageing,
// descriptor processing, deletion of the dead, retirement of frames, ground
// light, ground snap, interpolation and the render passes come with the frame
// itself.

#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_manager.h"

bool CParticleManager::Process(float step, int tick)
{
    if (step < 0.0f)
    {
        step = 0.0f;
    }
    ++miFrameNumber;
    particles_created_this_frame = 0;
    mStep = step;
    mbTick = tick;
    mTime += step;
    return mpFirst != nullptr;
}

CParticle* CParticleManager::AddParticle(CParticleDescriptor* pd, const FTVector& pos, int force,
                                         CParticle* parent, CPSLight* light)
{
    CParticle* p = AddParticle(pd, force, parent, light);
    if (p != nullptr)
    {
        p->mPos = pos;
    }
    return p;
}

void CParticleManager::DoInterpolation() {}

void CParticleManager::sortParticles() {}

void CParticleManager::RenderMeshes() {}

void CParticleManager::RenderOther() {}

void CParticleManager::RenderSortedParticles() {}

void CParticleInterface::CheckParticleLighting(float) {}
