// The sticker board and the 2D collisions.

#include <gtest/gtest.h>

#include <cmath>

#include "scriptapi/collision_2d.h"
#include "scriptapi/sticker_board.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using Lua::StickerBoard::sStickerInfo;
using Lua::StickerBoard::updateConstraints;
using scriptapitest::cScriptApiTest;

// Builds a sticker at (x, y) with the given rotation. The last two fields start at zero for every
// sticker these tests make.
sStickerInfo sticker(float x, float y, float rotation = 0.0f)
{
    return {x, y, rotation, 0.0f, 0.0f};
}

// Board (0, 0) to (100, 100), radius 10.
bool solve(sStickerInfo* stickers, int count, int iterations, float step = 0.01f)
{
    // Forwards to updateConstraints with radius 10 and the board bounds. The tests read the result
    // as whether the stickers came to rest: false after one step that moved anything, true when
    // nothing had to move or 1000 iterations were enough.
    return updateConstraints(stickers, count, iterations, step, 10.0f, 0.0f, 0.0f, 100.0f, 100.0f);
}

// Two stickers on the same point have no direction between them, yet they must still be separated.
// The test expects the first pushed left and the second right along x, with y kept at exactly 50.
TEST(StickerBoardTest, StickersAtOnePointPartAlongX)
{
    sStickerInfo s[2] = {sticker(50, 50), sticker(50, 50)};
    EXPECT_FALSE(solve(s, 2, 1));
    EXPECT_LT(s[0].mX, 50.0f);
    EXPECT_GT(s[1].mX, 50.0f);
    EXPECT_EQ(s[0].mY, 50.0f);
    EXPECT_EQ(s[1].mY, 50.0f);
}

// Each case starts one sticker at y = 50 on the 100 by 100 board with radius 10. Top and bottom
// are 50 away, so only x may change, and a tolerance of 0 demands that the start x be kept
// exactly.
TEST(StickerBoardTest, WallsKeepTheCentreRTimesKFromEachEdge)
{
    // 0.78539819 rad is 45 degrees, at which the last case expects the wall margin to grow from 10
    // to about 14.1, that is 10 × 1.41.
    const float quarterTurn = 0.78539819f;
    const struct
    {
        const char* name;
        sStickerInfo start;
        int iterations;
        bool settled;
        float x;
        float tolerance;
    } cases[] = {
        {"well inside settles at once", sticker(50, 50), 5, true, 50.0f, 0.0f},
        {"12 from the edge is inside upright", sticker(12, 50), 5, true, 12.0f, 0.0f},
        {"half outside the left edge", sticker(0, 50), 1000, true, 10.0f, 0.2f},
        {"a quarter turn widens the margin to r x 1.41", sticker(12, 50, quarterTurn), 1000, true, 14.1f, 0.2f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sStickerInfo s = c.start;
        EXPECT_EQ(solve(&s, 1, c.iterations), c.settled);
        // From x = 0 the sticker is half over the left edge and must end at the margin of 10, give
        // or take 0.2. At 12 upright it is already 2 beyond the margin and must not move.
        EXPECT_NEAR(s.mX, c.x, c.tolerance);
        EXPECT_EQ(s.mY, 50.0f);
    }
}

// An iteration count of 0 is expected to behave exactly like 1, so at least one step always runs.
// After that single step the sticker is still inside the margin, so the result is false.
TEST(StickerBoardTest, IterationCountsZeroAndOneRunOneIteration)
{
    // One step from x = 0: the wall pushes by 200 × 10 / 10 × 0.01 = 2.
    for (int iterations : {0, 1})
    {
        SCOPED_TRACE(iterations);
        sStickerInfo s = sticker(0, 50);
        EXPECT_FALSE(solve(&s, 1, iterations));
        EXPECT_FLOAT_EQ(s.mX, 2.0f);
    }
}

class StickerTableTest : public cScriptApiTest
{
};

ENGINE_TEST_SUITE_STARTS_THREADS(StickerTableTest);
// Seventeen stickers share (50, 50). The Lua entry point takes the board table's name and the
// field holding the stickers, then the same iterations, step, radius and bounds as solve. The test
// expects only the first sixteen to move, the seventeenth to come back as read, and true for a
// field that does not exist.
TEST_F(StickerTableTest, TheFirstSixteenAreSolvedAndTheRestWrittenBackUnchanged)
{
    fillLevelContext();
    run("board = { stickers = {} }\n"
        "for i = 1, 17 do board.stickers[i] = { desiredCenterPos = { x = 50, y = 50 }, rotation = 0 } end\n"
        "result = Lua.updateStickerConstraints('board', 'stickers', 1, 0.01, 10, 0, 0, 100, 100)\n"
        "missing = Lua.updateStickerConstraints('board', 'nothing', 1, 0.01, 10, 0, 0, 100, 100)");
    EXPECT_EQ(eval("result"), "false");
    EXPECT_EQ(eval("missing"), "true");
    EXPECT_NE(eval("board.stickers[1].desiredCenterPos.x"), "50");
    EXPECT_EQ(eval("board.stickers[17].desiredCenterPos.x"), "50");
    EXPECT_EQ(eval("board.stickers[17].desiredCenterPos.y"), "50");
}

TEST(LineIntersectTest, SegmentsMeetWithinBothIncludingTheirEnds)
{
    const struct
    {
        const char* name;
        cFxVector2 a, b, c, d;
        bool meet;
        cFxVector2 at;
    } cases[] = {
        {"crossing at midpoints", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {"touching ends", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {9, 9}},
        {"collinear and overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {9, 9}},
        {"apart", {0, 0}, {1, 1}, {3, 0}, {3, 1}, false, {9, 9}},
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(c.name);
        // Presetting out to (9, 9) shows that a miss leaves it untouched. A crossing and segments
        // that only share an end point meet; parallel, collinear overlapping and disjoint segments
        // do not.
        cFxVector2 out(9.0f, 9.0f);
        EXPECT_EQ(Lua::lineIntersect(c.a, c.b, c.c, c.d, out), c.meet);
        EXPECT_EQ(out.x, c.at.x);
        EXPECT_EQ(out.y, c.at.y);
    }
}

// A resting horizontal bat from (-50, 0) to (50, 0) and a ball moving up
// through y = 0 in one frame of 1 s.
Lua::sBatAndBall restingBat(float ballX, float fromY, float toY, float rotation)
{
    Lua::sBatAndBall in;
    in.mOldBall = cFxVector2(ballX, fromY);
    in.mNewBall = cFxVector2(ballX, toY);
    // Old and new bat ends are equal, so the bat does not move during the frame. With the ball
    // going from -10 to 30, it crosses y = 0 after 10 of its 40 units, which is the fraction 0.25
    // the cases expect.
    in.mOldBatLeft = in.mNewBatLeft = cFxVector2(-50.0f, 0.0f);
    in.mOldBatRight = in.mNewBatRight = cFxVector2(50.0f, 0.0f);
    in.mNewBatRotation = rotation;
    in.mFrameTime = 1.0f;
    return in;
}

// The two rotations near a quarter turn differ only in their last digit. Both still hit at 0.25,
// but they report different sides, so the rule that picks mHittingFront changes between these two
// values.
TEST(BatAndBallTest, CollisionsByDistanceFractionAndSide)
{
    const struct
    {
        const char* name;
        Lua::sBatAndBall in;
        bool hit;
        float fraction;
        bool front;
    } cases[] = {
        {"through the centre", restingBat(0, -10, 30, 0), true, 0.25f, true},
        {"beyond 48 from the centre", restingBat(60, -10, 30, 0), false, 0, false},
        {"just below a quarter turn: first rule", restingBat(0, -10, 30, 1.5707963f), true, 0.25f, true},
        {"a quarter turn: second rule", restingBat(0, -10, 30, 1.5707964f), true, 0.25f, false},
        {"no frame time", restingBat(0, -10, 30, 0), false, 0, false},
        {"a vertical bat", restingBat(0, -10, 30, 0), false, 0, false},
    };
    // Cases 4 and 5 are listed with case 0's input and rebuilt here: one with no frame time, one
    // with the bat turned vertical along the ball's own path.
    Lua::sBatAndBall noTime = cases[4].in;
    noTime.mFrameTime = 0.0f;
    Lua::sBatAndBall vertical = cases[5].in;
    vertical.mOldBatLeft = vertical.mNewBatLeft = cFxVector2(0.0f, -50.0f);
    vertical.mOldBatRight = vertical.mNewBatRight = cFxVector2(0.0f, 50.0f);
    for (int i = 0; i < int(std::size(cases)); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        Lua::sBatAndBallHit hit;
        // Indexes 4 and 5 must stay in step with the order of the table above, or the wrong input
        // is used.
        const Lua::sBatAndBall& in = i == 4 ? noTime : i == 5 ? vertical : c.in;
        // ASSERT stops the case on a wrong verdict before the hit fields are read. Those fields
        // are only checked when a hit is expected.
        ASSERT_EQ(Lua::collideBatAndBall(in, hit), c.hit);
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(hit.mFraction, c.fraction);
        EXPECT_EQ(hit.mHittingFront, c.front);
        // A slow ball off a resting bat leaves at the minimum speed.
        EXPECT_NEAR(std::hypot(hit.mOutputVelocity.x, hit.mOutputVelocity.y), 100.0f, 1e-3f);
        // On a hit, the ball's destination is expected to be its old position rather than where
        // the ball would have moved.
        EXPECT_EQ(hit.mBallDestination.x, in.mOldBall.x);
        EXPECT_EQ(hit.mBallDestination.y, in.mOldBall.y);
    }
}

class Collision2dTableTest : public cScriptApiTest
{
};

ENGINE_TEST_SUITE_STARTS_THREADS(Collision2dTableTest);
// The ray from (0, 0) to (2, 2) meets the line y = 2 at its end (2, 2) with normal (0, -1). The
// line in dot has zero length at (5, 5), off the ray, so intersection is false and the normal is
// written as (0, 0). The bat table mirrors restingBat through the centre, so ballDestination.y is
// the old ball's -10.
TEST_F(Collision2dTableTest, TheTableFunctionsReadAndWriteTheirFields)
{
    fillLevelContext();
    run("ray = { rayStart = { x = 0, y = 0 }, rayEnd = { x = 2, y = 2 },\n"
        "        lineStart = { x = 0, y = 2 }, lineEnd = { x = 2, y = 2 } }\n"
        "Lua.rayCollideWithLine2d('ray')\n"
        "dot = { rayStart = { x = 0, y = 0 }, rayEnd = { x = 2, y = 2 },\n"
        "        lineStart = { x = 5, y = 5 }, lineEnd = { x = 5, y = 5 } }\n"
        "Lua.rayCollideWithLine2d('dot')\n"
        "bat = { oldBall = { x = 0, y = -10 }, newBall = { x = 0, y = 30 },\n"
        "        oldBatLeft = { x = -50, y = 0 }, oldBatRight = { x = 50, y = 0 },\n"
        "        newBatLeft = { x = -50, y = 0 }, newBatRight = { x = 50, y = 0 },\n"
        "        newBatRotation = 0, frameTime = 1 }\n"
        "Lua.collideBatAndBall2d('bat')");
    EXPECT_EQ(eval("ray.intersection"), "true");
    EXPECT_EQ(eval("ray.intersectionPoint.x .. ',' .. ray.intersectionPoint.y"), "2,2");
    EXPECT_EQ(eval("ray.intersectionNormal.x .. ',' .. ray.intersectionNormal.y"), "0,-1");
    EXPECT_EQ(eval("dot.intersection"), "false");
    EXPECT_EQ(eval("dot.intersectionNormal.x .. ',' .. dot.intersectionNormal.y"), "0,0");
    EXPECT_EQ(eval("bat.collision"), "true");
    EXPECT_EQ(eval("bat.hittingFront"), "true");
    EXPECT_EQ(eval("bat.ballDestination.y"), "-10");
}

} // namespace
