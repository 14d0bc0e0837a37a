/*
 * Covers the frame-of-reference node: when its particle dies, how a camera-aligned frame follows
 * the camera, and how its death particle is placed and retried. It also covers
 * CParticleFoR::SetPos on its own, and how render modes pass up from the children. Frame loads "F"
 * beside the sprites "Inner" and "After". InFrame starts a particle inside the test's own handle
 * mOuter, so the outer frame can be read back afterwards.
 */
#include "particles/descriptors/geometry/frame_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{

class FrameDescriptor : public EffectTest
{
protected:
    // A frame node "F" with the given body, beside sprites "Inner" (life 2)
    // and "After".
    CPDFoR* Frame(const std::vector<std::string>& body)
    {
        const std::string file = "frame" + std::to_string(miFiles++) + ".par";
        // "Inner" lives only 2 steps, so its frame is retired within a few steps. "After" lives
        // 50, so it is still there to be found.
        if (!Load(file, {{1, "Inner", {"Life 2"}}, {1, "After", {"Life 50"}}, {12, "F", body}}))
        {
            ADD_FAILURE() << "frame file did not load";
            return nullptr;
        }
        mSpace = file.substr(0, file.size() - 4);
        return Get<CPDFoR>(mSpace.c_str(), "F");
    }

    // A particle of pd placed in a frame of its own, as the game starts an
    // effect; the handle is the test's.
    CParticle* InFrame(CParticleDescriptor* pd)
    {
        // Using the overload that takes a frame handle puts the particle in a frame held by
        // mOuter. This handle is what the later checks read.
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, &mOuter, FTVector(0.0f, 0.0f, 0.0f, 1.0f), 1, 0,
                                                    nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        return p;
    }

    CValidatedFoR mOuter;
    std::string mSpace;
};

TEST_F(FrameDescriptor, WithNeitherInitialNorDeathItDiesAsSoonAsItsFrameIsGone)
{
    CPDFoR* frame = Frame({});
    CParticle* p = Add(frame);
    ASSERT_NE(p, nullptr);
    // The test expects a frame particle's life to start at -2.
    EXPECT_EQ(p->mLife, -2.0f);
    // No Initial particle ever holds the new frame, so the handle is empty on
    // the first step already.
    EXPECT_TRUE(frame->ProcessParticle(p));
    // The frame particle is the only particle counted.
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1), 1);
}

TEST_F(FrameDescriptor, ACameraAlignedFrameFollowsTheCameraEveryStep)
{
    CPDFoR* frame =
        Frame({"Initial Inner", "Which_Relative_Cam: 2", "Offset_X: 0", "Offset_Y: 0", "Offset_Z: 10"});
    CParticle* p = InFrame(frame);
    ASSERT_NE(p, nullptr);
    CParticleFoR* outer = mOuter.GetFoR();
    const FTMatrix turned{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& [camera, orientation] : {std::pair{FTVector(1.0f, 2.0f, 3.0f, 1.0f), FTMatrix::Identity},
                                              std::pair{FTVector(-5.0f, 0.0f, 7.0f, 1.0f), turned}})
    {
        mPI.mCurrentCameraPos = camera;
        mPI.mCameraOrientation = orientation;
        EXPECT_FALSE(frame->ProcessParticle(p));
        EXPECT_EQ(outer->mPos.x, camera.x);
        EXPECT_EQ(outer->mPos.y, camera.y);
        EXPECT_EQ(outer->mPos.z, camera.z);
        // The whole matrix is compared bytewise, including the fourth column, which element checks
        // would not reach.
        EXPECT_EQ(std::memcmp(&outer->mOrientation, &orientation, sizeof orientation), 0);
        EXPECT_EQ(outer->mbOrientationSet, 1);
        EXPECT_EQ(outer->mDirection.x, 0.0f);
        EXPECT_EQ(outer->mDirection.y, 0.0f);
        EXPECT_EQ(outer->mDirection.z, 10.0f);
    }
}

TEST_F(FrameDescriptor, AFramesOwnSetPosLeavesTheOldPositionAndAnUntrackedTime)
{
    struct Case
    {
        float mUpdateTime;
        float mExpectedTime;
    };
    mPI.mClock = 4.5f;
    // A last-update time of -1 is left as it is. Any other value is replaced by the manager's
    // clock of 4.5.
    for (const Case& c : {Case{-1.0f, -1.0f}, Case{0.0f, 4.5f}})
    {
        auto* f = new CParticleFoR;
        ASSERT_NE(f, nullptr);
        f->mOldPos = FTVector(1.0f, 1.0f, 1.0f, 1.0f);
        f->mRenderPos = FTVector(2.0f, 2.0f, 2.0f, 1.0f);
        f->mLastUpdateTime = c.mUpdateTime;
        FTVector to(7.0f, 8.0f, 9.0f, 1.0f);
        f->SetPos(to);
        EXPECT_EQ(f->mPos.z, 9.0f);
        EXPECT_EQ(f->mLastUpdateTime, c.mExpectedTime);
        // SetPos writes only the current position. The old and render positions keep the 1s and 2s
        // set above.
        EXPECT_EQ(f->mOldPos.x, 1.0f);
        EXPECT_EQ(f->mRenderPos.x, 2.0f);
        delete f;
    }
}

TEST_F(FrameDescriptor, TheDeathParticleLivesInTheParentFrameOnceTheInnerFrameIsGone)
{
    CPDFoR* frame = Frame({"Initial Inner", "Death After"});
    CParticle* p = InFrame(frame);
    ASSERT_NE(p, nullptr);
    CParticleFoR* outer = mOuter.GetFoR();
    // The first step makes the Inner particle, which puts a new inner frame in the particle's
    // data. That frame must differ from the outer one.
    mPI.Process(1.0f, 0.016f);
    auto* inner = static_cast<CValidatedFoR*>(p->mpData);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->Full());
    EXPECT_NE(inner->GetFoR(), outer);
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(1), 1);

    // The Inner sprite dies, its frame is retired and the handle emptied; the
    // frame particle notices on its next step.
    CParticle* after = nullptr;
    // Six steps are more than Inner's life of 2 plus the step on which the frame particle notices
    // that the frame is gone.
    for (int step = 0; step < 6 && after == nullptr; ++step)
    {
        mPI.Process(1.0f, 0.016f);
        for (CParticle* q = PARTICLE_MANAGER.mpFirst; q != nullptr; q = q->mpManagerNext)
        {
            if (q->mpDescriptor == Get<CParticleDescriptor>(mSpace.c_str(), "After"))
            {
                after = q;
            }
        }
    }
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->mpFoR, outer);
    // By then the frame particle is either gone from the manager or marked dead.
    EXPECT_FALSE(PARTICLE_MANAGER.IsLive(p) && !p->mbDead);
}

TEST_F(FrameDescriptor, AFullPoolMakesItRetryTheDeathParticleEveryStep)
{
    CPDFoR* frame = Frame({"Death After"});
    CParticle* p = Add(frame);
    ASSERT_NE(p, nullptr);
    // No throttle: only the pool's room decides.
    PARTICLE_MANAGER.mInit.miSpriteHardLimit = 1000;
    PARTICLE_MANAGER.mInit.miSpriteSoftLimit = 1000;
    CTestParticleDescriptor& filler = mPI.MakeDescriptor();
    std::vector<CParticle*> fillers;
    // Fills every remaining record with a test descriptor until AddParticle returns null.
    while (CParticle* q = PARTICLE_MANAGER.AddParticle(&filler, 0, nullptr, nullptr))
    {
        fillers.push_back(q);
    }
    // With no room for "After" the frame stays alive, returning false, and tries again on the next
    // step.
    EXPECT_FALSE(frame->ProcessParticle(p));
    EXPECT_FALSE(frame->ProcessParticle(p));
    PARTICLE_MANAGER.DeleteParticle(fillers.back());
    EXPECT_TRUE(frame->ProcessParticle(p));
    // The new death particle sits at the head of the manager's list.
    EXPECT_EQ(PARTICLE_MANAGER.mpFirst->mpDescriptor, Get<CParticleDescriptor>(mSpace.c_str(), "After"));
}

TEST_F(FrameDescriptor, ItsRenderModesAreThoseOfItsChildrenAlone)
{
    CPDFoR* frame = Frame({"Initial Inner"});
    // The frame's own mode of 8 is replaced, not combined, by the only leaf's mode of 2.
    frame->muRenderModes = 8;
    Get<CParticleDescriptor>(mSpace.c_str(), "Inner")->muRenderModes = 2;
    EXPECT_EQ(frame->PropagateRenderModesFromLeaves(), 2u);
    EXPECT_EQ(frame->muRenderModes, 2u);
}

} // namespace
