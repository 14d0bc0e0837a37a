// Particle emitters: starting, stopping and restarting their effect as
// their table says, "playedOnce", the frame of reference following the
// frame, and a level of emitters built and torn down on another thread while
// frames run.

#include "entities/effects/particle_emitter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "entities/effects/particle_manager.h"
#include "entities/effects/particle_manager_entity.h"
#include "entities/factory.h"
#include "particles/runtime/frame_of_reference.h"
#include "tests/entities/effects/particle_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cLuaParticleEmitter;
using entitytest::eval;
using entitytest::run;

// Handles registered with the library.
int handleCount()
{
    // Walks the library's list of validated handles from mFirst. Tests compare counts to see
    // handles registered and released.
    int count = 0;
    for (CValidatedFoR* h = CValidatedFoR::mFirst; h != nullptr; h = h->mpNextHandle)
        ++count;
    return count;
}

class ParticleEmitterTest : public particletest::ParticleTest
{
protected:
    static constexpr int kMaxFrames = 50;

    void SetUp() override
    {
        ParticleTest::SetUp();
        // A particle manager exists before any emitter, and g_level starts empty so that make can
        // add g_level.e.
        makeManager();
        run(mScript, "g_level = {}");
    }

    void TearDown() override
    {
        // Every entity left in the level is destroyed before the base fixture's teardown runs.
        Entity::cIterator it(mLevel);
        while (it.next())
            (*it)->destroy();
        ParticleTest::TearDown();
    }

    // An emitter of the effect fx/Burst that reads its table and writes
    // back every frame, with the fields given.
    cLuaParticleEmitter* make(const std::string& fields)
    {
        // The fields are pasted into the Lua table. Frequency 1 both ways makes each update read
        // fields such as isActive and write back values such as playedOnce.
        run(mScript, "g_level.e = { quembraNamespace = 'fx', quembraEmitter = 'Burst', writeToCppFrequency = 1, "
                     "readFromCppFrequency = 1, " +
                         fields + " }");
        mEmitter = static_cast<cLuaParticleEmitter*>(
            cLuaParticleEmitter::createFromLua(mLevel, mScript, "g_level/e", nullptr));
        return mEmitter;
    }

    // One frame as a level runs it: the manager's entity, then the emitter.
    void frame(float step = 0.016f)
    {
        // The manager updates before the emitter, as a level runs them; the emitter takes the step
        // as its second argument.
        mManager->update(step);
        mEmitter->update(0.0f, step);
    }

    bool playing() const
    {
        // A handle alone is not enough to count as playing: its key particle must still be
        // present.
        return mEmitter->getHandle() != nullptr && mEmitter->getHandle()->GetKeyParticle() != nullptr;
    }

    // Valid only while a handle exists, since it dereferences the handle and its frame of
    // reference unchecked.
    const CParticleFoR& frameOfReference() const { return *mEmitter->getHandle()->GetFoR(); }

    // Runs frames until an update finds the effect ended; false when it does
    // not end.
    bool runUntilFoundEnded()
    {
        // Waits at most kMaxFrames (50) frames, so an effect that never ends fails the caller's
        // assert instead of looping forever.
        for (int i = 0; i < kMaxFrames; ++i)
        {
            frame();
            if (!mEmitter->isStarted() || !playing())
                return true;
        }
        return false;
    }

    std::string playedOnce() { return eval(mScript, "g_level.e.playedOnce"); }

    static void expectPosition(const FTVector& v, float x, float y, float z)
    {
        EXPECT_EQ(v.x, x);
        EXPECT_EQ(v.y, y);
        EXPECT_EQ(v.z, z);
    }

    // mLists and mScript are declared before mLevel, which is built from mLists, so they are
    // constructed first.
    Entity::cEntityMngr mLists;
    Script::cScript mScript{"particle emitter test"};
    Entity::iEntityOwner mLevel{mLists, 8, "g_level"};
    cLuaParticleEmitter* mEmitter = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ParticleEmitterTest);

TEST_F(ParticleEmitterTest, CreatedActiveStartsAtItsFirstNonZeroUpdateAsIfAtCreation)
{
    make("position = { x = 1, y = 2, z = 3 }, offset = { x = 0, y = 1, z = 0 }");
    EXPECT_TRUE(mEmitter->isStarted());
    // Built, perhaps on the worker: the library has not been touched.
    EXPECT_EQ(mEmitter->getHandle(), nullptr);
    // A zero step leaves the handle null; the effect waits for the first update with a non-zero
    // step.
    frame(0.0f);
    EXPECT_EQ(mEmitter->getHandle(), nullptr);
    frame();
    ASSERT_TRUE(playing());
    // Started at the frame's position plus the offset, then moved to the
    // frame's position by the same update.
    expectPosition(frameOfReference().GetOldPos(), 1.0f, 3.0f, 3.0f);
    expectPosition(frameOfReference().GetPos(), 1.0f, 2.0f, 3.0f);
    // Channel 0 holds 1, the value script channels keep when no channelData sets them.
    EXPECT_EQ(frameOfReference().mChannels[0], 1.0f);
}

TEST_F(ParticleEmitterTest, CreatedInactiveStartsOnlyAfterAnInactiveUpdateClearedItsGuard)
{
    make("isActive = false");
    EXPECT_FALSE(mEmitter->isStarted());
    // Created inactive, the restart guard is set. A zero step keeps it, the first non-zero
    // inactive update clears it, and only then can isActive = true start the effect.
    EXPECT_TRUE(mEmitter->getRestartGuard());
    frame(0.0f);
    EXPECT_TRUE(mEmitter->getRestartGuard());
    frame();
    EXPECT_FALSE(mEmitter->getRestartGuard());
    EXPECT_FALSE(mEmitter->isStarted());
    EXPECT_EQ(mEmitter->getHandle(), nullptr);
    run(mScript, "g_level.e.isActive = true");
    frame();
    EXPECT_TRUE(mEmitter->isStarted());
    EXPECT_TRUE(playing());
}

TEST_F(ParticleEmitterTest, CreatedInactiveAndActiveAtItsFirstUpdateStaysIdle)
{
    make("isActive = false");
    // Active again before any update, so no inactive update ever clears the guard and three frames
    // start nothing.
    run(mScript, "g_level.e.isActive = true");
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_FALSE(mEmitter->isStarted());
    EXPECT_FALSE(playing());
}

TEST_F(ParticleEmitterTest, AnEndedEffectStaysEndedWhileActiveAndRestartsAfterAnInactiveUpdate)
{
    make("");
    frame();
    ASSERT_TRUE(playing());
    ASSERT_TRUE(runUntilFoundEnded());
    // Further active frames after the end leave it stopped; an inactive update followed by an
    // active one restarts it.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_FALSE(mEmitter->isStarted());
    EXPECT_FALSE(playing());
    run(mScript, "g_level.e.isActive = false");
    frame();
    run(mScript, "g_level.e.isActive = true");
    frame();
    EXPECT_TRUE(mEmitter->isStarted());
    EXPECT_TRUE(playing());
}

TEST_F(ParticleEmitterTest, ARepeatingEffectRestartsAtThePositionPlusTheOffsetInTheUpdateThatFindsItEnded)
{
    make("repeatEffect = true, position = { x = 1, y = 2, z = 3 }, offset = { x = 0, y = 10, z = 0 }");
    frame();
    ASSERT_TRUE(playing());
    // Steps until isFinished. A repeating effect restarts in that same update, so it still plays,
    // at the position plus the offset: (1, 2 + 10, 3).
    for (int i = 0; i < kMaxFrames && !mEmitter->isFinished(); ++i)
        frame();
    ASSERT_TRUE(mEmitter->isFinished());
    ASSERT_TRUE(playing());
    expectPosition(frameOfReference().GetPos(), 1.0f, 12.0f, 3.0f);
    frame();
    // If the effect is still playing on the next update, it has moved to the plain position (1, 2,
    // 3).
    if (playing())
        expectPosition(frameOfReference().GetPos(), 1.0f, 2.0f, 3.0f);
}

TEST_F(ParticleEmitterTest, PlayedOnceComesAnUpdateAfterANaturalEndAndOnlyOnce)
{
    make("");
    frame();
    ASSERT_TRUE(runUntilFoundEnded());
    // The update that found the end returned early.
    EXPECT_EQ(playedOnce(), "nil");
    frame();
    // The update after the end writes playedOnce = true.
    EXPECT_EQ(playedOnce(), "true");
    // Written once: a later stop does not write it again.
    run(mScript, "g_level.e.playedOnce = false g_level.e.isActive = false");
    frame();
    run(mScript, "g_level.e.isActive = true");
    frame();
    ASSERT_TRUE(playing());
    run(mScript, "g_level.e.isActive = false");
    frame();
    // After the reset to false, a stop, a restart and another stop leave playedOnce false.
    EXPECT_EQ(playedOnce(), "false");
}

TEST_F(ParticleEmitterTest, PlayedOnceComesInTheSameUpdateAsAStop)
{
    make("");
    frame();
    ASSERT_TRUE(playing());
    CParticleFoR* effect = mEmitter->getHandle()->GetFoR();
    run(mScript, "g_level.e.isActive = false");
    // Stopping a playing effect writes playedOnce = true in that same update, and the effect is
    // given death mode 2.
    frame();
    EXPECT_EQ(playedOnce(), "true");
    EXPECT_FALSE(mEmitter->isStarted());
    EXPECT_EQ(effect->muDeathMode, 2);
}

TEST_F(ParticleEmitterTest, ATimeStepOfZeroChangesNothing)
{
    make("isActive = false");
    // The first non-zero inactive frame clears the guard. The zero step after isActive = true
    // neither starts the effect nor writes playedOnce.
    frame();
    run(mScript, "g_level.e.isActive = true");
    frame(0.0f);
    EXPECT_FALSE(mEmitter->isStarted());
    EXPECT_EQ(playedOnce(), "nil");
}

TEST_F(ParticleEmitterTest, AScaleOfTwoInXDoublesTheFirstColumnOfTheOrientation)
{
    make("scale = { x = 2, y = 1, z = 1 }, orientation = { x = 0.3, y = 0.5, z = 0.2 }");
    frame();
    ASSERT_TRUE(playing());
    cFxMatrix4x4 rotation;
    mEmitter->calculateMatrixRotationOnly(rotation);
    const FTMatrix& handed = frameOfReference().GetOrientation();
    // handed.m[i][j] equals rotation.m[4 * j + i], the transposed 3 × 3 part, with column 0
    // multiplied by the x scale 2.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(handed.m[i][0], 2.0f * rotation.m[i]);
        EXPECT_FLOAT_EQ(handed.m[i][1], rotation.m[4 + i]);
        EXPECT_FLOAT_EQ(handed.m[i][2], rotation.m[8 + i]);
    }
}

TEST_F(ParticleEmitterTest, ChannelDataSetsTheFourScriptChannelsAndIgnoresOtherEntries)
{
    // Only the first entry applies. A string value, channel 7, a missing channel, channel -1 and
    // the bare 5 are skipped, so channel 2 gets 0.5 and channels 0, 1, 3 and 7 keep 1.
    make("channelData = { { channel = 2, value = 0.5 }, { channel = 3, value = 'x' }, { channel = 7, value = 9 },"
         " { value = 4 }, { channel = -1, value = 6 }, 5 }");
    frame();
    ASSERT_TRUE(playing());
    const CParticleFoR& f = frameOfReference();
    EXPECT_EQ(f.mChannels[2], 0.5f);
    for (int channel : {0, 1, 3, 7})
        EXPECT_EQ(f.mChannels[channel], 1.0f) << channel;
}

TEST_F(ParticleEmitterTest, AMissingEffectStartsNothingAndReportsPlayedOnceAnUpdateLater)
{
    // With no effect named Absent, nothing plays and isFinished is set in the first update;
    // playedOnce follows an update later, as after a natural end.
    make("quembraEmitter = 'Absent'");
    frame();
    EXPECT_FALSE(playing());
    EXPECT_TRUE(mEmitter->isFinished());
    EXPECT_EQ(playedOnce(), "nil");
    frame();
    EXPECT_EQ(playedOnce(), "true");
}

TEST_F(ParticleEmitterTest, StartingItsEffectHandsTheSystemToItsLevel)
{
    // The lobby's effect, the system last drawn for the lobby.
    particletest::sBareLevel lobby, round;
    // lobbys holds an effect created while the manager was steered to the lobby level, and
    // endSteeringFrame closes that frame.
    CValidatedFoR lobbys;
    cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f), direction(1.0f, 0.0f, 0.0f, 1.0f);
    mManager->steer(&lobby);
    ASSERT_NE(mManager->createParticleEmitter("fx", "Burst", lobbys, position, direction), nullptr);
    mManager->endSteeringFrame();

    // An emitter of the round's level starts before anything else of the
    // round touches the system: the lobby's effect goes, its own plays.
    run(mScript, "g_level.e = { quembraNamespace = 'fx', quembraEmitter = 'Burst' }");
    Entity::sFactoryData data;
    data.mLevel = &round;
    // data.mLevel = &round ties the emitter to the round's level. Its update runs without any
    // manager update before it.
    mEmitter = static_cast<cLuaParticleEmitter*>(
        cLuaParticleEmitter::createFromLua(mLevel, mScript, "g_level/e", &data));
    mEmitter->update(0.0f, 0.016f);
    // The lobby's key particle is gone and this emitter's own effect plays.
    EXPECT_EQ(lobbys.GetKeyParticle(), nullptr);
    EXPECT_TRUE(playing());
}

TEST_F(ParticleEmitterTest, DestroyingAPlayingEmitterKillsItsEffectAndReleasesItsHandle)
{
    // A playing emitter adds one handle; destroy releases it and gives its effect death mode 2.
    const int before = handleCount();
    make("");
    frame();
    ASSERT_TRUE(playing());
    CParticleFoR* effect = mEmitter->getHandle()->GetFoR();
    EXPECT_EQ(handleCount(), before + 1);
    mEmitter->destroy();
    mEmitter = nullptr;
    EXPECT_EQ(handleCount(), before);
    EXPECT_EQ(effect->muDeathMode, 2);
}

// The test heaps are not thread-safe; the game's Lua heaps are. While two
// scripts run on two threads, their blocks come from this one.
class cLockedHeap : public cFxMemoryHeapPassThru
{
public:
    void* alloc(int size) override
    {
        // alloc, free and realloc each take the same mutex, so two threads never run inside the
        // base heap at once.
        const std::lock_guard<std::mutex> hold(mLock);
        return cFxMemoryHeapPassThru::alloc(size);
    }
    void free(void* p, int size) override
    {
        const std::lock_guard<std::mutex> hold(mLock);
        cFxMemoryHeapPassThru::free(p, size);
    }
    void* realloc(void* p, int oldSize, int newSize) override
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return cFxMemoryHeapPassThru::realloc(p, oldSize, newSize);
    }

private:
    std::mutex mLock;
};

// A level's effects table: a manager entity, two active emitters (one
// repeating) and an inactive one.
const char kLevelEffects[] =
    "g_fx = { data = { creationOrder = { { name = 'particles' }, { name = 'a' }, { name = 'b' }, { name = 'c' } } },"
    " particles = { cppType = 'particleManager_quembra' },"
    " a = { cppType = 'particleEmitter', quembraNamespace = 'fx', quembraEmitter = 'Burst', repeatEffect = true },"
    " b = { cppType = 'particleEmitter', quembraNamespace = 'fx', quembraEmitter = 'Burst' },"
    " c = { cppType = 'particleEmitter', quembraNamespace = 'fx', quembraEmitter = 'Burst', isActive = false } }";

ENGINE_TEST_STARTS_THREADS(ParticleEmitterTest, ALevelBuiltAndTornDownOnAnotherThreadWhileFramesRun);
TEST_F(ParticleEmitterTest, ALevelBuiltAndTornDownOnAnotherThreadWhileFramesRun)
{
    // As the game runs: strings are shared with the worker.
    cFxString<char>::setThreadSafety(true);
    cFxString<char16_t>::setThreadSafety(true);
    // The locked heap is static and created on the first run only, then kept for any later run in
    // the process. 1 << 28 is 268435456 bytes.
    static cLockedHeap* luaHeap = nullptr;
    if (luaHeap == nullptr)
    {
        luaHeap = new cLockedHeap();
        luaHeap->init("TestLockedLua", 1 << 28);
    }
    cFxMemoryHeap* const savedSmall = Mem::luaSmallAllocs;
    cFxMemoryHeap* const savedLarge = Mem::luaLargeAllocs;
    // Both Lua heaps point at the locked heap until the end of the test, where the saved ones are
    // put back.
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = luaHeap;
    make("repeatEffect = true");
    // The main emitter is already playing when the count is taken, so handlesBefore includes its
    // handle.
    frame();
    const int handlesBefore = handleCount();

    Entity::sFactoryData data;
    // The level's entities are handed the fixture's manager.
    data.mParticleMngr = mManager.get();
    Entity::iEntityOwner level(mLists, 8, "g_fx");
    Script::cScript* levelScript = nullptr;
    std::atomic<bool> built{false};
    // The builder creates the script and every entity of kLevelEffects while the main thread keeps
    // running frames. built is atomic so that the loop sees the store.
    std::thread builder([&] {
        levelScript = new Script::cScript("particle level");
        run(*levelScript, kLevelEffects);
        Entity::luaFactory_createAllEntitiesInTable(level, *levelScript, "g_fx", &data);
        built.store(true);
    });
    int concurrentFrames = 0;
    while (!built.load())
    {
        frame();
        ++concurrentFrames;
    }
    builder.join();

    auto* a = dynamic_cast<cLuaParticleEmitter*>(level.contains("a"));
    auto* b = dynamic_cast<cLuaParticleEmitter*>(level.contains("b"));
    auto* c = dynamic_cast<cLuaParticleEmitter*>(level.contains("c"));
    ASSERT_NE(level.contains("particles"), nullptr);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // Three rounds update every level entity and the main emitter. Active a gains a handle,
    // inactive c has none, and the handle count grows.
    for (int i = 0; i < 3; ++i)
    {
        Entity::cIterator it(level);
        while (it.next())
            (*it)->update(0.0f, 0.016f);
        mEmitter->update(0.0f, 0.016f);
    }
    EXPECT_NE(a->getHandle(), nullptr);
    EXPECT_EQ(c->getHandle(), nullptr);
    EXPECT_GT(handleCount(), handlesBefore);

    std::atomic<bool> tornDown{false};
    // The unloader unloads and destroys each entity, then deletes the level's script, while frames
    // keep running.
    std::thread unloader([&] {
        Entity::cIterator it(level);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        delete levelScript;
        tornDown.store(true);
    });
    while (!tornDown.load())
    {
        frame();
        ++concurrentFrames;
    }
    unloader.join();
    // The kills and handles the other thread queued go at the next update.
    frame();
    // After that frame the count is back to handlesBefore. concurrentFrames above zero shows that
    // frames ran alongside the other thread.
    EXPECT_EQ(handleCount(), handlesBefore);
    EXPECT_GT(concurrentFrames, 0);
    Mem::luaSmallAllocs = savedSmall;
    Mem::luaLargeAllocs = savedLarge;
}

} // namespace
