/*
 * Keeps every particle record in pages of a fixed size, with free records on a singly linked free
 * list and live ones on a doubly linked list headed by mpFirst, both threaded through the same
 * mpManagerNext link. AddParticle takes the head free record; when none is left it builds a page
 * or, if forced, steals a sprite. It then throttles by pool fullness, resets and initialises the
 * record, and links it under a parent or onto render lists. deleteParticle reverses that linking
 * and pushes the record back onto the free list. The counters and fullness figure shared between
 * calls are file-level globals, and ResetPool has to run before pages are built for a fresh pool.
 */
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_manager.h"

#include "foundation/maths/random.h"

#include <cstdint>
#include <new>

constinit CParticleManager PARTICLE_MANAGER;
constinit int particles_created_this_frame = 0;
// Bumped by every AddParticle call that reaches the throttle check; it wraps through unsigned
// arithmetic.
constinit int dropout_counter = 0;
// Pool fullness in thousandths, recomputed on each of those calls and compared with the throttle
// limits.
constinit int gParticlesFull = 0;
constinit unsigned int CParticlePage::mNumParticlePages = 0;

namespace
{
constexpr int kSpriteId = 1;
constexpr int kEmitterId = 2;
constexpr int kTrailId = 8;
constexpr int kMeshId = 11;
constexpr int kProcMeshId = 13;

// Bits of a descriptor's muFlags.
constexpr unsigned int kSortedFlag = 1u << 0;
constexpr unsigned int kRootParentFlag = 1u << 1;

constexpr std::uint32_t kMidGreyHalfOpaque = 0x80808080u;

struct SThrottleGroup
{
    // hard and soft are fullness thresholds in thousandths; period and base drive the dropout
    // between them.
    int hard, soft, period, base;
};

// The limits that throttle a descriptor type; false for types never throttled.
bool throttleGroupFor(int id, const SPSInit& init, SThrottleGroup& group)
{
    switch (id)
    {
    // Sprites and meshes share the sprite limits, and trails and procedural meshes share the trail
    // limits.
    case kSpriteId:
    case kMeshId:
        group = {init.miSpriteHardLimit, init.miSpriteSoftLimit, init.miSpriteDropoutPeriod,
                 init.miSpriteDropoutBase};
        return true;
    case kTrailId:
    case kProcMeshId:
        group = {init.miTrailHardLimit, init.miTrailSoftLimit, init.miTrailDropoutPeriod,
                 init.miTrailDropoutBase};
        return true;
    case kEmitterId:
        group = {init.miEmitterHardLimit, init.miEmitterSoftLimit, init.miEmitterDropoutPeriod,
                 init.miEmitterDropoutBase};
        return true;
    default:
        return false;
    }
}

bool throttled(const SThrottleGroup& group, int full, int counter)
{
    if (full > group.hard)
    {
        return true;
    }
    if (full <= group.soft)
    {
        return false;
    }
    // A period of 0 would divide by zero: it counts as 1.
    const std::uint32_t period = group.period == 0 ? 1u : static_cast<std::uint32_t>(group.period);
    // With full = 750, base = 745 and period = 10, counter % 10 < 5 refuses 5 of every 10
    // consecutive calls; if base exceeds full, the difference wraps to a huge unsigned value and
    // every call is refused.
    return static_cast<std::uint32_t>(counter) % period < static_cast<std::uint32_t>(full - group.base);
}

// The steal rule of a forced creation on a full pool: a sprite in a frame whose
// parent is not the requester and whose parent's frame is not important (a
// parent without a frame protects nothing).
bool stealable(const CParticle* p, const CParticle* requester)
{
    if (p->mpDescriptor == nullptr || p->mpDescriptor->GetID() != kSpriteId || p->mpFoR == nullptr)
    {
        return false;
    }
    if (p->mpParent == nullptr || p->mpParent == requester)
    {
        return false;
    }
    const CParticleFoR* parentFrame = p->mpParent->mpFoR;
    // The steal rule needs a parent, so only child sprites can be stolen.
    return parentFrame == nullptr || (parentFrame->muFlags & kFoRImportant) == 0;
}

CParticle* rootOf(CParticle* p)
{
    while (p->mpParent != nullptr)
    {
        p = p->mpParent;
    }
    return p;
}
} // namespace

CParticlePage::CParticlePage() : mpParticles(nullptr), mpNextPage(nullptr), muCount(0)
{
    const unsigned int count = CParticleInterface::mPI->GetParticlePageSize();
    const unsigned long bytes = static_cast<unsigned long>(count) * sizeof(CParticle);
    // If allocation fails, muCount stays 0 and the page is not linked, so BuildPages deletes it
    // and the page count is unchanged.
    void* block = CParticleInterface::mPI->Malloc(bytes);
    if (block == nullptr)
    {
        return;
    }
    // Every record is constructed below.
    CParticleInterface::mPI->PrepareToFill(block, bytes);
    mpParticles = static_cast<CParticle*>(block);
    muCount = count;
    for (unsigned int i = 0; i < count; ++i)
    {
        CParticle* p = new (&mpParticles[i]) CParticle;
        // Pushing onto the head of the list means the page's last record is handed out first.
        p->mpManagerNext = PARTICLE_MANAGER.mpFreeList;
        PARTICLE_MANAGER.mpFreeList = p;
    }
    mpNextPage = PARTICLE_MANAGER.mpFirstPage;
    PARTICLE_MANAGER.mpFirstPage = this;
    ++mNumParticlePages;
}

CParticlePage::~CParticlePage()
{
    // Iterative so that a long page list cannot exhaust the stack.
    CParticlePage* next = mpNextPage;
    mpNextPage = nullptr;
    while (next != nullptr)
    {
        CParticlePage* after = next->mpNextPage;
        // Clearing next's link before deleting it stops that page's destructor from walking the
        // rest of the chain again.
        next->mpNextPage = nullptr;
        delete next;
        next = after;
    }
    if (mpParticles == nullptr)
    {
        return;
    }
    for (unsigned int i = 0; i < muCount; ++i)
    {
        mpParticles[i].~CParticle();
    }
    CParticleInterface::mPI->Free(mpParticles);
    // Only pages that got records were counted, so this decrement matches the constructor's
    // increment.
    --mNumParticlePages;
}

void CParticleManager::ResetPool()
{
    mTime = 0.0f;
    mpFirst = nullptr;
    mpFreeList = nullptr;
    // Pages still linked are dropped here without being freed; DestroyPages is what frees them.
    mpFirstPage = nullptr;
    miNumLive = 0;
    // A fresh pool starts a fresh count, so an earlier run cannot throttle it.
    particles_created_this_frame = 0;
}

bool CParticleManager::BuildPages(unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        // Each page links itself into the manager in its constructor; on failure, pages built
        // earlier stay in place.
        CParticlePage* page = new CParticlePage;
        if (page == nullptr)
        {
            return false;
        }
        if (page->mpParticles == nullptr)
        {
            delete page;
            return false;
        }
    }
    return true;
}

void CParticleManager::DestroyPages()
{
    // Deleting the head page deletes the whole chain.
    delete mpFirstPage;
    mpFirstPage = nullptr;
    // The free list ran through the records just destroyed.
    mpFreeList = nullptr;
    mpFirst = nullptr;
    miNumLive = 0;
}

CParticle* CParticleManager::AddParticle(CParticleDescriptor* pd, int force, CParticle* parent,
                                         CPSLight* light)
{
    if (pd == nullptr)
    {
        return nullptr;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    if (mpFreeList == nullptr)
    {
        if (CParticlePage::mNumParticlePages < pi->GetMaxParticlePages())
        {
            if (!BuildPages(1))
            {
                return nullptr;
            }
        }
        else
        {
            if (!force)
            {
                return nullptr;
            }
            // The live list is newest first, so the most recently added stealable sprite is the
            // one taken.
            CParticle* victim = mpFirst;
            while (victim != nullptr && !stealable(victim, parent))
            {
                victim = victim->mpManagerNext;
            }
            if (victim == nullptr)
            {
                return nullptr;
            }
            DeleteParticle(victim);
            // DeleteParticle refuses a victim that still has children, and in that case the free
            // list is still empty.
            if (mpFreeList == nullptr)
            {
                return nullptr;
            }
        }
    }

    // 64-bit arithmetic keeps pages times size from overflowing; 4 pages of 256 with 512 used
    // gives 500.
    const std::int64_t capacity = static_cast<std::int64_t>(pi->GetMaxParticlePages()) *
                                  static_cast<std::int64_t>(pi->GetParticlePageSize());
    const std::int64_t used = static_cast<std::int64_t>(miNumLive) + particles_created_this_frame;
    gParticlesFull = static_cast<int>(used * 1000 / (capacity > 0 ? capacity : 1));
    dropout_counter = static_cast<int>(static_cast<std::uint32_t>(dropout_counter) + 1u);

    SThrottleGroup group;
    // The throttle runs only after a free record is assured, so a page may be built for a creation
    // that is then refused; forced creations and untyped descriptors are never throttled.
    if (!force && throttleGroupFor(pd->GetID(), mInit, group) &&
        throttled(group, gParticlesFull, dropout_counter))
    {
        return nullptr;
    }

    CParticle* p = mpFreeList;
    mpFreeList = p->mpManagerNext;
    // Each field is reset because the record may be a reused one from the free list.
    p->mPos = ZERO_FTVector;
    p->mVelocity = ZERO_FTVector;
    p->mOrientation = FTMatrix::Identity;
    p->mpFoR = nullptr;
    p->mpDescriptor = nullptr;
    p->mpPomPomSource = nullptr;
    p->mpChildList = nullptr;
    p->mpParent = nullptr;
    p->mpPrev = nullptr;
    p->mpNext = nullptr;
    p->mpData = nullptr;
    p->mpMesh = nullptr;
    p->mpExtraShaderParams = nullptr;
    p->mbDead = 0;
    p->miCount = 0;
    p->miAuxCount = 0;
    p->mAuxWord = 0;
    p->mPomPomColourPos = 0.0f;
    p->mLife = 100.0f;
    p->mScale = 1.0f;
    p->mRenderScale = 1.0f;
    p->mAccumulator = 0.0f;
    p->muLightColour = kMidGreyHalfOpaque;
    p->mLightTimer = 0.0f;
    p->muLightPeriod = 0;

    // The new record goes to the head of the live list.
    p->mpManagerNext = mpFirst;
    if (mpFirst != nullptr)
    {
        mpFirst->mpManagerPrev = p;
    }
    p->mpManagerPrev = nullptr;
    mpFirst = p;

    // The descriptor, mRandom and mpLight are set before InitParticle so they are in place when it
    // runs.
    p->SetDescriptor(pd);
    const int r = FxRand();
    // r & 0x3FFF spans 0..16383, so mRandom spans 0 up to just under 1; 8192 gives 0.5.
    p->mRandom = 0.5f + 0.5f * static_cast<float>((r & 0x3FFF) - 8192) / 8192.0f;
    p->mpLight = light;
    pd->InitParticle(p);

    p->mbSortChildren = (pd->muFlags & kSortedFlag) != 0;

    if (parent != nullptr)
    {
        // With this flag the child attaches to its topmost ancestor.
        if (pd->muFlags & kRootParentFlag)
        {
            parent = rootOf(parent);
        }
        parent->InitChildList(512);
        // Without a child list the new particle cannot be attached, so it is released at once.
        if (parent->mpChildList == nullptr)
        {
            DeleteParticle(p);
            return nullptr;
        }
        if (parent->mpChildList->AppendItem(p))
        {
            p->mpParent = parent;
        }
    }
    else
    {
        // A root particle joins every render list whose bit is set; with no modes it takes those
        // of its leaves, then list 0.
        unsigned int modes = pd->muRenderModes;
        if (modes == 0)
        {
            modes = pd->PropagateRenderModesFromLeaves();
        }
        if (modes == 0)
        {
            modes = 1;
        }
        for (int i = 0; i < kRenderListCount; ++i)
        {
            if (modes & (1u << i))
            {
                mRenderLists[i].AppendItem(p);
            }
        }
    }

    ++particles_created_this_frame;
    return p;
}

bool CParticleManager::DeleteParticle(CParticle* p)
{
    return deleteParticle(p, true);
}

bool CParticleManager::deleteParticle(CParticle* p, bool unlinkNow)
{
    // A particle with children is refused and left fully linked, and false is returned.
    if (p->mpChildList != nullptr && !p->mpChildList->IsEmpty())
    {
        return false;
    }
    if (p->mpManagerPrev != nullptr)
    {
        p->mpManagerPrev->mpManagerNext = p->mpManagerNext;
    }
    else
    {
        mpFirst = p->mpManagerNext;
    }
    if (p->mpManagerNext != nullptr)
    {
        p->mpManagerNext->mpManagerPrev = p->mpManagerPrev;
    }

    if (p->mpParent == nullptr)
    {
        const unsigned int modes = p->getRenderModes();
        // With unlinkNow false the render lists are left to the caller.
        for (int i = 0; i < kRenderListCount && unlinkNow; ++i)
        {
            if (modes & (1u << i))
            {
                mRenderLists[i].RemoveItem(p);
            }
        }
    }
    else
    {
        if (unlinkNow)
        {
            p->mpParent->mpChildList->RemoveItem(p);
        }
        // The parent link is cleared even when the child list entry is kept.
        p->mpParent = nullptr;
    }

    p->ShutDown();
    p->mpManagerPrev = nullptr;
    p->mpManagerNext = mpFreeList;
    mpFreeList = p;
    return true;
}

void CParticleManager::ClearAllParticles()
{
    while (mpFirst != nullptr)
    {
        CParticle* p = mpFirst;
        mpFirst = p->mpManagerNext;
        // Child lists and parent links are not unlinked one by one, since every particle goes.
        p->ShutDown();
        p->mpManagerPrev = nullptr;
        p->mpManagerNext = mpFreeList;
        mpFreeList = p;
    }
    // Every particle is gone, so every render list empties; clearing them whole
    // spares a search per particle.
    for (CParticleList& list : mRenderLists)
    {
        list.clear();
    }
    CParticleFoR::DeleteAll();
    // Handles stay registered, so that a handle used for a later effect is
    // still emptied when that effect's frame goes away.
    CValidatedFoR::ResetAll();
}

int CParticleManager::CountParticles(int type) const
{
    int count = 0;
    for (const CParticle* p = mpFirst; p != nullptr; p = p->mpManagerNext)
    {
        // -1 counts every live particle; particles without a descriptor are counted only then.
        if (type == -1 || (p->mpDescriptor != nullptr && p->mpDescriptor->GetID() == type))
        {
            ++count;
        }
    }
    return count;
}
