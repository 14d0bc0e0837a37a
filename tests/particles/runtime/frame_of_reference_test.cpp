/*
 * Covers frames of reference (CParticleFoR) and the handles that reach them (CValidatedFoR).
 * Starting a particle with a handle creates a frame at the head of CParticleFoR::mFirst and binds
 * it to the handle and the key particle. A handle stays on the CValidatedFoR::mFirst list from
 * construction to destruction. Handle setters and Kill write through to the frame. ReleaseUnused
 * followed by DeleteAllInvalid empties handles of unused frames and frees those frames.
 * TransmitFoR and CombineFoR move positions, velocities and orientations between a frame and world
 * space. Memory is counted through the interface's dynamic heap.
 */
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

namespace
{

// Descriptor kind passed to MakeDescriptor for the trail case of the Kill test.
constexpr int kTrail = 8;

// Walks the handle list from its head and reports whether h is on it.
bool registered(const CValidatedFoR* h)
{
    for (const CValidatedFoR* q = CValidatedFoR::mFirst; q != nullptr; q = q->mpNextHandle)
    {
        if (q == h)
        {
            return true;
        }
    }
    return false;
}

int frameCount()
{
    int n = 0;
    for (const CParticleFoR* f = CParticleFoR::mFirst; f != nullptr; f = f->mpNextFoR)
    {
        ++n;
    }
    return n;
}

void expectVector(const FTVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

class FrameOfReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 8);
        ASSERT_TRUE(mPI.Init(&init));
    }

    // Starts a particle at the zero position, passing trackTime and important to AddParticle as 1
    // or 0.
    CParticle* start(CValidatedFoR* handle, bool trackTime = false, bool important = false,
                     CParticleDescriptor* pd = nullptr)
    {
        return PARTICLE_MANAGER.AddParticle(pd != nullptr ? pd : &mPD, handle, ZERO_FTVector,
                                            trackTime ? 1 : 0, important ? 1 : 0, nullptr, nullptr);
    }

    CTestParticleInterface mPI;
    // Relies on mPI being declared, and so constructed, before this reference is bound.
    CTestParticleDescriptor& mPD = mPI.MakeDescriptor();
    CValidatedFoR mHandle;
};

TEST_F(FrameOfReference, ANewFrameIsInUseKeyedToItsParticle)
{
    struct Case
    {
        bool trackTime, important;
        float updateTime;
        unsigned short flags;
    };
    // Tracking time starts the update time at 0, and leaving it untracked gives −1. important sets
    // flag 1.
    const Case cases[] = {{true, false, 0.0f, 0}, {false, true, -1.0f, 1}};
    int params = 0;
    // The test only compares this pointer value; the particle must receive it from the interface.
    mPI.mpExtraShaderParams = reinterpret_cast<CPSExtraShaderParams*>(&params);
    for (const Case& c : cases)
    {
        CValidatedFoR handle;
        CParticle* p = start(&handle, c.trackTime, c.important);
        ASSERT_NE(p, nullptr);
        CParticleFoR* f = handle.GetFoR();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(CParticleFoR::mFirst, f);
        EXPECT_EQ(p->mpFoR, f);
        EXPECT_EQ(handle.GetKeyParticle(), p);
        EXPECT_EQ(f->mbInUse, 1);
        EXPECT_EQ(f->mLastUpdateTime, c.updateTime);
        EXPECT_EQ(f->muFlags, c.flags);
        EXPECT_EQ(f->muDeathMode, 0);
        EXPECT_EQ(f->mbOrientationSet, 0);
        EXPECT_EQ(f->mpData, nullptr);
        EXPECT_EQ(std::memcmp(&f->mOrientation, &FTMatrix::Identity, sizeof(FTMatrix)), 0);
        for (float channel : f->mChannels)
        {
            ASSERT_EQ(channel, 1.0f);
        }
        EXPECT_EQ(p->mpExtraShaderParams, mPI.mpExtraShaderParams);
    }
    // The existence check is for particles started without a handle only.
    EXPECT_EQ(mPD.miExistChecks, 0);
    // The check runs once, for the particle started without a handle.
    ASSERT_NE(start(nullptr), nullptr);
    EXPECT_EQ(mPD.miExistChecks, 1);
}

TEST_F(FrameOfReference, ARefusedFrameDeletesTheParticleAndLeavesTheHandle)
{
    ASSERT_NE(start(&mHandle), nullptr);
    CParticleFoR* earlier = mHandle.GetFoR();
    const int live = PARTICLE_MANAGER.CountParticles(-1);
    // With no dynamic memory allowed the new frame cannot be made: the particle is deleted again
    // and the handle keeps its earlier frame.
    mPI.mDynamic.mAllowance = 0;
    EXPECT_EQ(start(&mHandle), nullptr);
    EXPECT_EQ(mHandle.GetFoR(), earlier);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), live);
}

TEST_F(FrameOfReference, ARefusedParticleEmptiesTheHandle)
{
    ASSERT_NE(start(&mHandle), nullptr);
    // When mbNoParticles refuses the particle, the handle still holds its frame. Setting miNumLive
    // to 8 refuses a kind-2 descriptor, and that refusal empties the handle.
    mPI.mbNoParticles = true;
    EXPECT_EQ(start(&mHandle), nullptr);
    EXPECT_TRUE(mHandle.Full());

    mPI.mbNoParticles = false;
    CTestParticleDescriptor& emitter = mPI.MakeDescriptor(2);
    PARTICLE_MANAGER.miNumLive = 8;
    EXPECT_EQ(start(&mHandle, false, false, &emitter), nullptr);
    EXPECT_FALSE(mHandle.Full());
}

TEST_F(FrameOfReference, TheFirstPlacementSnapsAndLaterOnesKeepThePrevious)
{
    ASSERT_NE(start(&mHandle, true), nullptr);
    CParticleFoR* f = mHandle.GetFoR();
    mPI.mClock = 4.0f;
    SPSBaseVector first(1.0f, 2.0f, 3.0f, 0.0f);
    // The first placement at a nonzero depth copies the position to mOldPos and mRenderPos and
    // stamps the clock, here 4. Later placements move only mPos and the time.
    mHandle.SetPos(first);
    expectVector(f->mPos, 1.0f, 2.0f, 3.0f);
    expectVector(f->mOldPos, 1.0f, 2.0f, 3.0f);
    expectVector(f->mRenderPos, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(f->mLastUpdateTime, 4.0f);

    mPI.mClock = 5.0f;
    SPSBaseVector second(4.0f, 5.0f, 6.0f, 0.0f);
    mHandle.SetPos(second);
    expectVector(f->mPos, 4.0f, 5.0f, 6.0f);
    expectVector(f->mOldPos, 1.0f, 2.0f, 3.0f);
    expectVector(f->mRenderPos, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(f->mLastUpdateTime, 5.0f);
}

TEST_F(FrameOfReference, AFrameAtZeroDepthSnapsEveryTime)
{
    ASSERT_NE(start(&mHandle), nullptr);
    CParticleFoR* f = mHandle.GetFoR();
    SPSBaseVector first(1.0f, 1.0f, 0.0f, 0.0f);
    SPSBaseVector second(2.0f, 2.0f, 0.0f, 0.0f);
    // With z at 0 each placement snaps all three positions, and the frame does not count as
    // placed.
    mHandle.SetPos(first);
    mHandle.SetPos(second);
    expectVector(f->mOldPos, 2.0f, 2.0f, 0.0f);
    expectVector(f->mRenderPos, 2.0f, 2.0f, 0.0f);
    EXPECT_FALSE(f->IsPlaced());
    // Untracked time stays untracked.
    EXPECT_EQ(f->mLastUpdateTime, -1.0f);
}

TEST_F(FrameOfReference, HandleSettersReachTheFrameAndNothingElse)
{
    ASSERT_NE(start(&mHandle), nullptr);
    CParticleFoR* f = mHandle.GetFoR();
    SPSBaseMatrix turn;
    MatrixNewMakeGeneralAxisRotationFast(turn, FTVector(0.0f, 0.0f, 1.0f, 0.0f), 1.0f);
    mHandle.SetOrientation(turn);
    mHandle.SetUpdateTime(7.0f);
    mHandle.SetFlags(3);
    mHandle.SetChannel(0, 0.25f);
    // Channels 0 to 99 exist: 100 and −1 are ignored, and untouched channels stay at 1.
    mHandle.SetChannel(99, 0.5f);
    mHandle.SetChannel(100, 9.0f);
    mHandle.SetChannel(-1, 9.0f);
    EXPECT_EQ(std::memcmp(&f->mOrientation, &turn, sizeof(FTMatrix)), 0);
    EXPECT_EQ(f->mbOrientationSet, 1);
    EXPECT_EQ(f->mLastUpdateTime, 7.0f);
    EXPECT_EQ(f->muFlags, 3);
    EXPECT_EQ(f->mChannels[0], 0.25f);
    EXPECT_EQ(f->mChannels[99], 0.5f);
    EXPECT_EQ(f->mChannels[98], 1.0f);

    // An empty handle ignores everything.
    CValidatedFoR empty;
    SPSBaseVector v(1.0f, 1.0f, 1.0f, 0.0f);
    empty.SetPos(v);
    empty.SetOrientation(turn);
    empty.SetChannel(1, 2.0f);
    empty.Kill(eFoRDeathImmediate);
    EXPECT_FALSE(empty.Full());
    EXPECT_EQ(empty.GetKeyParticle(), nullptr);
}

TEST_F(FrameOfReference, KillSetsTheDeathModeAndATrailLetsGoAtOnce)
{
    ASSERT_NE(start(&mHandle), nullptr);
    mHandle.Kill(eFoRDeathImmediate);
    EXPECT_EQ(mHandle.GetFoR()->muDeathMode, 2);
    mHandle.Kill(eFoRDeathDelayed);
    EXPECT_EQ(mHandle.GetFoR()->muDeathMode, 1);
    // Any mode other than delayed counts as immediate (2).
    mHandle.Kill(static_cast<EFoRDeathMode>(5));
    EXPECT_EQ(mHandle.GetFoR()->muDeathMode, 2);

    CTestParticleDescriptor& trail = mPI.MakeDescriptor(kTrail);
    CValidatedFoR trailHandle;
    CParticle* p = start(&trailHandle, false, false, &trail);
    ASSERT_NE(p, nullptr);
    CParticleFoR* f = trailHandle.GetFoR();
    // For a trail descriptor, an immediate kill frees the handle at once. The frame keeps mode 2
    // and stays on its particle.
    trailHandle.Kill(eFoRDeathImmediate);
    EXPECT_FALSE(trailHandle.Full());
    EXPECT_EQ(f->muDeathMode, 2);
    EXPECT_EQ(p->mpFoR, f);
}

TEST_F(FrameOfReference, RetirementAgesDeathModesAndFreesUnusedFrames)
{
    CValidatedFoR h1, h2, h3;
    ASSERT_NE(start(&h1), nullptr);
    ASSERT_NE(start(&h2), nullptr);
    ASSERT_NE(start(&h3), nullptr);
    CParticleFoR* dying = h1.GetFoR();
    CParticleFoR* unused = h2.GetFoR();
    h1.Kill(eFoRDeathDelayed);
    // The unused frame carries path data, so freeing it must return two blocks: the frame and its
    // data.
    unused->mpData = mPI.DynamicMalloc(3 * 32);
    unused->miNumPathRecords = 3;
    unused->mbInUse = 0;
    const std::size_t blocks = mPI.mDynamic.Outstanding();

    // ReleaseUnused must come first: it empties h2 before DeleteAllInvalid frees its frame.
    CValidatedFoR::ReleaseUnused();
    CParticleFoR::DeleteAllInvalid();
    EXPECT_FALSE(h2.Full());
    EXPECT_EQ(frameCount(), 2);
    EXPECT_EQ(mPI.mDynamic.Outstanding(), blocks - 2);
    // A delayed death moves one step per DeleteAllInvalid, from 1 to 2 to 3, and then stays at 3.
    EXPECT_EQ(dying->muDeathMode, 2);
    CParticleFoR::DeleteAllInvalid();
    EXPECT_EQ(dying->muDeathMode, 3);
    CParticleFoR::DeleteAllInvalid();
    EXPECT_EQ(dying->muDeathMode, 3);
    EXPECT_EQ(h3.GetFoR()->muDeathMode, 0);
}

TEST_F(FrameOfReference, TransmitConvertsToWorldSpaceOnce)
{
    ASSERT_NE(start(&mHandle), nullptr);
    CParticleFoR* f = mHandle.GetFoR();
    SPSBaseMatrix quarterTurn;
    MatrixNewMakeGeneralAxisRotationFast(quarterTurn, FTVector(0.0f, 1.0f, 0.0f, 0.0f),
                                         std::numbers::pi_v<float> / 2.0f);
    mHandle.SetOrientation(quarterTurn);
    SPSBaseVector at(10.0f, 0.0f, 0.0f, 0.0f);
    mHandle.SetPos(at);

    CParticle* p = PARTICLE_MANAGER.AddParticle(&mPD, 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    p->mPos = FTVector(1.0f, 0.0f, 0.0f, 0.0f);
    p->mVelocity = FTVector(0.0f, 0.0f, 2.0f, 0.0f);
    // The quarter turn maps x to z and z to −x, so the local position (1,0,0) becomes (10,0,1) and
    // the velocity (0,0,2) becomes (−2,0,0). A third argument of 0 detaches the particle from the
    // frame, while 1 (below) keeps it.
    mPD.TransmitFoR(p, f, 0, 0.5f);
    EXPECT_EQ(p->mpFoR, nullptr);
    expectVector(p->mPos, 10.0f, 0.0f, 1.0f);
    expectVector(p->mVelocity, -2.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p->mOrientation.m[0][2], -1.0f, 1e-6f);

    // Half the frame's move is inherited only once the frame is placed (at a
    // depth other than 0): at (10, 0, 0) it was not.
    EXPECT_FALSE(f->IsPlaced());
    SPSBaseVector placed(10.0f, 0.0f, 1.0f, 0.0f);
    SPSBaseVector moved(10.0f, 4.0f, 3.0f, 0.0f);
    mHandle.SetPos(placed);
    mHandle.SetPos(moved);
    p->mPos = ZERO_FTVector;
    p->mVelocity = ZERO_FTVector;
    f->mbOrientationSet = 0;
    // The frame moved by (0,4,2) between its last two placements; half of it gives the velocity
    // (0,2,1). With the orientation flag cleared the frame's turn is not applied, so the zero
    // position lands on the frame at (10,4,3).
    mPD.TransmitFoR(p, f, 0, 0.5f);
    expectVector(p->mPos, 10.0f, 4.0f, 3.0f);
    expectVector(p->mVelocity, 0.0f, 2.0f, 1.0f);

    CValidatedFoR unplaced;
    ASSERT_NE(start(&unplaced), nullptr);
    unplaced.GetFoR()->mPos = FTVector(5.0f, 5.0f, 5.0f, 0.0f);
    p->mVelocity = ZERO_FTVector;
    // This frame's mPos was written directly and never placed, so it passes on no velocity.
    mPD.TransmitFoR(p, unplaced.GetFoR(), 0, 0.5f);
    expectVector(p->mVelocity, 0.0f, 0.0f, 0.0f);

    mPD.TransmitFoR(p, f, 1, 0.5f);
    EXPECT_EQ(p->mpFoR, f);
}

TEST_F(FrameOfReference, CombinePlacesTheHandlesFrameAtTheParticleInWorldSpace)
{
    CParticle* p = PARTICLE_MANAGER.AddParticle(&mPD, 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    p->mPos = FTVector(1.0f, 2.0f, 3.0f, 9.0f);
    MatrixNewMakeGeneralAxisRotationFast(p->mOrientation, FTVector(1.0f, 0.0f, 0.0f, 0.0f), 0.5f);

    // Without a frame the particle's own placement is copied.
    ASSERT_NE(start(&mHandle), nullptr);
    mPD.CombineFoR(p, nullptr, &mHandle);
    CParticleFoR* target = mHandle.GetFoR();
    expectVector(target->mPos, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(target->mPos.w, 9.0f);
    EXPECT_EQ(std::memcmp(&target->mOrientation, &p->mOrientation, sizeof(FTMatrix)), 0);

    CValidatedFoR source;
    ASSERT_NE(start(&source), nullptr);
    CParticleFoR* f = source.GetFoR();
    MatrixNewMakeGeneralAxisRotationFast(f->mOrientation, FTVector(0.0f, 1.0f, 0.0f, 0.0f),
                                         std::numbers::pi_v<float> / 2.0f);
    f->mPos = FTVector(10.0f, 0.0f, 0.0f, 0.0f);
    f->mDirection = FTVector(0.0f, 1.0f, 0.0f, 4.0f);
    f->mChannels[7] = 0.75f;
    // The quarter turn about y maps (1,2,3) to (−3,2,1), and adding the frame at (10,0,0) gives
    // (7,2,1). The orientation becomes the frame's times the particle's. Channels and mDirection.w
    // are copied from the source frame.
    mPD.CombineFoR(p, f, &mHandle);
    expectVector(target->mPos, 7.0f, 2.0f, 1.0f);
    EXPECT_EQ(target->mPos.w, 0.0f);
    FTMatrix expected;
    MatrixMultiply(expected, f->mOrientation, p->mOrientation);
    EXPECT_EQ(std::memcmp(&target->mOrientation, &expected, sizeof(FTMatrix)), 0);
    EXPECT_EQ(target->mChannels[7], 0.75f);
    EXPECT_EQ(target->mDirection.w, 4.0f);
}

TEST_F(FrameOfReference, ClearingAllParticlesFreesFramesAndEmptiesHandles)
{
    CValidatedFoR other;
    ASSERT_NE(start(&mHandle), nullptr);
    ASSERT_NE(start(&other), nullptr);
    // Clearing frees every frame and its memory and empties every handle.
    PARTICLE_MANAGER.ClearAllParticles();
    EXPECT_EQ(CParticleFoR::mFirst, nullptr);
    EXPECT_FALSE(mHandle.Full());
    EXPECT_FALSE(other.Full());
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 0u);

    // The handles stay registered: when a later effect's frame goes unused,
    // its handle is still emptied before the frame is freed.
    EXPECT_TRUE(registered(&mHandle));
    ASSERT_NE(start(&mHandle), nullptr);
    // Marking the new frame unused checks that ReleaseUnused still reaches this handle through the
    // registry.
    mHandle.GetFoR()->mbInUse = 0;
    CValidatedFoR::ReleaseUnused();
    CParticleFoR::DeleteAllInvalid();
    EXPECT_FALSE(mHandle.Full());
}

TEST(ValidatedFoR, HandlesAreRegisteredForTheirWholeLife)
{
    CTestParticleInterface pi;
    // A handle made with new comes from the dynamic heap, which counts one block for it.
    auto* heapHandle = new CValidatedFoR;
    ASSERT_NE(heapHandle, nullptr);
    EXPECT_EQ(pi.mDynamic.Outstanding(), 1u);
    {
        CValidatedFoR local;
        // A new handle goes to the head of the list, and its destructor unlinks it again.
        EXPECT_EQ(CValidatedFoR::mFirst, &local);
        EXPECT_TRUE(registered(heapHandle));
    }
    EXPECT_EQ(CValidatedFoR::mFirst, heapHandle);
    delete heapHandle;
    EXPECT_FALSE(registered(heapHandle));
    EXPECT_EQ(pi.mDynamic.Outstanding(), 0u);
}

} // namespace
