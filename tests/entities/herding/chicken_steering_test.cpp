// One chicken's frame: fleeing, speed regulation, dropping in, entering a
// hut, and the collision with the coop shape.

#include "entities/herding/chicken_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/herding/coop_geometry.h"
#include "tests/entities/herding/herding_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using herdingtest::Chicken;
using herdingtest::Coop;
using herdingtest::Dog;
using Entity::cChickenRun;

ENGINE_TEST_SUITE_STARTS_THREADS(ChickenSteeringTest);
// One chicken in play, far from the coops and the edges, standing still.
class ChickenSteeringTest : public herdingtest::cHerdingTest
{
protected:
    ChickenSteeringTest()
    {
        entitytest::run(mScript, "g_level.run.startNumChickens = 1");
        mRun = &make();
        Chicken& c = chicken();
        c.mX = c.mStartX = 100.0f;
        c.mY = c.mStartY = 300.0f;
        c.mVelX = c.mVelY = 0.0f;
        c.mSpeed = 0.0f;
        c.mHeadingX = 1.0f;
        c.mHeadingY = 0.0f;
        c.mMode = cChickenRun::kStanding;
        c.mModeTimer = 1000.0f;
        c.mTurnRate = 0.0f;
        c.mFear = 0.0f;
    }

    Chicken& chicken() { return mRun->getChicken(0); }

    // One frame of the chicken alone, as the entity runs it.
    void step(float dt, Dog* dog = nullptr)
    {
        Chicken& c = chicken();
        c.mStartX = c.mX;
        c.mStartY = c.mY;
        Dog* threats[1] = {dog};
        mRun->UpdateChicken(c, dt, nullptr, 0, threats, dog != nullptr ? 1 : 0);
    }

    cChickenRun* mRun = nullptr;
};

// Must show: a chicken at rest exactly on a resting dog flees along +x with
// force (985.7, 0) and fear 98.57.
TEST_F(ChickenSteeringTest, AChickenOnADogFleesAlongX)
{
    Dog dog{100.0f, 300.0f, 100.0f, 300.0f, 0.0f, 0.0f, true};
    Dog* threats[1] = {&dog};
    float force[2] = {0.0f, 0.0f};
    mRun->steerFromBowWows(chicken(), force, threats, 1);
    EXPECT_NEAR(force[0], 985.714f, 0.001f);
    EXPECT_EQ(force[1], 0.0f);
    EXPECT_NEAR(chicken().mFear, 98.5714f, 0.0001f);
}

// Must show: a dog 70 or more away adds only its approach speed, clamped to
// [0, 80].
TEST_F(ChickenSteeringTest, AFarDogAddsOnlyItsApproach)
{
    const struct
    {
        float distance, velocity, threat;
    } cases[] = {{80.0f, 50.0f, 50.0f}, {70.0f, 50.0f, 50.0f}, {80.0f, 200.0f, 80.0f}, {80.0f, -30.0f, 0.0f}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.velocity);
        chicken().mFear = 0.0f;
        // The dog left of the chicken, running right towards it.
        Dog dog{100.0f - k.distance, 300.0f, 0.0f, 0.0f, k.velocity, 0.0f, true};
        Dog* threats[1] = {&dog};
        float force[2] = {0.0f, 0.0f};
        mRun->steerFromBowWows(chicken(), force, threats, 1);
        EXPECT_FLOAT_EQ(force[0], 10.0f * k.threat);
        EXPECT_EQ(force[1], 0.0f);
        EXPECT_FLOAT_EQ(chicken().mFear, k.threat);
    }
}

// Must show: fear falls by 75 a second.
TEST_F(ChickenSteeringTest, FearFallsBy75ASecond)
{
    chicken().mFear = 50.0f;
    step(0.2f);
    EXPECT_FLOAT_EQ(chicken().mFear, 35.0f);
    step(1.0f);
    EXPECT_EQ(chicken().mFear, 0.0f);
}

// Must show: a frightened chicken above 25 speeds up to the 120 cap; a calm
// one slows towards 25.
TEST_F(ChickenSteeringTest, FrightenedChickensSpeedUpAndCalmOnesSlowDown)
{
    Chicken& c = chicken();
    c.mMode = cChickenRun::kWalking;
    c.mVelX = c.mSpeed = 60.0f;
    float previous = c.mSpeed;
    for (int frame = 0; frame < 180; ++frame)
    {
        c.mFear = 100.0f;
        step(1.0f / 60.0f);
        ASSERT_GE(c.mSpeed, previous) << frame;
        ASSERT_LE(c.mSpeed, 120.0f) << frame;
        previous = c.mSpeed;
    }
    EXPECT_EQ(c.mSpeed, 120.0f);

    c.mFear = 0.0f;
    for (int frame = 0; frame < 120; ++frame)
    {
        step(1.0f / 60.0f);
        ASSERT_LE(c.mSpeed, previous) << frame;
        previous = c.mSpeed;
    }
    EXPECT_NEAR(c.mSpeed, 25.0f, 0.5f);
}

// Must show: a dropping chicken gains 25 per update beyond 120 (less the
// pull of the speed regulation, which scales with the step), passes the
// edges and the coops, and lands when it passes its target y.
TEST_F(ChickenSteeringTest, ADroppingChickenFallsThroughUntilItLands)
{
    Chicken& c = chicken();
    // Above the field, over the first coop's walls.
    c.mX = 60.0f;
    c.mY = -30.0f;
    c.mTargetX = 60.0f;
    c.mTargetY = 200.0f;
    c.mMode = cChickenRun::kDroppingIn;
    c.mHeadingX = 0.0f;
    c.mHeadingY = 1.0f;
    c.mVelX = 0.0f;
    c.mVelY = c.mSpeed = 110.0f;
    const float dt = 1.0f / 60.0f;
    float fastest = 0.0f;
    float lastY = c.mY;
    for (int frame = 0; frame < 200 && c.mMode == cChickenRun::kDroppingIn; ++frame)
    {
        const float velocity = c.mVelY;
        lastY = c.mY;
        step(dt);
        if (c.mMode != cChickenRun::kDroppingIn)
            break;
        EXPECT_FLOAT_EQ(c.mVelY, velocity + 25.0f + (25.0f - velocity) * dt) << frame;
        EXPECT_FLOAT_EQ(c.mY, lastY + c.mVelY * dt) << frame;
        EXPECT_EQ(c.mX, 60.0f);
        fastest = c.mVelY;
    }
    EXPECT_GT(fastest, 240.0f);
    ASSERT_NE(c.mMode, cChickenRun::kDroppingIn);
    EXPECT_GT(lastY, 200.0f) << "it had passed its target";
    // Set on the target, then one step of a calm chicken.
    EXPECT_NEAR(c.mY, 200.0f, 1.0f);
}

// Must show: the coop index a chicken entering a hut gets is 0 left of x 232
// and 1 from there on.
TEST_F(ChickenSteeringTest, TheHutIndexSplitsAt232)
{
    const struct
    {
        float x;
        int coop;
    } cases[] = {{231.9f, 0}, {232.0f, 1}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.x);
        for (int coop = 0; coop < 2; ++coop)
        {
            mRun->getCoop(coop).mHutBox = {200.0f, 280.0f, 60.0f, 60.0f};
            mRun->getCoop(coop).mCount = 0;
        }
        Chicken& c = chicken();
        c.mPenState = cChickenRun::kFree;
        c.mCoopIndex = 0;
        c.mX = k.x;
        c.mY = 300.0f;
        step(1.0f / 60.0f);
        EXPECT_EQ(c.mCoopIndex, k.coop);
        EXPECT_EQ(c.mPenState, cChickenRun::kPenned);
        EXPECT_EQ(mRun->getCoop(k.coop).mCount, 1);
        EXPECT_EQ(mRun->getCoop(1 - k.coop).mCount, 0);
    }
}

// A single coop takes every hut entry, whatever the x.
TEST_F(ChickenSteeringTest, WithOneCoopTheHutIndexStaysInRange)
{
    entitytest::run(mScript, "g_level.run.numCoops = 1");
    cChickenRun& one = make();
    one.getCoop(0).mHutBox = {300.0f, 280.0f, 60.0f, 60.0f};
    Chicken& c = one.getChicken(0);
    c.mX = c.mStartX = 320.0f;
    c.mY = c.mStartY = 300.0f;
    c.mVelX = c.mVelY = c.mSpeed = 0.0f;
    c.mMode = cChickenRun::kStanding;
    c.mModeTimer = 1000.0f;
    one.UpdateChicken(c, 1.0f / 60.0f, nullptr, 0, nullptr, 0);
    EXPECT_EQ(c.mCoopIndex, 0);
    EXPECT_EQ(one.getCoop(0).mCount, 1);
    one.destroy();

    entitytest::run(mScript, "g_level.run.numCoops = 0");
    cChickenRun& none = make();
    for (int frame = 0; frame < 120; ++frame)
        none.update(frame / 60.0f, 1.0f / 60.0f);
    EXPECT_EQ(none.getChickenCount(), 1);
    none.destroy();
}

// ---------------------------------------------------------------------------
// The coop shape, in geometry coordinates
// ---------------------------------------------------------------------------

// Must show: the 35-byte stream holds five areas: a door and four solid
// ones, with inner edges 14→5 and 6→13 and open edges 14→1 and 10→13.
TEST(CoopGeometryTest, TheAreaStreamParsesIntoFiveAreas)
{
    std::vector<std::string> loops;
    std::vector<std::string> inner;
    std::vector<std::string> open;
    std::vector<bool> doors;
    int bytes = 1;
    Entity::cCoopAreaReader reader(Entity::g_Geom.mAreas);
    Entity::sCoopArea area;
    while (reader.next(area))
    {
        std::string loop;
        for (int i = 0; i <= area.mEdgeCount; ++i)
        {
            const int vertex = area.mVertexBytes[i] & Entity::kCoopVertexMask;
            loop += (i > 0 ? "-" : "") + std::to_string(vertex);
            if (i == area.mEdgeCount)
                break;
            const std::string edge =
                std::to_string(vertex) + ">" + std::to_string(area.mVertexBytes[i + 1] & Entity::kCoopVertexMask);
            if (area.mVertexBytes[i] & Entity::kCoopInnerEdge)
                inner.push_back(edge);
            if (area.mVertexBytes[i] & Entity::kCoopOpenEdge)
                open.push_back(edge);
        }
        loops.push_back(loop);
        doors.push_back(area.mDoor);
        bytes += area.mEdgeCount + 2;
    }
    EXPECT_EQ(bytes, 35);
    EXPECT_EQ(loops, (std::vector<std::string>{"13-6-5-14-13", "1-14-5-4-3-2-1", "10-9-8-7-6-13-10",
                                               "0-15-14-1-0", "11-10-13-12-11"}));
    EXPECT_EQ(doors, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(inner, (std::vector<std::string>{"14>5", "6>13"}));
    EXPECT_EQ(open, (std::vector<std::string>{"14>1", "10>13"}));
}

// Must show: a step across a wall ends on it with the wall's normal; two
// walls crossed at the same t leave the earlier edge's normal.
TEST(CoopGeometryTest, TheAreaClipStopsAtTheFirstWall)
{
    const struct
    {
        float s[2], e[2];
        float end[2], normal[2];
    } cases[] = {
        {{30, 140}, {30, 130}, {30, 135}, {0, 1}},
        {{60, 145}, {78, 125}, {69, 135}, {0, 1}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.s[0]);
        float end[2] = {k.e[0], k.e[1]};
        float normal[2] = {0, 0};
        ASSERT_TRUE(cChickenRun::clipToCoopArea(Entity::g_Geom, k.s, end, normal));
        EXPECT_FLOAT_EQ(end[0], k.end[0]);
        EXPECT_FLOAT_EQ(end[1], k.end[1]);
        EXPECT_EQ(normal[0], k.normal[0]);
        EXPECT_EQ(normal[1], k.normal[1]);
    }
    // Open ground: no wall between.
    const float s[2] = {30, 300};
    float end[2] = {40, 310};
    float normal[2] = {0, 0};
    EXPECT_FALSE(cChickenRun::clipToCoopArea(Entity::g_Geom, s, end, normal));
    EXPECT_EQ(end[0], 40.0f);
}

// Must show: a step that ends inside a solid area reports −1 and is pushed
// out along the nearest edge that pushes it.
TEST_F(ChickenSteeringTest, AStepEndingInsideASolidAreaIsPushedOut)
{
    // Coop 1's shape lies at the field's origin. (200, 60) lies in the area
    // 0-15-14-1: 23 below edge 1→0, 56 right of 15→14, 75.8 from 0→15.
    const float start[2] = {200.0f, 20.0f};
    float end[2] = {200.0f, 60.0f};
    float normal[2] = {0.0f, 0.0f};
    EXPECT_EQ(mRun->clipToCoop(chicken(), mRun->getCoop(0), 0, start, end, normal, false), -1);
    EXPECT_FLOAT_EQ(end[0], 200.0f);
    EXPECT_FLOAT_EQ(end[1], 37.0f);
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    EXPECT_FLOAT_EQ(normal[1], -1.0f);

    // With the inside test skipped the same step is clipped at the wall.
    end[0] = 200.0f;
    end[1] = 60.0f;
    EXPECT_EQ(mRun->clipToCoop(chicken(), mRun->getCoop(0), 0, start, end, normal, true), 1);
    EXPECT_FLOAT_EQ(end[1], 37.0f);
    EXPECT_FLOAT_EQ(normal[1], -1.0f);
}

// Must show: in a locked coop a chicken past the finish line moving along
// the entrance direction bounces back at half its speed and is never penned.
TEST_F(ChickenSteeringTest, ALockedCoopBouncesChickensBackFromTheFinishLine)
{
    Coop& coop = mRun->getCoop(0);
    coop.mLocked = true;
    Chicken& c = chicken();
    // Hut x 80 to 112, y 40 to 100; finish line y 70; door below.
    c.mX = 96.0f;
    c.mY = 65.0f;
    c.mPenState = cChickenRun::kInHut;
    c.mCoopIndex = 0;
    c.mMode = cChickenRun::kWalking;
    c.mVelX = 0.0f;
    c.mVelY = -40.0f;
    c.mSpeed = 40.0f;
    c.mHeadingX = 0.0f;
    c.mHeadingY = -1.0f;
    // No time passes: the bounce alone changes the velocity.
    step(0.0f);
    EXPECT_EQ(c.mVelX, 0.0f);
    EXPECT_EQ(c.mVelY, 20.0f);
    EXPECT_EQ(c.mPenState, cChickenRun::kInHut);

    for (int frame = 0; frame < 120; ++frame)
    {
        c.mVelY = -40.0f;
        step(1.0f / 60.0f);
        ASSERT_NE(c.mPenState, cChickenRun::kPenned) << frame;
    }
    EXPECT_EQ(coop.mCount, 0);
    EXPECT_EQ(mRun->getChickenCount(), 1);
}

} // namespace
