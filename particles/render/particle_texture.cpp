#include "particles/render/particle_texture.h"

#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <cstring>

constinit CParticleTexture* CParticleTexture::mFirstParticleTexture = nullptr;
constinit CParticleTexture* CParticleTexture::mDummyTexture = nullptr;
constinit CParticleTexture* CParticleTexture::mpCurrentTexture = nullptr;

namespace
{
constexpr char kDummyName[] = "***DUMMY***";
} // namespace

void CParticleTexture::InitAll()
{
    ShutdownAll();
    // Value-initialised: every pointer and count starts at zero.
    CParticleTexture* dummy = new CParticleTexture();
    if (dummy == nullptr)
    {
        return;
    }
    std::strcpy(dummy->mName, kDummyName);
    std::strcpy(dummy->mShortName, kDummyName);
    CParticleInterface* pi = CParticleInterface::mPI;
    dummy->mpPrimitive = pi->CreatePrimitive(static_cast<int>(pi->GetDefaultPrimitiveVertexSize()));
    dummy->mpNext = mFirstParticleTexture;
    mFirstParticleTexture = dummy;
    mDummyTexture = dummy;
}

void CParticleTexture::ShutdownAll()
{
    while (mFirstParticleTexture != nullptr)
    {
        CParticleTexture* batch = mFirstParticleTexture;
        mFirstParticleTexture = batch->mpNext;
        CParticleInterface::mPI->ReleasePrimitive(batch->mpPrimitive);
        CParticleInterface::mPI->ReleaseTexture(batch->mpTexture);
        delete batch;
    }
    mDummyTexture = nullptr;
    mpCurrentTexture = nullptr;
}

void CParticleTexture::Activate(CParticleDescriptor* d)
{
    d->mpNextActive = nullptr;
    if (mpLastActiveDescriptor == nullptr)
    {
        d->mpPrevActive = nullptr;
        mpFirstActiveDescriptor = d;
    }
    else
    {
        d->mpPrevActive = mpLastActiveDescriptor;
        mpLastActiveDescriptor->mpNextActive = d;
    }
    mpLastActiveDescriptor = d;
}

void CParticleTexture::Deactivate(CParticleDescriptor* d)
{
    if (d->mpPrevActive != nullptr)
    {
        d->mpPrevActive->mpNextActive = d->mpNextActive;
    }
    else if (mpFirstActiveDescriptor == d)
    {
        mpFirstActiveDescriptor = d->mpNextActive;
    }
    if (d->mpNextActive != nullptr)
    {
        d->mpNextActive->mpPrevActive = d->mpPrevActive;
    }
    else if (mpLastActiveDescriptor == d)
    {
        mpLastActiveDescriptor = d->mpPrevActive;
    }
    d->mpPrevActive = nullptr;
    d->mpNextActive = nullptr;
}
