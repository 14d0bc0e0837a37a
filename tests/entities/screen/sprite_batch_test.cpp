// Sprite batches read from their "sprites" table and drawn in one batch, and
// the particle swarm that pushes its particles out of a cursor's circle.

#include "entities/screen/sprite_batch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/screen/particle_swarm.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace screentest;
using Entity::cFortuneTellerParticleSwarm;
using Entity::cSpriteBatch;
using entitytest::run;

// Fixture adding a Lua sprite-table builder, the 8 × 8 "spark" texture the batches draw, and a 64
// KiB counted heap.
class SpriteBatchTest : public cScreenTest
{
protected:
    // A Lua table of n sprites, sprite k at (k, 2k) of size 10 + k.
    static std::string sprites(int n, const char* extra = "")
    {
        // Sprite k is placed at (k, 2k) with size 10 + k, rotation 0.1k and colour (1, 0.5, 0.25,
        // 1); `extra` is appended to every entry. For k = 4 this gives (4, 8) and size 14.
        return "(function() local t = {} for k = 0, " + std::to_string(n - 1) +
               " do t[k + 1] = { position = { x = k, y = 2 * k }, size = 10 + k, rotation = 0.1 * k, "
               "colour = { r = 1, g = 0.5, b = 0.25, a = 1 } " +
               extra + "} end return t end)()";
    }

    cTestTexture mTexture{"spark", 8, 8};
    cCountedHeap mHeap{"Batch", 1 << 16};
};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(SpriteBatchTest);

TEST_F(SpriteBatchTest, AShorterTableKeepsTheSpritesPastItButDrawsOnlyItsOwn)
{
    cSpriteBatch* batch = make<cSpriteBatch>("b", "{ texture = 'spark', sprites = " + sprites(5) + " }");
    batch->loadAssets(mHeap.get());
    // Update reads the sprites table into the batch.
    batch->update(0.0f, 0.0f);
    ASSERT_EQ(batch->getSpriteCount(), 5);
    EXPECT_EQ(batch->getZDepth(), 0.0f);

    // Three entries, each setting only one field, replace the five-entry table.
    run(mScript, "g_level.b.sprites = { { position = { x = 50, y = 60 } }, { size = 3 }, "
                 "{ colour = { r = 0, g = 0, b = 0 } } }");
    batch->update(0.0f, 0.0f);
    EXPECT_EQ(batch->getSpriteCount(), 3);
    EXPECT_EQ(batch->getSprite(0).mX, 50.0f);
    // The new entry gives no size, so sprite 0 keeps its size of 10 (10 + 0).
    EXPECT_EQ(batch->getSprite(0).mSize, 10.0f) << "size kept";
    EXPECT_EQ(batch->getSprite(1).mSize, 3.0f);
    EXPECT_EQ(batch->getSprite(2).mRed, 1.0f) << "a colour without alpha is ignored";
    // Sprites 3 and 4 are past the new table, so they keep their values (x 3, size 14) but are no
    // longer counted.
    EXPECT_EQ(batch->getSprite(3).mX, 3.0f);
    EXPECT_EQ(batch->getSprite(4).mSize, 14.0f);

    // Render draws only the three counted sprites.
    const auto records = drawRecords([&] { batch->render(); });
    const auto drawn = only(records, eHcDrawCall::drawRotatedSprite);
    ASSERT_EQ(drawn.size(), 3u);
    const sHcDrawRecord& first = drawn[0];
    EXPECT_EQ(first.mObject, &mTexture.get());
    EXPECT_EQ(first.mPivot.mX, 50.0f);
    EXPECT_EQ(first.mPivot.mY, 60.0f);
    // The rectangle is centred on the pivot: top-left at -size / 2 = -5 for size 10, with the
    // pivot at the position (50, 60).
    EXPECT_EQ(first.mRect.mTopLeft.mX, -5.0f);
    EXPECT_EQ(first.mRect.mSize.mY, 10.0f);
    EXPECT_EQ(first.mUV1.mU, 1.0f);
    EXPECT_EQ(first.mColour.mG, 0.5f);
    EXPECT_EQ(first.mDepth, 0.0f);
    // Sprite 2's new entry set only its colour, so its angle is still 0.1 × 2 from the first
    // table.
    EXPECT_FLOAT_EQ(drawn[2].mAngle, 0.2f);

    // Depth writes go off for the batch and back on after it.
    const auto states = only(records, eHcDrawCall::setRenderState);
    // Exactly two render-state changes: depth writes off (0) before the batch and on (1) after it.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].mStateValue, 0u);
    EXPECT_EQ(states[1].mStateValue, 1u);
    EXPECT_TRUE(draw().mWii.mDepthWrite);
}

TEST_F(SpriteBatchTest, TheDepthComesFromZDepthAndATableLongerThanTheBatchStopsAtItsEnd)
{
    // 600 sprites exceed the batch capacity, so only the first kMaxSprites, 500 here, are read and
    // drawn at zDepth 0.5.
    cSpriteBatch* batch = make<cSpriteBatch>("b", "{ texture = 'spark', zDepth = 0.5, sprites = " + sprites(600) + " }");
    batch->update(0.0f, 0.0f);
    EXPECT_EQ(batch->getSpriteCount(), cSpriteBatch::kMaxSprites);
    EXPECT_EQ(batch->getSprite(499).mX, 499.0f);
    const auto drawn = only(drawRecords([&] { batch->render(); }), eHcDrawCall::drawRotatedSprite);
    ASSERT_EQ(drawn.size(), 500u);
    EXPECT_EQ(drawn[0].mDepth, 0.5f);

    // A non-table "sprites" value leaves the count and the sprites as they were.
    run(mScript, "g_level.b.sprites = 7");
    batch->update(0.0f, 0.0f);
    EXPECT_EQ(batch->getSpriteCount(), 500) << "a \"sprites\" that is no table changes nothing";
}

class ParticleSwarmTest : public cScreenTest
{
protected:
    // One particle of size 4 at joint (theta, distance) around (100, 100),
    // play radius `play`, after one update with the repulsor given.
    cFortuneTellerParticleSwarm* swarm(const std::string& name, float theta, float distance, float repulsorX,
                                       float repulsorY, float repulsorRadius, float play = 200.0f)
    {
        // The sprite's alpha of 0.5 is overwritten by the swarm, so the results below show only
        // the alpha the swarm computes.
        cFortuneTellerParticleSwarm* entity = make<cFortuneTellerParticleSwarm>(
            name.c_str(), "{ texture = 'spark', sprites = { { size = 4, colour = { r = 1, g = 1, b = 1, a = 0.5 } } }, "
                          "playArea = { centre = { x = 100, y = 100 }, radius = " +
                              std::to_string(play) + " }, cursorRepulsor = { centre = { x = " +
                              std::to_string(repulsorX) + ", y = " + std::to_string(repulsorY) +
                              " }, radius = " + std::to_string(repulsorRadius) +
                              " }, particleJoints = { { theta = " + std::to_string(theta) +
                              ", distance = " + std::to_string(distance) + " } } }");
        // One update places the particle at its joint and applies the repulsor.
        entity->update(0.0f, 0.0f);
        return entity;
    }
};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(ParticleSwarmTest);

TEST_F(ParticleSwarmTest, TheRepulsorPushesParticlesOntoItsRimAndTheyFadeWithTheirPush)
{
    const struct
    {
        const char* why;
        float theta, distance, repulsorX, repulsorY, repulsorRadius, play;
        float x, y, alpha;
    } cases[] = {
        {"outside the repulsor", 0, 30, 0, 0, 20, 200, 130, 100, 1},
        {"exactly on the rim", 0, 30, 100, 100, 30, 200, 130, 100, 1},
        {"pushed by half the radius", 0, 30, 110, 100, 40, 200, 150, 100, 0},
        {"pushed by a quarter of the radius", 0, 30, 100, 100, 40, 200, 140, 100, 0.75f},
        {"a repulsor of radius 0", 0, 30, 130, 100, 0, 200, 130, 100, 1},
        {"theta pi/2 rests below the centre", float(M_PI / 2), 10, 0, 0, 5, 200, 100, 110, 1},
        {"pushed past the play area", 0, 30, 100, 100, 50, 45, 141, 100, 1 - 121.0f / 625.0f},
        {"resting on the repulsor's centre", 0, 30, 130, 100, 20, 200, 150, 100, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        cFortuneTellerParticleSwarm* entity = swarm("s" + std::to_string(n++), c.theta, c.distance, c.repulsorX,
                                                    c.repulsorY, c.repulsorRadius, c.play);
        ASSERT_EQ(entity->getJointCount(), 1);
        const cSpriteBatch::sSpriteEntity& particle = entity->getSprite(0);
        EXPECT_NEAR(particle.mX, c.x, 1e-4f);
        EXPECT_NEAR(particle.mY, c.y, 1e-4f);
        EXPECT_NEAR(particle.mAlpha, c.alpha, 1e-5f);
        // Covers the zero-radius and zero-distance cases, where a division could give NaN.
        EXPECT_FALSE(std::isnan(particle.mX) || std::isnan(particle.mAlpha));
    }
}

TEST_F(ParticleSwarmTest, JointsDriveOnlyTheirOwnSpritesAndStopAtTheBatchesEnd)
{
    // Two sprites but one joint: only sprite 0 is placed, at (50 + 5, 60) with alpha 1.
    cFortuneTellerParticleSwarm* entity = make<cFortuneTellerParticleSwarm>(
        "s", "{ texture = 'spark', sprites = { { size = 1 }, { position = { x = 7, y = 8 }, "
             "colour = { r = 1, g = 1, b = 1, a = 0.3 } } }, "
             "playArea = { centre = { x = 50, y = 60 }, radius = 100 }, "
             "particleJoints = { { theta = 0, distance = 5 } } }");
    entity->update(0.0f, 0.0f);
    EXPECT_EQ(entity->getSprite(0).mX, 55.0f);
    EXPECT_EQ(entity->getSprite(0).mAlpha, 1.0f);
    // Sprite 1 has no joint, so its position and alpha stay as the script set them.
    EXPECT_EQ(entity->getSprite(1).mX, 7.0f) << "beyond the joints the script's values stay";
    EXPECT_FLOAT_EQ(entity->getSprite(1).mAlpha, 0.3f);

    // Removing the play area and giving 600 joints: the joint count stops at 500, and the play
    // centre keeps (50, 60).
    run(mScript, "g_level.s.playArea = nil g_level.s.particleJoints = {} "
                 "for k = 1, 600 do g_level.s.particleJoints[k] = { theta = 0, distance = k } end");
    entity->update(0.0f, 0.0f);
    EXPECT_EQ(entity->getJointCount(), 500);
    EXPECT_EQ(entity->getPlayArea().mX, 50.0f) << "an absent play area keeps its last value";
    // Joint 500 with distance 500 moves sprite 499 to 50 + 500 = 550, even though the sprites
    // table has only two entries.
    EXPECT_EQ(entity->getSprite(499).mX, 550.0f);
}

} // namespace
