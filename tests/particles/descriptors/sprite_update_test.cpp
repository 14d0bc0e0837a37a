/*
 * Checks the simple sprite descriptor's per-particle work, mostly through the EffectTest fixture's
 * Sprite and Add helpers and the manager. It covers radius growth, stagger slots, wrapping,
 * animation frames, atlas UVs, culling at creation, gravity, impulses, damping, forces and ground
 * alignment. Most checks run both update paths through step(), which ages the particle first, so
 * per-particle and batch runs must agree. Several tests change shared fixture state, such as the
 * camera orientation, the ground normal or the manager's tick flag.
 */
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

namespace
{

using SpriteUpdate = EffectTest;

// Ages the particle one step as the manager does, then runs one path.
void step(CPDSimpleSprite& sprite, CParticle* p, bool batch)
{
    // Life counts down before the update, so after fifty calls a particle with Life 100 is halfway
    // through its life, which the radius test depends on.
    p->mLife -= 1.0f;
    if (batch)
    {
        // Sets the pass-start marker to the current last particle before the batch run, so the
        // particle just added is part of the batch.
        sprite.mpLastAtPassStart = sprite.mpLastParticle;
        sprite.BatchProcessParticles();
    }
    else
    {
        sprite.ProcessParticle(p);
    }
}

// Each path gets a fresh sprite and particle. The scale moves linearly from RadiusX 2 towards 2 *
// 0.5: halfway through a Life of 100 it is 2 - 0.5 = 1.5, and at the end it is 1.0.
TEST_F(SpriteUpdate, TheRadiusMovesLinearlyToItsFinalFactorOnBothPaths)
{
    for (const bool batch : {false, true})
    {
        CPDSimpleSprite* sprite = Sprite({"Life 100", "RadiusX 2 NONE", "Final_RadiusX 0.5"});
        ASSERT_NE(sprite, nullptr);
        CParticle* p = Add(sprite);
        EXPECT_EQ(p->mScale, 2.0f);
        for (int i = 0; i < 50; ++i)
        {
            step(*sprite, p, batch);
        }
        EXPECT_FLOAT_EQ(p->mScale, 1.5f) << batch;
        for (int i = 0; i < 50; ++i)
        {
            step(*sprite, p, batch);
        }
        EXPECT_FLOAT_EQ(p->mScale, 1.0f) << batch;

        // A Life of 0 must not move the radius: the new particle stays at its start value of 2
        // after two steps.
        sprite->Life = 0;
        CParticle* still = Add(sprite);
        step(*sprite, still, batch);
        step(*sprite, still, batch);
        EXPECT_EQ(still->mScale, 2.0f) << batch;
    }
}

// Each count is 64 plus a slot that moves on by 7 modulo 16, giving 0, 7, 14, 5, 12, 3, 10 and 1.
// Neighbouring sprites therefore never share a slot.
TEST_F(SpriteUpdate, NewSpritesTakeStaggerSlotsSevenApart)
{
    CPDSimpleSprite* sprite = Sprite({});
    std::vector<int> words;
    for (int i = 0; i < 8; ++i)
    {
        words.push_back(Add(sprite)->miCount);
    }
    EXPECT_EQ(words, (std::vector<int>{64, 71, 78, 69, 76, 67, 74, 65}));
}

// A box of 10 spans -10 to 10 along x with a period of 20. For example, 10.5 becomes -9.5 and -31
// becomes 9 after adding 40, while both faces and inner points stay where they are.
TEST_F(SpriteUpdate, TheWrappingBoxBringsCoordinatesBackAndKeepsTheFaces)
{
    CPDSimpleSprite* sprite = Sprite({"Wrapping_Box 10"});
    const float cases[][2] = {{10.5f, -9.5f}, {-31.0f, 9.0f}, {10.0f, 10.0f}, {-10.0f, -10.0f}, {3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        CParticle* p = Add(sprite, FTVector(c[0], 0.0f, 0.0f, 1.0f));
        sprite->ProcessParticle(p);
        EXPECT_FLOAT_EQ(p->mPos.x, c[1]) << c[0];
    }
}

// The emitter sits at x = 100, but 10.5 still wraps to -9.5. Without a frame of reference, the box
// stays on the origin and does not follow the parent.
TEST_F(SpriteUpdate, AnEmitterParentWithoutAFrameCentresTheBoxOnTheOrigin)
{
    ASSERT_TRUE(Load("wrap.par", {{1, "S", {"Wrapping_Box 10"}}, {2, "E", {"Particle_Descriptor S"}}}));
    auto* sprite = Get<CPDSimpleSprite>("wrap", "S");
    CParticle* emitter = Add(Get<CPDEmitter>("wrap", "E"), FTVector(100.0f, 0.0f, 0.0f, 1.0f));
    CParticle* p = PARTICLE_MANAGER.AddParticle(sprite, 0, emitter, nullptr);
    ASSERT_EQ(p->mpParent, emitter);
    p->mPos = FTVector(10.5f, 0.0f, 0.0f, 1.0f);
    sprite->DoParticleWrap(p);
    EXPECT_FLOAT_EQ(p->mPos.x, -9.5f);

    // With a frame the box follows it.
    CValidatedFoR handle;
    SPSBaseVector at(100.0f, 0.0f, 5.0f, 0.0f);
    CParticle* framed =
        PARTICLE_MANAGER.AddParticle(Get<CPDEmitter>("wrap", "E"), &handle, at, 0, 0, nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(framed->mpFoR, nullptr);
    handle.SetPos(at);
    CParticle* q = PARTICLE_MANAGER.AddParticle(sprite, 0, framed, nullptr);
    q->mPos = FTVector(105.0f, 0.0f, 0.0f, 1.0f);
    sprite->DoParticleWrap(q);
    // With the frame at x = 100 the box spans 90 to 110, so 105 is inside and keeps its place.
    EXPECT_FLOAT_EQ(q->mPos.x, 105.0f);
}

TEST_F(SpriteUpdate, ARandomStartFrameLiesInTheAnimationAndTheFrameWrapsAtItsEnd)
{
    CPDSimpleSprite* sprite =
        Sprite({"Anim_Type 2", "Texture_Number 4", "End_Frame 7", "Random_Start_Frame 1", "Anim_Speed 1"});
    bool sawLate = false;
    for (int i = 0; i < 40; ++i)
    {
        CParticle* p = Add(sprite);
        EXPECT_GE(p->mAccumulator, 0.0f);
        // Every random start frame falls in [0, 4). Among forty draws at least one must reach 3 or
        // more, so the draw covers the late frames too.
        EXPECT_LT(p->mAccumulator, 4.0f);
        sawLate = sawLate || p->mAccumulator >= 3.0f;
    }
    EXPECT_TRUE(sawLate);
    CParticle* p = Add(sprite);
    for (const bool batch : {false, true})
    {
        // Starting at 1 with speed 1, one step gives 2. The next step wraps to 0 instead of
        // reaching 3, on both paths.
        p->mAccumulator = 1.0f;
        step(*sprite, p, batch);
        EXPECT_EQ(p->mAccumulator, 2.0f);
        step(*sprite, p, batch);
        EXPECT_EQ(p->mAccumulator, 0.0f);
    }
}

// With these two types neither path changes the accumulator, even after a step of each kind.
TEST_F(SpriteUpdate, AnimationTypesZeroAndThreeLeaveTheFrame)
{
    for (const char* type : {"Anim_Type 0", "Anim_Type 3"})
    {
        CPDSimpleSprite* sprite = Sprite({type, "End_Frame 7"});
        CParticle* p = Add(sprite);
        p->mAccumulator = 1.25f;
        step(*sprite, p, false);
        step(*sprite, p, true);
        EXPECT_EQ(p->mAccumulator, 1.25f) << type;
    }
}

TEST_F(SpriteUpdate, TheAtlasCellGivesTheTextureRectangle)
{
    CPDSimpleSprite* cell = Sprite({"Texture_Size 2", "Texture_Number 6", "Texture spark.tga"});
    EXPECT_EQ(Add(cell)->mRenderDetails.mSpin.x, 0.5f);
    // Cell 6 in a four-wide grid of quarter-size cells lies at column 2 and row 1, giving u 0.5 to
    // 0.75 and v 0.25 to 0.5.
    const FTVector& uv = cell->mUVs;
    EXPECT_EQ(uv.x, 0.5f);
    EXPECT_EQ(uv.y, 0.25f);
    EXPECT_EQ(uv.z, 0.75f);
    EXPECT_EQ(uv.w, 0.5f);
    for (int layout = 0; layout <= 5; ++layout)
    {
        // A cell of -1 gives the whole texture, from 0 to 1, for each layout from 0 to 5.
        cell->EvaluateUVs(-1, layout);
        EXPECT_EQ(cell->mUVs.x, 0.0f);
        EXPECT_EQ(cell->mUVs.z, 1.0f);
        EXPECT_EQ(cell->mUVs.w, 1.0f);
    }
    // The formula and the table agree, also past the table.
    FTVector fromTable;
    // Cell 17 in a sixteen-wide grid lies at column 1 and row 1, so each edge is a multiple of
    // 1/16.
    AnimatedCellUVs(17, 0, fromTable);
    EXPECT_EQ(fromTable.x, 0.0625f);
    EXPECT_EQ(fromTable.y, 0.0625f);
    EXPECT_EQ(fromTable.z, 0.125f);
    EXPECT_EQ(fromTable.w, 0.125f);
    FTVector past;
    // Cell 70 in a four-wide grid lies at column 2 and row 17, so v starts at 4.25, outside the
    // texture. Cell 5 with layout 9 lies five sixteenths across, in row 0.
    AnimatedCellUVs(70, 2, past);
    EXPECT_EQ(past.x, 0.5f);
    EXPECT_EQ(past.y, 4.25f);
    AnimatedCellUVs(5, 9, past);
    EXPECT_EQ(past.x, 0.3125f);
    EXPECT_EQ(past.y, 0.0f);
}

TEST_F(SpriteUpdate, NewSpritesTooSmallForTheirDistanceDieAtCreation)
{
    struct Case
    {
        const char* radius;
        bool dies;
    };
    // Camera at the origin, particle 10 away: a * b = 10.24 < 50 for 0.01.
    const Case cases[] = {{"Radius 0.01 NONE", true}, {"Radius 0.1 NONE", false}};
    for (const Case& c : cases)
    {
        CPDSimpleSprite* sprite = Sprite({c.radius, "Life 50"});
        CParticle* p = Add(sprite);
        // The check either leaves Life alone or sets it to exactly zero. The test reads a zero
        // Life as death.
        sprite->CheckNeedsToExistAtAll(p);
        EXPECT_EQ(p->mLife == 0.0f, c.dies) << c.radius;
    }
    // A 2D sprite with the same tiny radius is not culled.
    CPDSimpleSprite* flat = Sprite({"Radius 0.01 NONE", "Life 50", "2D 1"});
    CParticle* p = Add(flat);
    flat->CheckNeedsToExistAtAll(p);
    EXPECT_EQ(p->mLife, 50.0f);
}

TEST_F(SpriteUpdate, GravityGivesTheVerticalAccelerationWithoutChangingTheParticle)
{
    CPDSimpleSprite* sprite = Sprite({"GravityScalar 4"});
    CParticle* p = Add(sprite);
    p->mVelocity.y = 3.0f;
    // GravityScalar 4 gives an acceleration of -1. Asking for it leaves the velocity at 3, and
    // only ProcessParticle applies it, giving 3 - 1 = 2.
    EXPECT_EQ(sprite->GetVerticalAcceleration(p), -1.0f);
    EXPECT_EQ(p->mVelocity.y, 3.0f);
    sprite->ProcessParticle(p);
    EXPECT_EQ(p->mVelocity.y, 2.0f);
}

TEST_F(SpriteUpdate, TheBatchPathAddsImpulsesAlongTheCameraRightAndDampsOnTicks)
{
    CPDSimpleSprite* sprite = Sprite({"X_Impulse 2 NONE", "Y_Impulse 0.5 NONE", "Velocity_Damp 0.5"});
    // The camera turned so that its right runs along z.
    mPI.mInverseCameraOrientation = SPSBaseMatrix(FTMatrix{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0});
    CParticle* p = Add(sprite);
    step(*sprite, p, true);
    EXPECT_FLOAT_EQ(p->mVelocity.x, 0.0f);
    // The impulses 2 and 0.5 are halved by Velocity_Damp 0.5 on a tick, giving 1 along z and 0.25
    // along y.
    EXPECT_FLOAT_EQ(p->mVelocity.z, 1.0f);
    EXPECT_FLOAT_EQ(p->mVelocity.y, 0.25f);
    // The single path has no impulses.
    CParticle* q = Add(sprite);
    sprite->ProcessParticle(q);
    EXPECT_EQ(q->mVelocity.z, 0.0f);
    // Off a tick nothing is damped.
    PARTICLE_MANAGER.mbTick = 0;
    step(*sprite, p, true);
    EXPECT_FLOAT_EQ(p->mVelocity.z, 3.0f);
}

TEST_F(SpriteUpdate, DynamicForcePushesOnlyParticlesInsideTheRadius)
{
    CPDSimpleSprite* sprite = Sprite({});
    CParticle* at = Add(sprite, FTVector(2.0f, 0.0f, 0.0f, 1.0f));
    CParticle* inside = Add(sprite, FTVector(1.0f, 0.0f, 0.0f, 1.0f));
    // The force is centred on the origin with strength -0.5 and radius 2. The particle exactly on
    // the radius is left alone, while the one at distance 1 gains -0.5 along x.
    sprite->DynamicParticleForce(SPSBaseVector(0.0f, 0.0f, 0.0f, 0.0f), -0.5f, 2.0f);
    EXPECT_EQ(at->mVelocity.x, 0.0f);
    EXPECT_EQ(inside->mVelocity.x, -0.5f);
}

TEST_F(SpriteUpdate, GroundAlignedSpritesTurnToTheGroundNormal)
{
    CPDSimpleSprite* sprite = Sprite({"Axis_Aligned 7"});
    // A slope: the normal leans towards +x.
    mPI.mGroundNormal = SPSBaseVector(1.0f, 1.0f, 0.0f, 0.0f);
    CParticle* p =
        PARTICLE_MANAGER.AddParticle(sprite, FTVector(1.0f, 2.0f, 3.0f, 1.0f), 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // The quad's own normal, column 1 of the new orientation, is the ground's.
    EXPECT_NEAR(p->mOrientation.m[0][1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(p->mOrientation.m[1][1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(p->mOrientation.m[2][1], 0.0f, 1e-5f);
    EXPECT_EQ(p->mRenderDetails.mSpriteAxes[0].y, 2.0f);

    // Other modes are left alone.
    CPDSimpleSprite* facing = Sprite({});
    CParticle* q =
        PARTICLE_MANAGER.AddParticle(facing, FTVector(1.0f, 2.0f, 3.0f, 1.0f), 0, nullptr, nullptr);
    // A sprite without Axis_Aligned keeps a zero in that slot, so the ground normal is not applied
    // to it.
    EXPECT_EQ(q->mOrientation.m[0][1], 0.0f);
}

} // namespace
