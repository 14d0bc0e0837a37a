/*
 * Keeps the global list of moving frames and the registry of handles that point at them, and moves
 * particles between frame and world coordinates. A handle passed to AddParticle gets a new frame
 * at the head of the frame list, with the new particle as its key particle. TransmitFoR bakes a
 * frame into a particle once, or attaches the particle to it. CombineFoR writes a particle's world
 * placement into a handle. ReleaseUnused must run before DeleteAllInvalid; otherwise handles would
 * still hold frames that DeleteAllInvalid has freed.
 */
#include "particles/runtime/frame_of_reference.h"

#include "particles/runtime/particle.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_manager.h"

constinit CParticleFoR* CParticleFoR::mFirst = nullptr;
constinit CValidatedFoR* CValidatedFoR::mFirst = nullptr;

namespace
{
// Kill lets a handle go at once when the key particle's descriptor has this ID.
constexpr int kTrailDescriptorId = 8;
} // namespace

CParticleFoR::CParticleFoR()
    : mDirection(ZERO_FTVector), mPos(ZERO_FTVector), mOrientation(FTMatrix::Identity),
      mOldPos(ZERO_FTVector), mRenderPos(ZERO_FTVector), mpData(nullptr), miNumPathRecords(0),
      mEndPoint(ZERO_FTVector), mbOrientationSet(0), mbInUse(1), mpKeyParticle(nullptr),
      mLastUpdateTime(0.0f), mpNextFoR(nullptr), muDeathMode(0), muFlags(0)
{
    // Channels read 1 until the game sets them.
    for (float& channel : mChannels)
    {
        channel = 1.0f;
    }
}

CParticleFoR::~CParticleFoR()
{
    if (mpData != nullptr)
    {
        CParticleInterface::mPI->DynamicFree(mpData);
    }
}

bool CParticleFoR::IsUpdateValid() const
{
    // Example: at time 5.0, a frame placed at 4.95 is valid, but one placed at 4.9 is not, since
    // 4.9 < 4.90001.
    return mLastUpdateTime == -1.0f || mLastUpdateTime >= CParticleInterface::mPI->GetTime() - 0.09999f;
}

void CParticleFoR::DeleteAllInvalid()
{
    // Walking the links by address lets a frame be unlinked without tracking the previous node.
    CParticleFoR** link = &mFirst;
    while (*link != nullptr)
    {
        CParticleFoR* f = *link;
        // Each pass moves a frame one step along 1 to 2 to 3; 0 and 3 stay as they are. Frames
        // that are about to be freed are aged too.
        if (f->muDeathMode == 1 || f->muDeathMode == 2)
        {
            ++f->muDeathMode;
        }
        if (f->mbInUse)
        {
            link = &f->mpNextFoR;
        }
        else
        {
            *link = f->mpNextFoR;
            delete f;
        }
    }
}

void CParticleFoR::DeleteAll()
{
    while (mFirst != nullptr)
    {
        CParticleFoR* f = mFirst;
        mFirst = f->mpNextFoR;
        delete f;
    }
}

CValidatedFoR::CValidatedFoR() : mpNextHandle(nullptr), mpFoR(nullptr)
{
    AddToList();
}

CValidatedFoR::~CValidatedFoR()
{
    RemoveFromList();
}

void CValidatedFoR::AddToList()
{
    // Handles are pushed at the head. RemoveFromList does a linear search and does nothing when
    // the handle is not listed.
    mpNextHandle = mFirst;
    mFirst = this;
}

void CValidatedFoR::RemoveFromList()
{
    for (CValidatedFoR** link = &mFirst; *link != nullptr; link = &(*link)->mpNextHandle)
    {
        if (*link == this)
        {
            *link = mpNextHandle;
            mpNextHandle = nullptr;
            return;
        }
    }
}

CParticle* CValidatedFoR::GetKeyParticle() const
{
    return mpFoR != nullptr ? mpFoR->mpKeyParticle : nullptr;
}

void CParticleFoR::SetPos(FTVector& v)
{
    mPos = v;
    // An untracked frame keeps -1, so it stays valid for drawing.
    if (mLastUpdateTime != -1.0f)
    {
        mLastUpdateTime = CParticleInterface::mPI->GetTime();
    }
}

void CValidatedFoR::SetPos(SPSBaseVector& v)
{
    if (mpFoR == nullptr)
    {
        return;
    }
    // A frame counts as unplaced while its previous z is exactly 0. A placement at z = 0 therefore
    // snaps again on the next call.
    if (!mpFoR->IsPlaced())
    {
        mpFoR->mRenderPos = v;
        mpFoR->mOldPos = v;
        mpFoR->mPos = v;
    }
    else
    {
        mpFoR->mOldPos = mpFoR->mPos;
        mpFoR->mPos = v;
    }
    if (mpFoR->mLastUpdateTime != -1.0f)
    {
        mpFoR->mLastUpdateTime = CParticleInterface::mPI->GetTime();
    }
}

void CValidatedFoR::SetOrientation(SPSBaseMatrix& m)
{
    if (mpFoR != nullptr)
    {
        mpFoR->mOrientation = m;
        mpFoR->mbOrientationSet = 1;
    }
}

void CValidatedFoR::SetUpdateTime(float t)
{
    if (mpFoR != nullptr)
    {
        mpFoR->mLastUpdateTime = t;
    }
}

void CValidatedFoR::SetFlags(unsigned short flags)
{
    if (mpFoR != nullptr)
    {
        mpFoR->muFlags = flags;
    }
}

void CValidatedFoR::SetChannel(int i, float value)
{
    if (mpFoR != nullptr && i >= 0 && i < kFoRChannelCount)
    {
        mpFoR->mChannels[i] = value;
    }
}

void CValidatedFoR::Kill(EFoRDeathMode mode)
{
    if (mpFoR == nullptr)
    {
        return;
    }
    // Any mode other than delayed means immediate death (2).
    mpFoR->muDeathMode = mode == eFoRDeathDelayed ? 1 : 2;
    const CParticle* key = mpFoR->mpKeyParticle;
    if (key != nullptr && key->mpDescriptor != nullptr && key->mpDescriptor->GetID() == kTrailDescriptorId)
    {
        Reset();
    }
}

void CValidatedFoR::ReleaseUnused()
{
    for (CValidatedFoR* h = mFirst; h != nullptr; h = h->mpNextHandle)
    {
        if (h->mpFoR != nullptr && !h->mpFoR->mbInUse)
        {
            h->mpFoR = nullptr;
        }
    }
}

void CValidatedFoR::ResetAll()
{
    for (CValidatedFoR* h = mFirst; h != nullptr; h = h->mpNextHandle)
    {
        h->mpFoR = nullptr;
    }
}

CParticle* CParticleManager::AddParticle(CParticleDescriptor* pd, CValidatedFoR* handle, const FTVector& pos,
                                         int trackTime, int important, CParticle* parent, CPSLight* light)
{
    if (CParticleInterface::mPI->NoParticles())
    {
        return nullptr;
    }
    CParticle* p = AddParticle(pd, pos, important, parent, light);
    if (p == nullptr)
    {
        // On failure the handle is emptied, so it does not keep pointing at an older frame.
        if (handle != nullptr)
        {
            handle->Reset();
        }
        return nullptr;
    }
    // The interface's current extra parameters are stamped onto every new particle.
    p->mpExtraShaderParams = CParticleInterface::mPI->mpExtraShaderParams;
    if (handle == nullptr)
    {
        // Only particles without a handle get this check.
        pd->CheckNeedsToExistAtAll(p);
        return p;
    }
    CParticleFoR* f = new CParticleFoR;
    if (f == nullptr)
    {
        // If the frame cannot be made, the particle is removed so no half-built effect remains.
        DeleteParticle(p);
        return nullptr;
    }
    handle->Set(f);
    f->mpNextFoR = CParticleFoR::mFirst;
    CParticleFoR::mFirst = f;
    f->mbInUse = 1;
    f->mpKeyParticle = p;
    // 0 marks a tracked frame that has not been placed yet; -1 marks an untracked one.
    f->mLastUpdateTime = trackTime ? 0.0f : -1.0f;
    f->muFlags = important ? kFoRImportant : 0;
    p->mpFoR = f;
    return p;
}

void CParticleDescriptor::TransmitFoR(CParticle* p, CParticleFoR* f, int transmit, float velocityFactor)
{
    // A transmitted particle shares the frame and keeps local coordinates. Otherwise the frame is
    // baked into world coordinates once.
    if (transmit)
    {
        p->mpFoR = f;
        return;
    }
    if (f == nullptr)
    {
        return;
    }
    if (f->mbOrientationSet)
    {
        // Copies are taken because SetMul writes into the vector it reads.
        const FTVector pos = p->mPos;
        const FTVector velocity = p->mVelocity;
        p->mPos.SetMul(f->mOrientation, pos);
        p->mVelocity.SetMul(f->mOrientation, velocity);
        MatrixMultiply(p->mOrientation, p->mOrientation, f->mOrientation);
    }
    p->mPos += f->mPos;
    // Example: a frame moving from (0,0,1) to (2,0,1) with factor 0.5 adds (1,0,0) to the
    // particle's velocity.
    if (velocityFactor != 0.0f && f->IsPlaced())
    {
        FTVector move;
        move.SetSub(f->mPos, f->mOldPos);
        move *= velocityFactor;
        p->mVelocity += move;
    }
}

void CParticleDescriptor::CombineFoR(CParticle* p, CParticleFoR* f, CValidatedFoR* h)
{
    if (f == nullptr)
    {
        // With no frame, the particle's placement is already in world coordinates and is passed on
        // as it is.
        SPSBaseVector pos(p->mPos);
        SPSBaseMatrix orientation(p->mOrientation);
        h->SetPos(pos);
        h->SetOrientation(orientation);
        return;
    }
    SPSBaseVector pos;
    pos.SetMul(f->mOrientation, p->mPos);
    pos += f->mPos;
    // w is cleared after the add so that only x, y and z carry the position.
    pos.w = 0.0f;
    SPSBaseMatrix orientation;
    MatrixMultiply(orientation, f->mOrientation, p->mOrientation);
    h->SetPos(pos);
    h->SetOrientation(orientation);
    for (int i = 0; i < kFoRChannelCount; ++i)
    {
        h->SetChannel(i, f->mChannels[i]);
    }
    // The direction is copied only when the handle holds a frame; the setters above already do
    // nothing on an empty handle.
    if (h->Full())
    {
        h->GetFoR()->mDirection = f->mDirection;
    }
}
