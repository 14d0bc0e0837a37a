// The animation component: playing records on channels (one-shots, loops,
// blends, the bind pose, forced times), the blend weights it hands the
// controller, root displacements, and the boot-time sound events it plays.
#include "entities/anims/comp_anims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "entities/models/comp_model.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/animation.h"
#include "scene/animation/shape_animation_controller.h"
#include "services/audio/audio_manager.h"
#include "tests/entities/anims/two_bone_clip.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cCompAnims;
using Entity::eAnimInterruptible_Yes;


class CompAnimsTest : public modelentitytest::cModelEntityTest
{
protected:
    CompAnimsTest()
    {
        cShapeAnimationController::staticInit();
        // Resetting the globals here and again in the destructor starts each test with empty
        // event, sound and anim tables, which the counts checked later (96 events, one anim)
        // depend on.
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
        // The expectations below fix what these clips give the arm: walk puts it at x 3 at 0.3 s
        // and 5 at 0.5 s, run at 103 at 0.3 s, and idle at 50 at time 0.
        animtest::writeTwoBoneClip("walk", 1.0f, 1.0f);
        animtest::writeTwoBoneClip("run", 1.0f, 1.0f, 100.0f);
        animtest::writeTwoBoneClip("idle", 1.0f, 0.0f, 50.0f);
        animtest::writeTwoBoneClip("still", 0.0f, 1.0f);
        // The geometry lives on the fixture's heap and is released by unloadGeom in the
        // destructor, before the globals are reset.
        mModel.forceSetGeom(mHeap);
        cHcGeometry* geometry = mModel.getGeom();
        // Bone 0 gets parent -1 and bone 1 gets parent 0, so the arm hangs below the root. Both
        // start from identity source transforms, so only the clips move them.
        for (int i = 0; i < 2; ++i)
        {
            geometry->mTransformDependencies[i] = i - 1;
            geometry->mSourceLToPTransforms[i] = gIdentity;
        }
    }
    ~CompAnimsTest() override
    {
        mModel.unloadGeom();
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
    }

    // The records named, loaded.
    void add(cCompAnims& anims, std::initializer_list<const char*> names)
    {
        // Every name shares the "@app:anims/" prefix. One loadAssets call covers them all, and a
        // record whose file fails to load still holds its slot.
        for (const char* name : names)
            anims.addAnim("@app:anims/", name);
        anims.loadAssets(mHeap);
    }

    // The arm's posed x translation.
    float armX(const cCompAnims& anims) const
    {
        // Element 12 is the x of the translation row. The world-space check further down reads
        // m[12] and m[13] the same way.
        return anims.getAnimController()->getLocalTransforms()[1].m[12];
    }

    // The first vector is the model's position (1, 2, 3). The world-space expectation adds the 1
    // in x and the 2 in y.
    Entity::cCompModel mModel{"bones", "", cFxVector4(1, 2, 3, 1), cFxVector4(0, 0, 0, 0),
                              cFxVector4(1, 1, 1, 1)};
};
ENGINE_TEST_SUITE_STARTS_THREADS(CompAnimsTest);

// The capacity is 2. A repeated name returns its existing index even under another path, and a
// third distinct name gets -1 without raising the count.
TEST_F(CompAnimsTest, RecordsAreAddedOnceByNameWithinTheCapacity)
{
    cCompAnims anims(mModel, 2);
    EXPECT_EQ(anims.addAnim("@app:anims/", "walk"), 0);
    EXPECT_EQ(anims.addAnim("@app:anims/", "run"), 1);
    EXPECT_EQ(anims.addAnim("@app:other/", "walk"), 0);
    EXPECT_EQ(anims.addAnim("@app:anims/", "idle"), -1);
    EXPECT_EQ(anims.getAnimCount(), 2);
}

// The missing file leaves mAnimation null, but the controller still counts two animations, so walk
// keeps index 1. Starting record 0 does nothing, while walk poses the arm at 5 after 0.5 s.
TEST_F(CompAnimsTest, ARecordWhoseFileDidNotLoadNeverPlaysAndKeepsItsSlot)
{
    cCompAnims anims(mModel, 3);
    add(anims, {"missing", "walk"});
    EXPECT_EQ(anims.getAnim(0).mAnimation, nullptr);
    EXPECT_EQ(anims.getAnimController()->getAnimationCount(), 2u);
    anims.startPlaying(0, Entity::eAnimStyle_Forward, 0, eAnimInterruptible_Yes);
    EXPECT_FALSE(anims.isPlaying(0));
    anims.startPlaying(1, Entity::eAnimStyle_Forward, 0, eAnimInterruptible_Yes);
    anims.updateAnimation(0.5f, false, 0.0f);
    EXPECT_NEAR(armX(anims), 5.0f, 1e-4f);
    anims.unloadAssets();
}

TEST_F(CompAnimsTest, OneShotsStopAtTheirEndAndLoopsWrapCountingEveryWrap)
{
    const struct
    {
        Entity::eAnimStyle style;
        float step;
        bool playing;
        float time;
        int loops;
    } cases[] = {
        {Entity::eAnimStyle_Forward, 1.2f, false, 1.0f, 0},
        {Entity::eAnimStyle_Reverse, 1.2f, false, 0.0f, 0},
        {Entity::eAnimStyle_ForwardLooped, 2.5f, true, 0.5f, 2},
        {Entity::eAnimStyle_ReverseLooped, 2.25f, true, 0.75f, 2},
        {Entity::eAnimStyle_ForwardLooped, 5000.25f, true, 0.25f, 5000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.style) + " by " + std::to_string(c.step));
        cCompAnims anims(mModel, 1);
        add(anims, {"walk"});
        anims.startPlaying(0, c.style, 0, eAnimInterruptible_Yes);
        anims.updateAnimation(c.step, false, 0.0f);
        EXPECT_EQ(anims.isPlaying(0), c.playing);
        EXPECT_NEAR(anims.getAnim(0).mTime, c.time, 1e-3f);
        EXPECT_EQ(anims.getAnim(0).mLoopCount, c.loops);
        // Once a forward one-shot has stopped, its progress is exactly 1.
        if (c.style == Entity::eAnimStyle_Forward)
        {
            EXPECT_EQ(anims.getAnimProgress(0), 1.0f);
        }
        // Unloaded inside the loop because each iteration builds a fresh component on the same
        // model.
        anims.unloadAssets();
    }
}

// Walking "still" by 0.5 s must end, not spin forever on a zero length. It leaves time 0 with a
// single wrap, and progress 1 instead of 0/0.
TEST_F(CompAnimsTest, ALoopOfNoDurationWrapsOnceAndReportsFullProgress)
{
    cCompAnims anims(mModel, 1);
    add(anims, {"still"});
    anims.startPlaying(0, Entity::eAnimStyle_ForwardLooped, 0, eAnimInterruptible_Yes);
    anims.updateAnimation(0.5f, false, 0.0f);
    EXPECT_TRUE(anims.isPlaying(0));
    EXPECT_EQ(anims.getAnim(0).mTime, 0.0f);
    EXPECT_EQ(anims.getAnim(0).mLoopCount, 1);
    EXPECT_EQ(anims.getAnimProgress(0), 1.0f);
    anims.unloadAssets();
}

// Idle, as the bind pose, restarts every frame, so its time stays 0 and the arm sits at 50. Walk
// on channel 0 displaces it (arm 3 at 0.3 s), and once walk ends after 1.3 s the bind pose plays
// again.
TEST_F(CompAnimsTest, TheBindPoseFillsInWhileNoFullAnimationPlaysOnItsChannel)
{
    cCompAnims anims(mModel, 2);
    add(anims, {"idle", "walk"});
    anims.setBindposeIndex(0, 0);
    for (int frame = 0; frame < 2; ++frame)
    {
        anims.updateAnimation(0.4f, false, 0.0f);
        EXPECT_TRUE(anims.isPlaying(0));
        EXPECT_EQ(anims.getAnim(0).mTime, 0.0f) << "restarted each frame";
        EXPECT_NEAR(armX(anims), 50.0f, 1e-4f);
    }
    anims.startPlaying(1, Entity::eAnimStyle_Forward, 0, eAnimInterruptible_Yes);
    anims.updateAnimation(0.3f, false, 0.0f);
    EXPECT_FALSE(anims.isPlaying(0));
    EXPECT_NEAR(armX(anims), 3.0f, 1e-4f);
    anims.updateAnimation(1.0f, false, 0.0f);
    EXPECT_FALSE(anims.isPlaying(1));
    EXPECT_TRUE(anims.isPlaying(0));
    anims.unloadAssets();
}

TEST_F(CompAnimsTest, AForcedTimePosesWhileTheRecordsOwnTimeAdvances)
{
    cCompAnims anims(mModel, 1);
    add(anims, {"walk"});
    anims.startPlaying(0, Entity::eAnimStyle_ForwardLooped, 0, eAnimInterruptible_Yes);
    // The record advances by the 0.1 s step, but the pose is taken at the forced 0.5 s, giving
    // walk's 5.
    anims.updateAnimation(0.1f, true, 0.5f);
    EXPECT_NEAR(anims.getAnim(0).mTime, 0.1f, 1e-6f);
    EXPECT_NEAR(armX(anims), 5.0f, 1e-4f);
    anims.updateWorldTransform(false);
    // The arm's world matrix: its pose below the root, the model at (1, 2, 3).
    const sMatrix4x4& arm = anims.getAnimController()->getFinalTransforms()[2];
    EXPECT_NEAR(arm.m[12], 1 + 4 + 5, 1e-4f);
    EXPECT_NEAR(arm.m[13], 2 + 5, 1e-4f);
    anims.unloadAssets();
}

// Strengths 0.25 and 0.75 on one channel give weights (0.75, 1); strengths
// that sum to 0 give the later one no share instead of 0/0.
TEST_F(CompAnimsTest, StrengthsOnAChannelBecomeSharesOfTheBlend)
{
    // The second case gives both records zero strength. Only walk's 3 remains, so the later record
    // takes no share.
    const struct
    {
        float older, newer;
        float x;
    } cases[] = {{0.25f, 0.75f, 0.25f * 3 + 0.75f * 103}, {0.0f, 0.0f, 3.0f}};
    for (const auto& c : cases)
    {
        cCompAnims anims(mModel, 2);
        add(anims, {"walk", "run"});
        anims.startPlaying(0, Entity::eAnimStyle_ForwardLooped, 0, eAnimInterruptible_Yes);
        anims.updateAnimation(0.3f, false, 0.0f);
        // Run starts on the same channel 0 as walk. Its strength and rate are then set by hand,
        // the zero rate stopping any ramp, and its time is matched to walk's 0.3 s. A zero step
        // then poses the blend without advancing either.
        anims.startPlaying(1, Entity::eAnimStyle_ForwardLooped, 1.0f, false, 0, eAnimInterruptible_Yes);
        anims.getAnim(0).mStrength = c.older;
        anims.getAnim(1).mStrength = c.newer;
        anims.getAnim(1).mStrengthRate = 0.0f;
        anims.getAnim(1).mTime = 0.3f;
        anims.updateAnimation(0.0f, false, 0.0f);
        EXPECT_NEAR(armX(anims), c.x, 1e-3f);
        anims.unloadAssets();
    }
}

// Two forward one-shots on channels 0 and 1 have end displacements (1,0,2) and (2,0,2). The 2 s
// step ends both, and their sum (3,0,4) arrives as one event. A second read gives null and 0,
// because reading resets.
TEST_F(CompAnimsTest, EndingAnimationsReportTheirDisplacementOnceRead)
{
    cCompAnims anims(mModel, 2);
    add(anims, {"walk", "run"});
    for (int i = 0; i < 2; ++i)
    {
        anims.setTranslations(i, false, true);
        anims.getAnim(i).mEndDisplacement = cFxVector4(1.0f + i, 0.0f, 2.0f, 0.0f);
        anims.startPlaying(i, Entity::eAnimStyle_Forward, i, eAnimInterruptible_Yes);
    }
    anims.updateAnimation(2.0f, false, 0.0f);
    // Both ended before a read: one event holding both displacements.
    int count = -1;
    const Entity::sTranslationEvent* events = anims.getTranslationEventsAndReset(count);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(events[0].mDisplacement == cFxVector4(3.0f, 0.0f, 4.0f, 0.0f));
    EXPECT_EQ(anims.getTranslationEventsAndReset(count), nullptr);
    EXPECT_EQ(count, 0);
    anims.unloadAssets();
}

// Events are kept per animation in time order. "b" at 0.5 s, added after "step" at 0.5 s, lands
// before it. Two names give two animations however many events each has.
TEST_F(CompAnimsTest, EventsOfAnAnimationStaySortedWithALaterSameTimeEventFirst)
{
    const struct
    {
        float time;
        const char* sound;
    } added[] = {{0.5f, "step"}, {0.2f, "a"}, {0.5f, "b"}, {0.9f, "c"}, {0.1f, "d"}};
    for (const auto& event : added)
        cCompAnims::addEvent(cFxString<char16_t>("walk"), event.time, cFxString<char>(event.sound));
    cCompAnims::addEvent(cFxString<char16_t>("run"), 0.3f, cFxString<char>("e"));

    const Entity::sAnimWithSoundEvents* walk = Entity::findAnimSoundEvents(cFxString<char16_t>("walk"));
    ASSERT_NE(walk, nullptr);
    std::vector<std::string> order;
    // The list is circular and doubly linked: the walk ends on returning to mFirst, and each
    // node's next must point back to it.
    const Entity::sSoundEvent* event = walk->mFirst;
    do
    {
        order.push_back(event->mSoundName.getCStr());
        EXPECT_EQ(event->mNext->mPrevious, event);
        event = event->mNext;
    } while (event != walk->mFirst);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "a", "b", "step", "c"}));
    EXPECT_EQ(Entity::gCompAnims.mAnimCount, 2);
}

// Ninety-six events fill the event table. The later walk event and run's first event are both
// refused, so run is never added as an animation.
TEST_F(CompAnimsTest, TheTablesRefuseWhatTheyCannotHold)
{
    for (int i = 0; i < 96; ++i)
        cCompAnims::addEvent(cFxString<char16_t>("walk"), static_cast<float>(i), cFxString<char>("step"));
    cCompAnims::addEvent(cFxString<char16_t>("walk"), 0.5f, cFxString<char>("late"));
    cCompAnims::addEvent(cFxString<char16_t>("run"), 0.5f, cFxString<char>("late"));
    EXPECT_EQ(Entity::gCompAnims.mEventCount, 96);
    EXPECT_EQ(Entity::gCompAnims.mAnimCount, 1);

    // Five sounds fill the sound table. The sixth is refused, so looking it up fails, while the
    // first five stay in registration order by model name.
    for (int i = 0; i < 5; ++i)
        cCompAnims::registerAnimSound(cFxString<char>("step"), cFxString<char>(std::to_string(i).c_str()),
                                      cFxString<char16_t>("e"), cFxString<char16_t>("p"), 1.0f, 1.0f, 2.0f);
    cCompAnims::registerAnimSound(cFxString<char>("sixth"), cFxString<char>(""), cFxString<char16_t>("e"),
                                  cFxString<char16_t>("p"), 1.0f, 1.0f, 2.0f);
    EXPECT_EQ(Entity::getAnimSound(cFxString<char>("sixth"), cFxString<char>("")), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(Entity::gCompAnims.mSounds[i].mModelName.getCStr(), std::to_string(i).c_str());
}

// A sound registered for model "dog" wins over the entry with an empty model. Model "cat" falls
// back to that empty-model entry, and "Step" matches neither, since names compare with case.
TEST_F(CompAnimsTest, ASoundIsFoundForItsModelBeforeAnyModel)
{
    cCompAnims::registerAnimSound(cFxString<char>("step"), cFxString<char>(""), cFxString<char16_t>("any"),
                                  cFxString<char16_t>("p"), 1.0f, 1.0f, 2.0f);
    cCompAnims::registerAnimSound(cFxString<char>("step"), cFxString<char>("dog"), cFxString<char16_t>("dog"),
                                  cFxString<char16_t>("p"), 1.0f, 1.0f, 2.0f);
    const struct
    {
        const char* sound;
        const char* model;
        const char* event;
    } cases[] = {{"step", "dog", "dog"}, {"step", "cat", "any"}, {"Step", "dog", nullptr}};
    for (const auto& c : cases)
    {
        const Entity::sSoundEventSound* sound =
            Entity::getAnimSound(cFxString<char>(c.sound), cFxString<char>(c.model));
        if (c.event == nullptr)
        {
            EXPECT_EQ(sound, nullptr);
        }
        else
        {
            ASSERT_NE(sound, nullptr);
            EXPECT_STREQ(cFxString<char>(sound->mEventName).getCStr(), c.event);
        }
    }
}

// The event at 0.25 s plays once the walk passes it, at the model's
// position plus the first bone's translation.
TEST_F(CompAnimsTest, DueEventsPlayTheirSoundAtTheModelAndFirstBone)
{
    cCompAnims::addEvent(cFxString<char16_t>("walk"), 0.25f, cFxString<char>("step"));
    // No sound is registered under this name; walk passes it at 0.75 s during the 1 s step below.
    cCompAnims::addEvent(cFxString<char16_t>("walk"), 0.75f, cFxString<char>("unregistered"));
    cCompAnims::registerAnimSound(cFxString<char>("step"), cFxString<char>(""), cFxString<char16_t>("hum"),
                                  cFxString<char16_t>("test/world"), 0.8f, 3.0f, 30.0f);
    audiomanagertest::cStartedAudio audio;
    FMOD::Event* description = Audio::cAudioManager::getSoundEvent("test/world", "hum", true);
    // FMOD's instancesActive counts the live instances of the "hum" event, so each play of the
    // step raises it by one.
    const auto playing = [description]
    {
        FMOD_EVENT_INFO info = {};
        description->getInfo(nullptr, nullptr, &info);
        return info.instancesActive;
    };
    cCompAnims anims(mModel, 1);
    add(anims, {"walk"});
    anims.startPlaying(0, Entity::eAnimStyle_ForwardLooped, 0, eAnimInterruptible_Yes);
    // At 0.2 s the 0.25 s event is not yet due; the next 0.1 s passes it.
    anims.updateAnimation(0.2f, false, 0.0f);
    EXPECT_EQ(playing(), 0);
    anims.updateAnimation(0.1f, false, 0.0f);
    EXPECT_EQ(playing(), 1);
    // The listener is at the origin, the step at the model's position plus
    // the first bone's translation (5, 7, 9): sqrt(155) away, heard at
    // 0.8 x 3 / sqrt(155) of the loop's level 4000.
    const int expected = static_cast<int>(4000 * 0.8 * 3.0 / std::sqrt(155.0));
    EXPECT_NEAR(audiotest::peak(audio.output().step(256)), expected, 3);

    // The loop comes round: the step plays again in the next pass.
    anims.updateAnimation(1.0f, false, 0.0f);
    EXPECT_EQ(playing(), 1);
    anims.updateAnimation(0.1f, false, 0.0f);
    EXPECT_EQ(playing(), 2);
    anims.unloadAssets();
}

// A level loads on the worker: the component's load runs there in
// thread-safe mode, nesting the loader's locks in its own.
TEST_F(CompAnimsTest, AssetsLoadOnAnotherThreadInThreadSafeMode)
{
    cCompAnims anims(mModel, 2);
    anims.addAnim("@app:anims/", "walk");
    anims.addAnim("@app:anims/", "run");
    // The flag is set only around this load and cleared after join, so other tests run in the
    // default mode, and the checks read results only after the worker has finished.
    cAnimation::mIsThreadSafe = true;
    std::thread worker([&] { anims.loadAssets(mHeap); });
    worker.join();
    cAnimation::mIsThreadSafe = false;
    EXPECT_NE(anims.getAnim(0).mAnimation, nullptr);
    EXPECT_NE(anims.getAnim(1).mAnimation, nullptr);
    anims.unloadAssets();
}

} // namespace
