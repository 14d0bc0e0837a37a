// One step of the particle world, creation at a position with ground light
// and snap, the drawing positions of frames of reference and the refresh of
// ground light samples.

#include "particles/descriptors/sprite_descriptor.h"
#include "particles/format/particle_set.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_list.h"
#include "particles/runtime/particle_manager.h"

namespace
{
constexpr int kSpriteId = 1;
constexpr int kEmitterId = 2;

// Lighting_How: children take their parent's sample.
constexpr int kLightFromParent = 1;
// Lighting_How: each particle samples for itself.
constexpr int kLightOwnSample = 2;

void sampleGroundLight(CParticle* p, int param)
{
    CParticleInterface::mPI->GroundCheck(p->mPos.x, p->mPos.z, nullptr, nullptr, &p->muLightColour,
                                         static_cast<unsigned int>(param));
}

// Advances p's light timer; when its period is due p samples again and its
// timer restarts. Answers whether it sampled.
bool refreshGroundLight(CParticle* p, float elapsed, int param)
{
    p->mLightTimer += elapsed;
    if (p->mLightTimer < static_cast<float>(p->muLightPeriod))
    {
        return false;
    }
    sampleGroundLight(p, param);
    p->mLightTimer = 0.0f;
    return true;
}

bool isEmitter(const CParticle* p)
{
    return p != nullptr && p->mpDescriptor != nullptr && p->mpDescriptor->GetID() == kEmitterId;
}

// The ground light of an emitter's particles: the first particle of the
// emitter descriptor drives its children.
void refreshEmitterLight(CParticleDescriptor& emitter, CParticle* p, float elapsed)
{
    const bool refreshing = emitter.Lighting_When == 1;
    if (emitter.Lighting_How == kLightFromParent && refreshing)
    {
        if (refreshGroundLight(p, elapsed, emitter.Ground_Check_Param) && p->mpChildList != nullptr)
        {
            for (CParticle* child : *p->mpChildList)
            {
                child->muLightColour = p->muLightColour;
                child->mLightTimer = 0.0f;
            }
        }
    }
    else if (emitter.Lighting_How == kLightOwnSample && refreshing)
    {
        refreshGroundLight(p, elapsed, emitter.Ground_Check_Param);
        if (p->mpChildList != nullptr)
        {
            for (CParticle* child : *p->mpChildList)
            {
                refreshGroundLight(child, elapsed, 0);
            }
        }
    }
    else if (emitter.Lighting_How == 0 && p->mpChildList != nullptr)
    {
        for (CParticle* child : *p->mpChildList)
        {
            const CParticleDescriptor* own = child->mpDescriptor;
            if (own != nullptr && own->Lighting_How != 0 && own->Lighting_When == 1)
            {
                refreshGroundLight(child, elapsed, own->Ground_Check_Param);
            }
        }
    }
}
} // namespace

bool CParticleManager::Process(float step, int tick)
{
    // A NaN step would carry into every position.
    if (!(step >= 0.0f))
    {
        step = 0.0f;
    }
    ++miFrameNumber;
    particles_created_this_frame = 0;
    mStep = step;
    mbTick = tick;
    mTime += step;

    CParticleInterface* pi = CParticleInterface::mPI;
    for (CParticleFoR* f = CParticleFoR::mFirst; f != nullptr; f = f->mpNextFoR)
    {
        pi->Prefetch(f->mpNextFoR);
        f->mbInUse = 0;
        f->mpKeyParticle = nullptr;
    }
    BatchGenericProcess(mpFirst);
    ProcessDescriptors();
    deleteTheDead();
    CValidatedFoR::ReleaseUnused();
    CParticleFoR::DeleteAllInvalid();
    return miNumLive > 0;
}

void CParticleManager::BatchGenericProcess(CParticle* first)
{
    CParticleInterface* pi = CParticleInterface::mPI;
    const float step = mStep;
    for (CParticle* p = first; p != nullptr; p = p->mpManagerNext)
    {
        pi->Prefetch(&p->mPos);
        pi->Prefetch(p->mpManagerNext);
        CParticleDescriptor* pd = p->mpDescriptor;
        if (CParticleFoR* f = p->mpFoR)
        {
            if (f->muDeathMode == 2 && pd != nullptr)
            {
                pd->DieInYourOwnTime(p);
            }
            f->mbInUse = 1;
            f->mpKeyParticle = p;
        }
        if (p->mLife > -1.0f)
        {
            float ageing = step;
            if (pd != nullptr && pd->GetID() == kSpriteId)
            {
                // A sprite's life varies between Life - Life_Pct and Life +
                // Life_Pct steps while mLife still counts down from Life.
                const auto* sprite = static_cast<const CPDSimpleSprite*>(pd);
                const float life = static_cast<float>(sprite->Life);
                const float variation = sprite->Life_Pct;
                if (variation > 0.01f && variation < life)
                {
                    ageing = step * life / (life + (1.0f - 2.0f * p->mRandom) * variation);
                }
            }
            p->mLife -= ageing;
            if (p->mLife < -1.0f)
            {
                p->mLife = -1.0f;
            }
        }
        FTVector move = p->mVelocity;
        move *= step;
        p->mPos += move;
        if (mbTick && p->mLife > -2.0f && p->mLife <= -0.001f)
        {
            p->mbDead = 1;
        }
    }
}

void CParticleManager::ProcessDescriptors()
{
    // The copies are taken first for every batch, so that descriptors that
    // become active during the pass wait for the next frame, and the walk
    // follows them, so that one deactivated during the pass cannot cut it.
    for (CParticleTexture* batch = CParticleTexture::mFirstParticleTexture; batch != nullptr;
         batch = batch->mpNext)
    {
        batch->mpFirstProcessDescriptor = batch->mpFirstActiveDescriptor;
        for (CParticleDescriptor* pd = batch->mpFirstActiveDescriptor; pd != nullptr; pd = pd->mpNextActive)
        {
            pd->mpNextActiveCopy = pd->mpNextActive;
            pd->mpLastAtPassStart = pd->mpLastParticle;
        }
    }
    for (CParticleTexture* batch = CParticleTexture::mFirstParticleTexture; batch != nullptr;
         batch = batch->mpNext)
    {
        for (CParticleDescriptor* pd = batch->mpFirstProcessDescriptor; pd != nullptr;
             pd = pd->mpNextActiveCopy)
        {
            pd->BatchProcessParticles();
        }
    }
}

void CParticleManager::ProcessNewParticleOnce(CParticle* p)
{
    if (p->mLife > -1.0f)
    {
        p->mLife -= mStep;
        if (p->mLife < -1.0f)
        {
            p->mLife = -1.0f;
        }
    }
    FTVector move = p->mVelocity;
    move *= mStep;
    p->mPos += move;
    if (CParticleFoR* f = p->mpFoR)
    {
        f->mbInUse = 1;
        f->mpKeyParticle = p;
    }
    if (mbTick && p->mLife > -2.0f && p->mLife <= -0.001f)
    {
        p->mbDead = 1;
    }
    if (p->mpDescriptor != nullptr)
    {
        p->mpDescriptor->ProcessParticle(p);
    }
    if (p->mbDead)
    {
        DeleteParticle(p);
    }
}

void CParticleManager::deleteTheDead()
{
    // Deleting newest first while removing each particle from the front of
    // its render list or its parent's child list would cost a search per
    // particle. Instead the nodes of the deleted stay until one walk of each
    // list takes them out: a parent is older than its children, so the walk
    // reaches it after every child deleted here, and its child list is
    // cleared of them before its own deletion is tried.
    auto deleted = [this](const CParticle* q) { return isDeleted(q); };
    miNumLive = 0;
    long pendingChildren = 0;
    bool pendingRoots = false;
    for (CParticle* p = mpFirst; p != nullptr;)
    {
        CParticle* next = p->mpManagerNext;
        if (pendingChildren > 0 && p->mpChildList != nullptr)
        {
            pendingChildren -= static_cast<long>(p->mpChildList->RemoveItemsIf(deleted));
        }
        if (!p->mbDead)
        {
            ++miNumLive;
        }
        else
        {
            const bool child = p->mpParent != nullptr;
            if (deleteParticle(p, false))
            {
                pendingChildren += child ? 1 : 0;
                pendingRoots = pendingRoots || !child;
            }
        }
        p = next;
    }
    if (pendingChildren > 0)
    {
        // Only when a child was older than its parent, which creation never
        // makes: no list may keep a deleted record.
        for (CParticle* p = mpFirst; p != nullptr; p = p->mpManagerNext)
        {
            if (p->mpChildList != nullptr)
            {
                p->mpChildList->RemoveItemsIf(deleted);
            }
        }
    }
    if (pendingRoots)
    {
        for (CParticleList& list : mRenderLists)
        {
            list.RemoveItemsIf(deleted);
        }
    }
}

void SnapToGround(CParticle* p, const CParticleDescriptor& pd)
{
    if (!pd.Snap_To_Ground)
    {
        return;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    const unsigned int param = static_cast<unsigned int>(pd.Ground_Check_Param);
    // A query that writes nothing leaves the ground at height 0.
    float height = 0.0f;
    if (pd.Vertical_Offset)
    {
        pi->GroundCheck(p->mPos.x, p->mPos.z, &height, nullptr, nullptr, param);
        p->mPos.y = height + pd.Height_Offset;
    }
    else if (pd.Perpendicular_Offset)
    {
        SPSBaseVector normal = SPSBaseVector::ZERO_PSVECTOR;
        pi->GroundCheck(p->mPos.x, p->mPos.z, &height, &normal, nullptr, param);
        p->mPos.y = height;
        normal *= pd.Height_Offset;
        p->mPos += normal;
    }
}

CParticle* CParticleManager::AddParticle(CParticleDescriptor* pd, const FTVector& pos, int force,
                                         CParticle* parent, CPSLight* light)
{
    CParticle* p = AddParticle(pd, force, parent, light);
    if (p == nullptr)
    {
        return nullptr;
    }
    p->mPos = pos;

    const CParticleDescriptor* parentPd = parent != nullptr ? parent->mpDescriptor : nullptr;
    if (parentPd != nullptr && parentPd->Lighting_How != 0)
    {
        p->muLightPeriod = parent->muLightPeriod;
        if (parentPd->Lighting_How == kLightFromParent)
        {
            p->muLightColour = parent->muLightColour;
        }
        else
        {
            sampleGroundLight(p, pd->Ground_Check_Param);
        }
    }
    else
    {
        p->muLightPeriod = static_cast<std::uint32_t>(pd->Lighting_update_after_x_millisecs);
        sampleGroundLight(p, pd->Ground_Check_Param);
    }

    SnapToGround(p, *pd);

    if (pd->GetID() == kSpriteId)
    {
        static_cast<CPDSimpleSprite*>(pd)->OrientateSprite(p);
    }
    return p;
}

void CParticleManager::DoInterpolation()
{
    CParticleInterface* pi = CParticleInterface::mPI;
    for (CValidatedFoR* h = CValidatedFoR::mFirst; h != nullptr; h = h->mpNextHandle)
    {
        CParticleFoR* f = h->mpFoR;
        if (f == nullptr)
        {
            continue;
        }
        if (!f->IsPlaced())
        {
            f->mRenderPos = f->mOldPos;
            continue;
        }
        const float t = pi->GetRenderFraction();
        if (t == 0.0f || t == 1.0f)
        {
            f->mRenderPos = f->mPos;
            continue;
        }
        f->mRenderPos.x = f->mOldPos.x + (f->mPos.x - f->mOldPos.x) * t;
        f->mRenderPos.y = f->mOldPos.y + (f->mPos.y - f->mOldPos.y) * t;
        f->mRenderPos.z = f->mOldPos.z + (f->mPos.z - f->mOldPos.z) * t;
    }
}

bool CParticleManager::CollideMesh(const FTVector& pos, float radius, FTVector& out) const
{
    const SPSBaseVector query(pos.x, pos.y, pos.z, 0.0f);
    const float limit = CParticleInterface::mPI->Collide(query);
    if (!(pos.z + radius > limit))
    {
        return false;
    }
    out = pos;
    out.z = limit - radius;
    return true;
}

float CParticleManager::GetDistFromCameraSq(const FTVector& pos) const
{
    return CParticleInterface::mPI->getSquareDistanceToClosestCamera(pos);
}

float CParticleManager::GetDistFromCameraSq(const CParticle* p) const
{
    const CParticleFoR* f = p->mpFoR;
    if (f == nullptr)
    {
        return GetDistFromCameraSq(p->mPos);
    }
    FTVector world;
    world.SetMul(f->mOrientation, p->mPos);
    world += f->mPos;
    world += f->mDirection;
    world.w = p->mPos.w;
    return GetDistFromCameraSq(world);
}

void CParticleInterface::CheckParticleLighting(float elapsed)
{
    for (CParticleDescriptor* pd = PARTICLE_SET.mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
    {
        CParticle* p = pd->mpFirstParticle;
        if (p == nullptr)
        {
            continue;
        }
        if (pd->GetID() == kEmitterId)
        {
            refreshEmitterLight(*pd, p, elapsed);
        }
        else if (pd->Lighting_How != 0 && pd->Lighting_When == 1 && !isEmitter(p->mpParent))
        {
            for (CParticle* q = p; q != nullptr; q = q->mpNext)
            {
                refreshGroundLight(q, elapsed, pd->Ground_Check_Param);
            }
        }
    }
}
