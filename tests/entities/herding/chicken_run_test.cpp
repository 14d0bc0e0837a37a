// The herding game's entity: what construction makes of its table, the dogs
// that follow the pointers, penning and the scores, the feather values, the
// chickens that drop back in, and the draw calls of a frame.

#include "entities/herding/chicken_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "tests/entities/herding/herding_fixture.h"
#include "tests/render/draw_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using herdingtest::Chicken;
using herdingtest::Coop;
using herdingtest::Dog;
using Entity::cChickenRun;

ENGINE_TEST_SUITE_STARTS_THREADS(ChickenRunTest);
class ChickenRunTest : public herdingtest::cHerdingTest
{
protected:
    int inPlay(cChickenRun& run)
    {
        int n = 0;
        for (int i = 0; i < run.getMaxNumChickens(); ++i)
            n += run.getChicken(i).mPenState != cChickenRun::kPenned;
        return n;
    }
};

// Must show: the field is the bounds inset by 12; coop points and corners
// move by the base and the coop's offset, sizes and the entrance direction
// do not.
TEST_F(ChickenRunTest, TheFieldIsTheBoundsInsetAndCoopPointsMoveByBaseAndOffset)
{
    entitytest::run(mScript, "g_level.run.coopBaseX = 100; g_level.run.coopBaseY = 50; "
                             "g_level.run.coop1.x = 5; g_level.run.coop1.y = 7");
    cChickenRun& run = make();
    const cChickenRun::SRect& field = run.getField();
    EXPECT_EQ(field.mX, 12.0f);
    EXPECT_EQ(field.mY, 12.0f);
    EXPECT_EQ(field.mW, 616.0f);
    EXPECT_EQ(field.mH, 424.0f);

    // (coopBaseX − 12 + x, coopBaseY − 12 + y) = (93, 45).
    const Coop& coop = run.getCoop(0);
    EXPECT_EQ(coop.mHutBox.mX, 173.0f);
    EXPECT_EQ(coop.mHutBox.mY, 85.0f);
    EXPECT_EQ(coop.mHutBox.mW, 32.0f);
    EXPECT_EQ(coop.mHutBox.mH, 60.0f);
    EXPECT_EQ(coop.mRamp.mX, 173.0f);
    EXPECT_EQ(coop.mRamp.mY, 145.0f);
    EXPECT_EQ(coop.mEntranceX, 189.0f);
    EXPECT_EQ(coop.mEntranceY, 185.0f);
    EXPECT_EQ(coop.mEntranceR, 14.0f);
    EXPECT_EQ(coop.mEntranceAttractY, 160.0f);
    EXPECT_EQ(coop.mHutAttractY, 105.0f);
    EXPECT_EQ(coop.mFinishX, 189.0f);
    EXPECT_EQ(coop.mFinishY, 115.0f);
    EXPECT_EQ(coop.mCoopBounds.mX, 93.0f);
    EXPECT_EQ(coop.mCoopBounds.mY, 45.0f);
    EXPECT_EQ(coop.mCoopBounds.mW, 258.0f);
    EXPECT_EQ(coop.mEntranceDirX, 0.0f);
    EXPECT_EQ(coop.mEntranceDirY, -1.0f);
    EXPECT_EQ(coop.mGeometry, &Entity::g_Geom);
    // The second coop: x 300 of its own.
    EXPECT_EQ(run.getCoop(1).mCoopBounds.mX, 388.0f);
    EXPECT_EQ(run.getCoop(1).mCoopBounds.mY, 38.0f);
}

// Must show: lockLevel 0 locks both coops from the start, −1 never, 3 at a
// coop's third chicken.
TEST_F(ChickenRunTest, CoopsLockAtTheLockLevel)
{
    const struct
    {
        int lockLevel;
        bool lockedAtStart;
        int lockedAfter; // pennings into coop 1; 0: not within five
    } cases[] = {{0, true, 0}, {-1, false, 0}, {3, false, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lockLevel);
        entitytest::run(mScript, "g_level.run.lockLevel = " + std::to_string(c.lockLevel));
        cChickenRun& run = make();
        EXPECT_EQ(run.getCoop(0).mLocked, c.lockedAtStart);
        EXPECT_EQ(run.getCoop(1).mLocked, c.lockedAtStart);
        if (!c.lockedAtStart)
        {
            for (int n = 1; n <= 5; ++n)
            {
                Chicken& chicken = run.getChicken(0);
                chicken.mCoopIndex = 0;
                run.penChicken(chicken);
                EXPECT_EQ(run.getCoop(0).mLocked, c.lockedAfter != 0 && n >= c.lockedAfter) << n;
            }
            EXPECT_FALSE(run.getCoop(1).mLocked);
        }
        run.destroy();
    }
}

// Must show: first chickens lie 24 px or more from every lower slot and
// outside each coop's bounds grown by 12; the other slots are penned at (0, 0).
TEST_F(ChickenRunTest, FirstChickensKeepApartAndOffTheCoops)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 6");
    for (unsigned int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        FxSRand(seed);
        cChickenRun& run = make();
        for (int i = 0; i < 6; ++i)
        {
            const Chicken& c = run.getChicken(i);
            EXPECT_EQ(c.mPenState, cChickenRun::kFree);
            EXPECT_EQ(c.mX, c.mTargetX);
            EXPECT_EQ(c.mY, c.mTargetY);
            for (int j = 0; j < i; ++j)
            {
                const float dx = c.mX - run.getChicken(j).mX;
                const float dy = c.mY - run.getChicken(j).mY;
                EXPECT_GE(dx * dx + dy * dy, 576.0f) << i << " and " << j;
            }
            for (int k = 0; k < 2; ++k)
            {
                const cChickenRun::SRect& b = run.getCoop(k).mCoopBounds;
                EXPECT_FALSE(c.mX > b.mX - 12 && c.mY > b.mY - 12 && c.mX < b.mX + b.mW + 12 &&
                             c.mY < b.mY + b.mH + 12)
                    << i << " in coop " << k;
            }
        }
        for (int i = 6; i < 8; ++i)
        {
            EXPECT_EQ(run.getChicken(i).mPenState, cChickenRun::kPenned);
            EXPECT_EQ(run.getChicken(i).mX, 0.0f);
            EXPECT_EQ(run.getChicken(i).mY, 0.0f);
        }
        EXPECT_EQ(run.getChickenCount(), 6);
        run.destroy();
    }
}

// Built on the worker, the entity draws no random number: its first chickens
// are placed by its first update, on the main thread.
TEST_F(ChickenRunTest, TheFirstUpdatePlacesTheStartingChickens)
{
    FxSRand(7);
    const int next = FxRand();
    FxSRand(7);
    auto* run = Entity::iEntity::create<cChickenRun>(nullptr, mLevel, cChickenRun::Type,
                                                     cFxString<char16_t>(u"g_level/run"), mScript);
    EXPECT_FALSE(run->areStartingChickensPlaced());
    EXPECT_EQ(inPlay(*run), 0);
    EXPECT_EQ(FxRand(), next) << "construction drew from the shared generator";
    run->update(0.0f, 1.0f / 60.0f);
    EXPECT_TRUE(run->areStartingChickensPlaced());
    EXPECT_EQ(inPlay(*run), 4);
}

// Slot counts the 8-bit index and the slots can hold.
TEST_F(ChickenRunTest, SlotCountsAreClamped)
{
    const struct
    {
        int max, start, slots, count;
    } cases[] = {{300, 4, 256, 4}, {8, 12, 8, 8}, {-3, 2, 0, 0}, {5, -1, 5, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.max);
        entitytest::run(mScript, "g_level.run.maxNumChickens = " + std::to_string(c.max) +
                                     "; g_level.run.startNumChickens = " + std::to_string(c.start));
        cChickenRun& run = make();
        EXPECT_EQ(run.getMaxNumChickens(), c.slots);
        EXPECT_EQ(run.getChickenCount(), c.count);
        EXPECT_EQ(inPlay(run), c.count);
        run.update(0.0f, 0.1f);
        run.destroy();
    }
}

// A field too small for the chickens: the search gives up on its 1,000th
// point and takes it; an empty priority area spawns over the whole field.
TEST_F(ChickenRunTest, SpawningEndsOnAFullFieldAndWithoutAPriorityArea)
{
    entitytest::run(mScript, "g_level.run.bounds = { x = 0, y = 0, w = 40, h = 40 }; g_level.run.numCoops = 0; "
                             "g_level.run.percentageChanceToSpawnInPriorityArea = 0; "
                             "g_level.run.maxNumChickens = 10; g_level.run.startNumChickens = 10");
    cChickenRun& crowded = make();
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_GE(crowded.getChicken(i).mX, 0.0f);
        EXPECT_LE(crowded.getChicken(i).mX, 16.0f);
    }
    crowded.destroy();

    entitytest::run(mScript, "g_level.run.bounds = { x = 0, y = 0, w = 640, h = 448 }; "
                             "g_level.run.spawnArea.w = 0; g_level.run.percentageChanceToSpawnInPriorityArea = 100");
    cChickenRun& open = make();
    float lowest = 1e9f;
    float highest = -1e9f;
    for (int i = 0; i < 10; ++i)
    {
        lowest = std::fmin(lowest, open.getChicken(i).mX);
        highest = std::fmax(highest, open.getChicken(i).mX);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 616.0f);
    EXPECT_GT(highest - lowest, 24.0f) << "spread over the field, not stacked at the area's x";
    open.destroy();
}

// The reference texture is looked for at construction and, when it is not
// loaded yet, again as the level's assets load.
TEST_F(ChickenRunTest, AMissingReferenceTextureGivesScaleOneAndAMessage)
{
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    cChickenRun& run = make();
    ::testing::internal::CaptureStderr();
    run.loadAssets(*Mem::luaEntities);
    const std::string said = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    EXPECT_EQ(run.getScaleX(), 1.0f);
    EXPECT_EQ(run.getScaleY(), 1.0f);
    EXPECT_NE(said.find("no texture \"ref\""), std::string::npos) << said;
}

TEST_F(ChickenRunTest, AReferenceTextureLoadedWithTheLevelSizesTheChickens)
{
    cChickenRun& run = make();
    EXPECT_EQ(run.getScaleX(), 1.0f);
    herdingtest::cTestTextures textures;
    const uint8_t white[4] = {255, 255, 255, 255};
    textures.add("ref", 48, 96, white);
    run.loadAssets(*Mem::luaEntities);
    EXPECT_EQ(run.getScaleX(), 0.5f);
    EXPECT_EQ(run.getScaleY(), 0.25f);
}

// Must show: padMask bit k + 1 drives dog k from channel k only.
TEST_F(ChickenRunTest, ThePadMaskChoosesTheDogs)
{
    for (int k = 0; k < 4; ++k)
        mPointers.channel[k] = {100, 100, true};
    const struct
    {
        int padMask;
        std::vector<unsigned int> asked;
    } cases[] = {{2, {0}}, {1, {}}, {0, {}}, {6, {0, 1}}, {31, {0, 1, 2, 3}}};
    cChickenRun& run = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.padMask);
        entitytest::run(mScript, "g_level.run.padMask = " + std::to_string(c.padMask));
        mPointers.asked.clear();
        run.update(0.0f, 0.1f);
        EXPECT_EQ(mPointers.asked, c.asked);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(run.getDog(k).mActive, (c.padMask >> (k + 1) & 1) != 0) << k;
    }
}

// Must show: an invalid pointer (or no controller) makes the dog inactive;
// a dog's first active frame has velocity 0, the next displacement / step.
TEST_F(ChickenRunTest, DogsFollowThePointerWithItsVelocity)
{
    entitytest::run(mScript, "g_level.run.padMask = 2");
    cChickenRun& run = make();
    mPointers.channel[0] = {112, 62, true};
    run.update(0.0f, 0.5f);
    const Dog& dog = run.getDog(0);
    ASSERT_TRUE(dog.mActive);
    EXPECT_EQ(dog.mX, 100.0f);
    EXPECT_EQ(dog.mY, 50.0f);
    EXPECT_EQ(dog.mVelX, 0.0f);
    EXPECT_EQ(dog.mVelY, 0.0f);

    mPointers.channel[0] = {118, 66, true};
    run.update(0.5f, 0.5f);
    EXPECT_EQ(dog.mPrevX, 100.0f);
    EXPECT_EQ(dog.mX, 106.0f);
    EXPECT_EQ(dog.mVelX, 12.0f);
    EXPECT_EQ(dog.mVelY, 8.0f);

    mPointers.channel[0].valid = false;
    run.update(1.0f, 0.5f);
    EXPECT_FALSE(dog.mActive);

    mPointers.channel[0] = {130, 70, true};
    run.update(1.5f, 0.5f);
    EXPECT_TRUE(dog.mActive);
    EXPECT_EQ(dog.mVelX, 0.0f) << "active again: a first frame";
    mPointers.controller = false;
    run.update(2.0f, 0.5f);
    EXPECT_FALSE(dog.mActive);
}

// Must show: while not running the dogs follow, but no chicken moves, no
// respawn timer runs and no feather value is written.
TEST_F(ChickenRunTest, WhileNotRunningOnlyTheDogsMove)
{
    entitytest::run(mScript, "g_level.run.padMask = 2; g_level.run.running = false");
    cChickenRun& run = make();
    std::vector<std::pair<float, float>> before;
    for (int i = 0; i < 4; ++i)
        before.emplace_back(run.getChicken(i).mX, run.getChicken(i).mY);
    const float timer = run.getRespawnTimer();
    mPointers.channel[0] = {300, 300, true};
    for (int frame = 0; frame < 120; ++frame)
    {
        mPointers.channel[0].x = 300 + frame;
        run.update(frame / 60.0f, 1.0f / 60.0f);
    }
    EXPECT_TRUE(run.getDog(0).mActive);
    EXPECT_EQ(run.getDog(0).mX, 407.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(run.getChicken(i).mX, before[i].first);
        EXPECT_EQ(run.getChicken(i).mY, before[i].second);
    }
    EXPECT_EQ(run.getRespawnTimer(), timer);
    EXPECT_EQ(lua("g_level.run.featherParticleEmittersDetails"), "nil");

    entitytest::run(mScript, "g_level.run.running = true");
    run.update(2.0f, 1.0f / 60.0f);
    EXPECT_NE(run.getRespawnTimer(), timer);
}

// Must show: "featherParticleEmittersDetails/Feathers_%d" gets the screen
// position and whether the chicken is afraid, for every chicken in play.
TEST_F(ChickenRunTest, EveryChickenInPlayWritesItsFeatherValues)
{
    cChickenRun& run = make();
    run.getChicken(2).mFear = 50.0f;
    run.update(0.0f, 1.0f / 60.0f);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Chicken& c = run.getChicken(i);
        const std::string path = "g_level.run.featherParticleEmittersDetails.Feathers_" + std::to_string(i + 1);
        EXPECT_EQ(lua(path + ".position2D.x"), lua(std::to_string(c.mX + 12.0f)));
        EXPECT_EQ(lua(path + ".position2D.y"), lua(std::to_string(c.mY + 12.0f)));
        EXPECT_EQ(lua(path + ".active"), i == 2 ? "true" : "false");
    }
    EXPECT_EQ(lua("g_level.run.featherParticleEmittersDetails.Feathers_5"), "nil");
}

// Must show: one player scores the sum of all coops, two players each
// coop's own count; penning restarts the coop's emitter and lowers the
// chicken count.
TEST_F(ChickenRunTest, PenningScoresAndRestartsTheCoopsFeathers)
{
    cChickenRun& single = make();
    single.getCoop(0).mCount = 2;
    single.getCoop(1).mCount = 3;
    Chicken& chicken = single.getChicken(0);
    chicken.mCoopIndex = 1;
    single.penChicken(chicken);
    EXPECT_EQ(lua("g_level.run.scores[1]"), "6");
    EXPECT_EQ(chicken.mPenState, cChickenRun::kPenned);
    EXPECT_EQ(lua("g_level.coopFeathers2.restartEmitter"), "true");
    EXPECT_EQ(lua("g_level.coopFeathers1"), "nil");

    Chicken& other = single.getChicken(1);
    other.mCoopIndex = 0;
    single.penChicken(other);
    EXPECT_EQ(lua("g_level.run.scores[1]"), "7");
    EXPECT_EQ(lua("g_level.coopFeathers1.restartEmitter"), "true");
    EXPECT_EQ(lua("g_level.coopFeathers1.isActive"), "true");
    EXPECT_EQ(single.getChickenCount(), 2);
    single.destroy();

    entitytest::run(mScript, "g_level.run.numPlayers = 2; g_level.run.scores = nil");
    cChickenRun& two = make();
    for (int coop : {0, 0, 1})
    {
        Chicken& c = two.getChicken(coop == 0 ? 0 : 2);
        c.mCoopIndex = static_cast<uint8_t>(coop);
        two.penChicken(c);
    }
    EXPECT_EQ(lua("g_level.run.scores[1]"), "2");
    EXPECT_EQ(lua("g_level.run.scores[2]"), "1");
}

// Must show: with no chicken at the start, one drops in per interval from
// above the screen until all five slots are in play; a full field drops
// none until a chicken is penned.
TEST_F(ChickenRunTest, ChickensDropInOnePerInterval)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 0; g_level.run.maxNumChickens = 5; "
                             "g_level.run.respawnBaseTime = 1; g_level.run.respawnRandomTime = 0");
    cChickenRun& run = make();
    EXPECT_EQ(inPlay(run), 0);
    for (int second = 1; second <= 7; ++second)
    {
        for (int quarter = 0; quarter < 4; ++quarter)
            run.update(0.0f, 0.25f);
        const int expected = second < 5 ? second : 5;
        ASSERT_EQ(inPlay(run), expected) << second;
        if (second <= 5)
        {
            // The newest is the lowest slot that was penned.
            const Chicken& c = run.getChicken(second - 1);
            EXPECT_EQ(c.mMode, cChickenRun::kDroppingIn);
            EXPECT_EQ(c.mX, c.mTargetX);
            // Placed at −12 − 50u, then one step of its fall.
            const float placed = c.mY - c.mVelY * 0.25f;
            EXPECT_LE(placed, -12.0f + 1e-3f);
            EXPECT_GE(placed, -62.0f - 1e-3f);
        }
    }
    run.destroy();

    entitytest::run(mScript, "g_level.run.startNumChickens = 5");
    cChickenRun& full = make();
    for (int frame = 0; frame < 40; ++frame)
        full.update(0.0f, 0.25f);
    EXPECT_EQ(inPlay(full), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(full.getChicken(i).mMode, cChickenRun::kDroppingIn);
    Chicken& penned = full.getChicken(3);
    penned.mCoopIndex = 0;
    full.penChicken(penned);
    EXPECT_EQ(inPlay(full), 4);
    for (int frame = 0; frame < 4; ++frame)
        full.update(0.0f, 0.25f);
    EXPECT_EQ(inPlay(full), 5);
    EXPECT_EQ(full.getChicken(3).mMode, cChickenRun::kDroppingIn);
}

// ---------------------------------------------------------------------------
// Drawing: the calls of one render
// ---------------------------------------------------------------------------

class ChickenRunDrawTest : public ChickenRunTest
{
protected:
    ChickenRunDrawTest()
    {
        const uint8_t white[4] = {255, 255, 255, 255};
        mTextures.add("ref", 32, 32, white);
        for (const char* name : {"walk01", "walk02", "walk03", "walk04", "walk05", "scared01", "scared02",
                                 "scared03", "shadow"})
            mTextures.add(name, 32, 32, white);
        startTestDisplay();
        mDraw.init();
        mDraw.mWii.setPrimitiveProjection(0.0f, -1.0f);
    }
    ~ChickenRunDrawTest() override
    {
        GXHostSetRecording(false);
        mDraw.shutdown();
        stopTestDisplay();
    }

    // One render with the draw interface's and the processor's records.
    void render(cChickenRun& run)
    {
        mDraw.startRecording();
        GXHostSetRecording(true);
        run.render();
        GXHostSetRecording(false);
        mRecords = mDraw.getRecords();
        mDraw.stopRecording();
        mCalls.clear();
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
            mCalls.emplace_back(GXHostRecordedCall(i));
    }

    // The textures bound, in order.
    std::vector<const void*> bound() const
    {
        std::vector<const void*> textures;
        for (const sHcDrawRecord& r : mRecords)
            if (r.mCall == eHcDrawCall::setTexture && r.mStage == 0)
                textures.push_back(r.mObject);
        return textures;
    }

    // The calls named `name`, in order.
    std::vector<std::string> named(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& call : mCalls)
            if (call.rfind(name + "(", 0) == 0)
                out.push_back(call);
        return out;
    }

    herdingtest::cTestTextures mTextures;
    cHcDrawInterface& mDraw = cHcDrawInterface::mSingleInstance;
    std::vector<sHcDrawRecord> mRecords;
    std::vector<std::string> mCalls;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ChickenRunDrawTest);
// Must show: the frame's texture is "%s%02i" of the stem and the frame.
TEST_F(ChickenRunDrawTest, TheFrameNamesTheTexture)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 1");
    cChickenRun& run = make();
    Chicken& c = run.getChicken(0);
    const struct
    {
        int frame;
        float fear;
        const char* texture;
    } cases[] = {{5, 0.0f, "walk05"}, {1, 0.0f, "walk01"}, {2, 10.0f, "scared02"}};
    for (const auto& k : cases)
    {
        c.mFrame = static_cast<uint8_t>(k.frame);
        c.mFear = k.fear;
        render(run);
        EXPECT_EQ(bound(), std::vector<const void*>{cHcTexture::find(cFxName<char>(k.texture))}) << k.texture;
    }
}

// Must show: heading right (0 < angle < π) draws with u from −1 to 0, which
// the mirrored addressing flips; exactly up or down does not.
TEST_F(ChickenRunDrawTest, ChickensHeadingRightAreMirrored)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 1");
    cChickenRun& run = make();
    const struct
    {
        float angle;
        bool mirrored;
    } cases[] = {{0.5f, true},   {1.5707964f, true},           {3.1415f, true}, {0.0f, false},
                 {-0.5f, false}, {static_cast<float>(M_PI), false}, {-1.5707964f, false}};
    for (const auto& k : cases)
    {
        run.getChicken(0).mAngle = k.angle;
        render(run);
        const std::vector<std::string> uvs = named("GXTexCoord2f32");
        ASSERT_EQ(uvs.size(), 4u);
        // Top left, then bottom right; half a texel of 32 added.
        char topLeft[64];
        char bottomRight[64];
        std::snprintf(topLeft, sizeof topLeft, "GXTexCoord2f32(%g, %g)", k.mirrored ? -0.984375 : 0.015625,
                      0.015625);
        std::snprintf(bottomRight, sizeof bottomRight, "GXTexCoord2f32(%g, %g)", k.mirrored ? 0.015625 : 1.015625,
                      1.015625);
        EXPECT_EQ(uvs[0], topLeft) << k.angle;
        EXPECT_EQ(uvs[2], bottomRight) << k.angle;
    }
}

// Must show: the filter modes and the address modes are put back, and the
// frame's alpha mode is off after the draw.
TEST_F(ChickenRunDrawTest, RenderRestoresTheStatesItChanges)
{
    cChickenRun& run = make();
    mDraw.setFilterMode(HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_DISABLE, 0,
                        false);
    render(run);
    eHcFilterMode mag, min, mip;
    mDraw.getFilterMode(mag, min, mip, 0);
    EXPECT_EQ(mag, HC_FILTER_MODE_NEAREST_POINT);
    EXPECT_EQ(min, HC_FILTER_MODE_NEAREST_POINT);
    EXPECT_EQ(mip, HC_FILTER_MODE_DISABLE);
    for (int stage = 0; stage < cHcDrawInterfaceWii::kStages; ++stage)
    {
        EXPECT_EQ(mDraw.mWii.mStages[stage].mAddressS, HC_TEXTURE_ADDR_MODE_WRAP) << stage;
        EXPECT_EQ(mDraw.mWii.mStages[stage].mAddressT, HC_TEXTURE_ADDR_MODE_WRAP) << stage;
    }
    const std::vector<std::string> blends = named("GXSetBlendMode");
    ASSERT_FALSE(blends.empty());
    EXPECT_EQ(blends.back(), "GXSetBlendMode(0, 1, 0, 0)");
    EXPECT_EQ(bound().size(), 4u) << "the four chickens in play";

    entitytest::run(mScript, "g_level.run.visible = false");
    run.update(0.0f, 0.0f);
    render(run);
    EXPECT_TRUE(mCalls.empty());
}

// Must show: a chicken dropping in is drawn with the scared frames and its
// shadow at the landing point moved 12 px down, at alpha 0.4.
TEST_F(ChickenRunDrawTest, ADroppingChickenCastsItsShadowOnItsLandingPoint)
{
    entitytest::run(mScript, "g_level.run.startNumChickens = 0; g_level.run.maxNumChickens = 1");
    cChickenRun& run = make();
    run.setRespawnTimer(0.0f);
    run.update(0.0f, 1.0f / 60.0f);
    const Chicken& c = run.getChicken(0);
    ASSERT_EQ(c.mMode, cChickenRun::kDroppingIn);
    render(run);
    // Its frame already ran on in the fall.
    const std::string frame = "scared0" + std::to_string(c.mFrame);
    const std::vector<const void*> expected = {cHcTexture::find(cFxName<char>(frame.c_str())),
                                               cHcTexture::find(cFxName<char>("shadow"))};
    ASSERT_EQ(bound(), expected);
    // The shadow's corners come last; the reference scale makes it 24 × 24.
    const std::vector<std::string> corners = named("GXPosition3f32");
    ASSERT_EQ(corners.size(), 8u);
    char topLeft[96];
    std::snprintf(topLeft, sizeof topLeft, "GXPosition3f32(%g, %g, 0)", c.mTargetX + 12.0f - 12.0f,
                  c.mTargetY + 12.0f + 12.0f - 12.0f);
    EXPECT_EQ(corners[4], topLeft);
    const std::vector<std::string> colours = named("GXColor4u8");
    ASSERT_EQ(colours.size(), 8u);
    EXPECT_EQ(colours[0], "GXColor4u8(255, 255, 255, 255)");
    EXPECT_EQ(colours[4], "GXColor4u8(255, 255, 255, 102)");
}

// Must show: the debug overlay's edges are red, blue and green in turn.
TEST_F(ChickenRunDrawTest, TheDebugOverlayColoursEdgesInTurn)
{
    entitytest::run(mScript, "g_level.run.drawDebugInfo = true; g_level.run.startNumChickens = 0");
    cChickenRun& run = make();
    render(run);
    std::vector<std::string> lineColours;
    for (size_t i = 0; i < mCalls.size(); ++i)
        if (mCalls[i] == "GXBegin(168, 0, 2)")
            for (size_t j = i + 1; j < mCalls.size(); ++j)
                if (mCalls[j].rfind("GXColor4u8(", 0) == 0)
                {
                    lineColours.push_back(mCalls[j]);
                    break;
                }
    ASSERT_EQ(lineColours.size(), 28u);
    const char* const turn[3] = {"GXColor4u8(255, 0, 0, 255)", "GXColor4u8(0, 0, 255, 255)",
                                 "GXColor4u8(0, 255, 0, 255)"};
    for (size_t e = 0; e < lineColours.size(); ++e)
        EXPECT_EQ(lineColours[e], turn[e % 3]) << e;
}

} // namespace
