#pragma once

#include "particles/runtime/memory_base.h"
#include "particles/runtime/particle_maths.h"

#include <cstdint>

class CParticle;

inline constexpr int kFoRChannelCount = 100;

// A moving coordinate frame that an effect's particles live in. The library
// frees a frame at the end of the first frame in which no live particle used
// it, after emptying every handle that points at it.
class CParticleFoR : public CDynamicMemoryBase
{
public:
    // The values of a new frame; the creator sets the key particle, the update
    // time and the flags.
    CParticleFoR();
    // Frees the path records with the frame.
    ~CParticleFoR();
    CParticleFoR(const CParticleFoR&) = delete;
    CParticleFoR& operator=(const CParticleFoR&) = delete;

    const FTVector& GetPos() const { return mPos; }
    const FTVector& GetOldPos() const { return mOldPos; }
    const FTMatrix& GetOrientation() const { return mOrientation; }
    // z exactly 0 in the previous position marks a frame not yet placed.
    bool IsPlaced() const { return mOldPos.z != 0.0f; }
    bool ModifiedOrientation() const { return mbOrientationSet != 0; }
    const FTVector& GetInterpolatedPos() const { return mRenderPos; }
    const FTMatrix& GetInterpolatedOrientation() const { return mOrientation; }
    // Whether the frame was placed recently enough to draw its particles:
    // not tracked (-1), or placed within 0.09999 of the interface's time.
    bool IsUpdateValid() const;
    // Places the frame without touching its previous or drawn position (unlike
    // the handle's SetPos); a tracked frame records the interface's time.
    void SetPos(FTVector& v);
    void SetOrientation(FTMatrix& m)
    {
        mOrientation = m;
        mbOrientationSet = 1;
    }
    float GetUpdateTime() const { return mLastUpdateTime; }
    std::uint16_t GetFlags() const { return muFlags; }

    // Ages every frame's death mode (1 to 2, 2 to 3) and frees every frame not
    // in use, in one walk of the frame list.
    static void DeleteAllInvalid();
    // Frees every frame and empties the frame list.
    static void DeleteAll();

    // Offset of the frame, set by the frame descriptor and added by the
    // descriptors that place particles in it.
    FTVector mDirection;
    FTVector mPos;
    // Rows map frame-local to world coordinates.
    FTMatrix mOrientation;
    FTVector mOldPos;
    FTVector mRenderPos;
    // Path records of 32 bytes (a position then a direction), read by trails.
    void* mpData;
    std::int32_t miNumPathRecords;
    FTVector mEndPoint;
    std::int32_t mbOrientationSet;
    std::int32_t mbInUse;
    CParticle* mpKeyParticle;
    // GetTime() of the last SetPos; -1 when not tracked.
    float mLastUpdateTime;
    CParticleFoR* mpNextFoR;
    // 0 alive, 1 kill requested (delayed a frame), 2 dying, 3 dead.
    std::uint16_t muDeathMode;
    // Bit 0: important (its particles' children are never stolen, and spawns
    // from its particles are forced).
    std::uint16_t muFlags;
    float mChannels[kFoRChannelCount];

    static CParticleFoR* mFirst;
};

inline constexpr std::uint16_t kFoRImportant = 1;

// The argument of Kill: 1 asks for the delayed death, any other value for the
// immediate one.
enum EFoRDeathMode : int
{
    eFoRDeathImmediate = 0,
    eFoRDeathDelayed = 1,
};

// The game's safe hold on a frame: every handle is registered from construction
// to destruction, so the library can empty it before the frame goes away.
// Every operation on an empty handle does nothing.
class CValidatedFoR : public CDynamicMemoryBase
{
public:
    CValidatedFoR();
    ~CValidatedFoR();
    CValidatedFoR(const CValidatedFoR&) = delete;
    CValidatedFoR& operator=(const CValidatedFoR&) = delete;

    void Set(CParticleFoR* f) { mpFoR = f; }
    void Reset() { mpFoR = nullptr; }
    bool Full() const { return mpFoR != nullptr; }
    // Null when the effect has ended.
    CParticle* GetKeyParticle() const;
    CParticleFoR* GetFoR() const { return mpFoR; }

    // The first placement of a frame snaps its position, previous and drawn
    // position; later ones keep the previous position for interpolation.
    void SetPos(SPSBaseVector& v);
    void SetOrientation(SPSBaseMatrix& m);
    void SetUpdateTime(float t);
    void SetFlags(unsigned short flags);
    // Channels 0 to 99; any other index writes nothing.
    void SetChannel(int i, float value);
    // A trail's handle lets go of its frame at once: the trail keeps drawing
    // from its stored points.
    void Kill(EFoRDeathMode mode);

    // Empties every registered handle whose frame is not in use.
    static void ReleaseUnused();
    // Empties every registered handle.
    static void ResetAll();

    CValidatedFoR* mpNextHandle;
    CParticleFoR* mpFoR;

    static CValidatedFoR* mFirst;

private:
    void AddToList();
    void RemoveFromList();
};
