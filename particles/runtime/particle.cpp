/*
 * Keeps a pooled particle's bookkeeping: its link in its descriptor's list through SetDescriptor
 * and ShutDown, the release of its data block and child list, and lookups through its frame or its
 * parent chain. ShutDown and AllocateDataMemory ask the descriptor through DeleteData before
 * freeing the data block. A descriptor answering false keeps the block, and the particle only
 * drops its pointer.
 */
#include "particles/runtime/particle.h"

#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_list.h"

CParticle::~CParticle()
{
    delete mpChildList;
}

void CParticle::ShutDown()
{
    // The block is freed only without a descriptor or when DeleteData answers true. The pointer is
    // cleared either way.
    if (mpData != nullptr && (mpDescriptor == nullptr || mpDescriptor->DeleteData(this)))
    {
        CParticleInterface::mPI->DynamicFree(mpData);
    }
    mpData = nullptr;
    if (mpPomPomSource != nullptr)
    {
        // The source pompom keeps its live-child count in mBirthTime, so this lowers the count by
        // one.
        mpPomPomSource->mBirthTime -= 1.0f;
    }
    if (mpChildList != nullptr)
    {
        mpChildList->clear();
        delete mpChildList;
        mpChildList = nullptr;
    }
    if (mpDescriptor != nullptr)
    {
        mpDescriptor->Unregister(this);
    }
}

void CParticle::SetDescriptor(CParticleDescriptor* pd)
{
    // The particle leaves the old descriptor's list first, so it is never linked into two lists.
    if (mpDescriptor != nullptr)
    {
        mpDescriptor->Unregister(this);
    }
    mpDescriptor = pd;
    if (pd != nullptr)
    {
        pd->Register(this);
    }
}

unsigned int CParticle::getRenderModes() const
{
    if (mpDescriptor == nullptr || mpDescriptor->muRenderModes == 0)
    {
        return 1;
    }
    return mpDescriptor->muRenderModes;
}

bool CParticle::AllocateDataMemory(int size)
{
    if (mpData != nullptr && (mpDescriptor == nullptr || mpDescriptor->DeleteData(this)))
    {
        CParticleInterface::mPI->DynamicFree(mpData);
    }
    mpData = nullptr;
    if (size < 0)
    {
        return false;
    }
    mpData = CParticleInterface::mPI->DynamicMalloc(static_cast<unsigned long>(size));
    return mpData != nullptr;
}

void CParticle::GetWorldPos(FTVector& out) const
{
    if (mpFoR == nullptr)
    {
        out = mPos;
        return;
    }
    // The position is rotated by the frame's orientation, then moved by the frame's position.
    out.SetMul(mpFoR->mOrientation, mPos);
    out += mpFoR->mPos;
}

void CParticle::InitChildList(unsigned int)
{
    if (mpChildList == nullptr)
    {
        mpChildList = new CParticleList;
    }
}

CPSExtraShaderParams* CParticle::GetExtraShaderParams() const
{
    for (const CParticle* p = this; p != nullptr; p = p->mpParent)
    {
        if (p->mpExtraShaderParams != nullptr)
        {
            return p->mpExtraShaderParams;
        }
    }
    return nullptr;
}
