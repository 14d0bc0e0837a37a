#pragma once

#include "particles/runtime/memory_base.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_list.h"

class CValidatedFoR;

inline constexpr int kRenderListCount = 4;

// One page of particle records, all pushed on the manager's free list when the
// page is built. Pages are built at start-up and destroyed at shut-down only.
class CParticlePage : public CMemoryBase
{
public:
    // When the records cannot be allocated mpParticles stays null and the page
    // is neither linked nor counted.
    CParticlePage();
    // Destroys this page and every page after it.
    ~CParticlePage();
    CParticlePage(const CParticlePage&) = delete;
    CParticlePage& operator=(const CParticlePage&) = delete;

    CParticle* mpParticles;
    CParticlePage* mpNextPage;

    static unsigned int mNumParticlePages;

private:
    unsigned int muCount;
};

// The pooled particle world: the live list (newest first), the free list, the
// pages, the four render lists and the clock. One instance, PARTICLE_MANAGER,
// exists for the whole run; it frees nothing at exit.
class CParticleManager
{
public:
    constexpr CParticleManager() = default;
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Creation: null for a null descriptor, a refused page, an exhausted pool
    // (unless force steals a sprite), a throttled type (unless forced) or a
    // child list that cannot be made.
    CParticle* AddParticle(CParticleDescriptor* pd, int force, CParticle* parent, CPSLight* light);
    // Creation at a position, with the ground light and snap of its descriptor.
    CParticle* AddParticle(CParticleDescriptor* pd, const FTVector& pos, int force, CParticle* parent,
                           CPSLight* light);
    // Creation with a new frame of reference held by handle (null: no frame).
    CParticle* AddParticle(CParticleDescriptor* pd, CValidatedFoR* handle, const FTVector& pos, int trackTime,
                           int important, CParticle* parent, CPSLight* light);
    // False, with the particle kept, while it still has children.
    bool DeleteParticle(CParticle* p);
    // Returns every live particle to the pool, frees every frame and empties
    // every handle.
    void ClearAllParticles();
    // All live particles for type -1, else those whose descriptor has that id.
    int CountParticles(int type) const;

    // Start-up and shut-down of the pool (the interface's Init and Shutdown).
    void ResetPool();
    bool BuildPages(unsigned int count);
    void DestroyPages();

    // One step of the particle world: ageing and moving, the descriptors'
    // behaviour batch by batch, deletion of the dead, retirement of unused
    // frames. True when a particle is alive and not dead at its end.
    bool Process(float step, int tick);
    // Ages, moves and, on a tick, marks dead every particle from first on,
    // and marks the frames of reference in use.
    void BatchGenericProcess(CParticle* first);
    // Runs every descriptor that was active at the start of the pass over the
    // particles it had then.
    void ProcessDescriptors();
    // The first step of a particle made during this frame's processing; a
    // particle that comes out of it dead is deleted at once.
    void ProcessNewParticleOnce(CParticle* p);
    // The drawing position of every frame that a handle holds.
    void DoInterpolation();
    // When pos.z + radius passes the platform's limit, out becomes pos moved
    // back to the limit and the answer is true.
    bool CollideMesh(const FTVector& pos, float radius, FTVector& out) const;
    float GetDistFromCameraSq(const FTVector& pos) const;
    // Of the particle's world position (through its frame of reference).
    float GetDistFromCameraSq(const CParticle* p) const;
    // False once p's record went back to the pool.
    bool IsLive(const CParticle* p) const { return !isDeleted(p); }
    float GetCurrentSpeed() const { return mStep; }
    int IsFirstFrame() const { return mbTick; }

    // Depth-sorts the four render lists.
    void sortParticles();
    // Draws the particles of mesh descriptors.
    void RenderMeshes();
    // Draws every other particle batch by batch, unsorted.
    void RenderOther();
    // Draws the current render mode's list in its order, one particle at a
    // time.
    void RenderSortedParticles();

    CParticle* mpFirst = nullptr;
    CParticle* mpFreeList = nullptr;
    CParticlePage* mpFirstPage = nullptr;
    // Live particles counted at the end of the last frame.
    int miNumLive = 0;
    // A root particle is in list i for every bit i of its render modes.
    CParticleList mRenderLists[kRenderListCount];
    int miFrameNumber = 0;
    float mStep = 0.0f;
    int mbTick = 0;
    // The sum of all steps: the clock particle ages are measured on.
    float mTime = 0.0f;
    SPSInit mInit{};

private:
    // unlinkNow false leaves p's nodes in its render lists or its parent's
    // child list for a later RemoveDeleted.
    bool deleteParticle(CParticle* p, bool unlinkNow);
    // Deletes the dead at the end of a frame and counts the others.
    void deleteTheDead();
    // Whether p's record went back to the pool: every live particle but the
    // head has a predecessor in the live list.
    bool isDeleted(const CParticle* p) const { return p->mpManagerPrev == nullptr && p != mpFirst; }
};

extern CParticleManager PARTICLE_MANAGER;

// With pd's Snap_To_Ground set, puts p on the ground below it: at the height
// plus Height_Offset (Vertical_Offset), or at the height moved Height_Offset
// along the ground's normal (Perpendicular_Offset).
void SnapToGround(CParticle* p, const CParticleDescriptor& pd);

// Creations in the current frame, reset by every Process.
extern int particles_created_this_frame;
// Creation attempts, for the throttle's dropout pattern; wraps as unsigned.
extern int dropout_counter;
// The pool's fullness in per mille at the last creation attempt.
extern int gParticlesFull;
