// The host character: what its load makes of the clips, the lists and the
// breathing idle on channel 0, blinks, voice-over lines with the talk
// animations chosen to fit them, the eyes and joints it reports, and the
// texture swaps it is asked for.
#include "entities/anims/host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entities/models/shared_assets.h"
#include "game/heap_table.h"
#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"
#include "render/textures/texture_resolver.h"
#include "scene/animation/shape_animation_controller.h"
#include "services/audio/audio_manager.h"
#include "services/text/language.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/scene/animation/ban_image_builder.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cMvHost;
using entitytest::eval;
using entitytest::run;

// The rig's transforms, parents first.
const char* const kHostBones[] = {"Root", "J_Head_Facial_1", "J_Eyeball_Left_1", "J_Eyeball_Right_1", "J_Shadow"};
// Where each bone sits on its parent in every clip.
const uint32_t kHostBonePlaces[][3] = {{0, 0, 0}, {0, 1, 0}, {2, 0, 1}, {0, 0, 1}, {3, 0, 0}};
// The 6-byte key of a turn of 0.6 about y.
constexpr uint16_t kHostHeadYawWord = 16384 + 4842;
// The head's expected yaw, in radians, from the rotation key built with kHostHeadYawWord; the
// eye-turn case compares the magnitude of an Euler y angle against it within 1e-3.
constexpr float kHostHeadYaw = 0.6f;

// A clip over the first `bones` of the rig (or the two eyes when `eyesOnly`)
// holding the bones at their places; the root at `root` instead.
void hostWriteClip(const std::string& name, float duration, int bones = 5, std::array<uint32_t, 3> root = {0, 0, 0},
                   bool eyesOnly = false, bool turnHead = false)
{
    bantest::sImage clip;
    clip.duration = duration;
    // All five rig bones are visited in order, so any bones a clip keeps stay in the parents-first
    // order of kHostBones.
    for (int i = 0; i < 5; ++i)
    {
        const bool eye = i == 2 || i == 3;
        // Bones 2 and 3 are the eyeballs. With eyesOnly, every other bone is skipped; otherwise
        // bones from index `bones` on are dropped. For example, bones = 2 keeps only Root and
        // J_Head_Facial_1, which is the "wave" clip.
        if (eyesOnly ? !eye : i >= bones)
            continue;
        bantest::sBone bone = bantest::stillBone(kHostBones[i], 0.6f);
        const uint32_t* place = kHostBonePlaces[i];
        // Only the root takes `root`; every other bone sits at its fixed place. So a clip whose
        // root is moved (walkOn, {0, 0, 1}) is the only one with a real end displacement.
        bone.translations = {i == 0 ? bantest::packTranslation(root[0], root[1], root[2])
                                    : bantest::packTranslation(place[0], place[1], place[2])};
        // The head gets a rotation key only when asked, and only the bind pose in the eye-turn
        // case asks for one.
        if (i == 1 && turnHead)
            bone.rotations = {{16384, kHostHeadYawWord, 32768, 0}};
        clip.bones.push_back(bone);
    }
    // Clips go under anims/host/, the folder the host's animPath '@app:anims/host' points at.
    // Writing a name again replaces the clip, which is how the eye-turn case swaps in a turned
    // bind pose before make().
    cFileTestEnvironment::get().writeDiscFile("anims/host/" + name + ".ban", bantest::build(clip));
}

// Maps the host's animation keys to clip files. AA and X name the viseme clips, the same keys that
// g_phonemeToViseme produces in the voice cases.
const char* const kHostAnims = "anims = { bindpose = 'bindpose', breathe = 'breathe', blink = 'blink', "
                               "talk_Filler = 'talk_Filler', talkA = 'talkA', talkB = 'talkB', talkC = 'talkC', "
                               "idleA = 'idleA', idleB = 'idleB', wave = 'wave', walkOn = 'walkOn', AA = 'viseme_AA', X = 'viseme_X' }";

// Lists of {clip, number} entries. moodBanks picks a talk list and an idle list per mood. "tired"
// gets 'long' (talkB alone, 4 s, longer than either voice line) and the empty idle list, so that
// mood exercises both fall-backs.
const char* const kHostLists =
    "animLists = { talky = { { 'talkA', 1 }, { 'talkB', 1 }, { 'talkC', 1 } }, long = { { 'talkB', 1 } }, "
    "idles = { { 'idleA', 1 }, { 'idleB', 1 } }, one = { { 'idleA', 1 } }, "
    "rep = { { 'talkA', 1 }, { 'idleA', 0 } }, waving = { { 'wave', 1 } }, empty = {}, "
    "moodBanks = { happy = { talk = 'talky', idle = 'idles' }, tired = { talk = 'long', idle = 'empty' } } }";

class HostTest : public modelentitytest::cModelEntityTest
{
protected:
    // Each case gets fresh animation globals, its own animation heap, the clip files, a language
    // folder, a voice-test config and a five-bone rig. The destructor undoes these in reverse.
    HostTest()
    {
        // The shape animation controller is initialised before any clip is loaded by make().
        cShapeAnimationController::staticInit();
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
        // The global animation heap is redirected to the fixture's heap and restored in the
        // destructor, so clips loaded here never outlive the case.
        mSavedAnimationHeap = Mem::animations;
        Mem::animations = &mHeap;
        hostWriteClip("bindpose", 1.0f);
        hostWriteClip("breathe", 2.0f);
        hostWriteClip("talk_Filler", 1.0f);
        // The durations matter to the voice cases: talkA (1.5 s) and talkC (3 s) fit in the 3.2 s
        // line, while talkB (4 s) does not.
        hostWriteClip("talkA", 1.5f);
        hostWriteClip("talkB", 4.0f);
        hostWriteClip("talkC", 3.0f);
        hostWriteClip("idleA", 2.0f);
        hostWriteClip("idleB", 2.0f);
        // Only walkOn moves its root, so only it should record an end displacement.
        hostWriteClip("walkOn", 1.0f, 5, {0, 0, 1});
        // Two bones only (root and head), which makes "wave" a partial clip.
        hostWriteClip("wave", 1.0f, 2);
        // Eyes only, like the two visemes below, so these clips touch no other bone.
        hostWriteClip("blink", 0.2f, 5, {0, 0, 0}, true);
        hostWriteClip("viseme_AA", 0.5f, 5, {0, 0, 0}, true);
        hostWriteClip("viseme_X", 0.5f, 5, {0, 0, 0}, true);
        mSavedLanguageFolder = Language::getLanguageRecord().mAudioFolder;
        // The audio folder is set to the name under which the voice cases write their lip-sync
        // file, lipsync/hosttest/speech.bin.
        Language::getLanguageRecord().mAudioFolder = "hosttest";
        // The debug list of voice-over tests, more entries than are kept.
        std::string config = "appConfig = { debug = { voiceOverTests = {";
        // There are 105 entries, five more than the host keeps, so the loading case can see the
        // list cut at kMaxVoiceTests.
        for (int i = 0; i < 105; ++i)
            config += "{ 'project', 'line" + std::to_string(i) + "' },";
        config += "} } }";
        cFileTestEnvironment::get().writeDiscFile("Scripts/appConfig.lua",
                                                  std::vector<unsigned char>(config.begin(), config.end()));
        // The rig is named "hostrig", the model key the Lua table in make() uses.
        mRig = Entity::requestGeom("hostrig", mHeap);
        mRig->setSourceLToPTransformCount(5);
        for (int i = 0; i < 5; ++i)
        {
            mRig->setTransformName(i, cFxName<char>(kHostBones[i]));
            // Parents: the root has none (-1), the eyes hang off the head (1), and the head and
            // shadow hang off the root (0). These parents are what the eye positions in the joint
            // case are summed through.
            mRig->mTransformDependencies[i] = i == 0 ? -1 : (i == 2 || i == 3) ? 1 : 0;
            mRig->mSourceLToPTransforms[i] = gIdentity;
        }
    }
    ~HostTest() override
    {
        // Teardown runs in reverse of setup: rig, language folder, heap, then globals.
        Entity::releaseGeom(mRig, mHeap);
        Language::getLanguageRecord().mAudioFolder = mSavedLanguageFolder;
        Mem::animations = mSavedAnimationHeap;
        Entity::gCompAnims = Entity::sCompAnimsGlobals();
    }

    cMvHost* make(const std::string& keys = "")
    {
        // `g_level or {}` keeps fields other cases set, while the host table is rebuilt on each
        // call. Extra keys are appended inside the same table. Breathing at 6 ± 2 and blinking at
        // 4 ± 1 give the 4–8 s idle timer and the 3–5 s blink intervals the cases check.
        run(mScript, std::string("g_level = g_level or {} g_level.host = { model = 'hostrig', "
                                 "loadTextureGroup = false, animPath = '@app:anims/host', "
                                 "writeToCppFrequency = 1, readFromCppFrequency = 1, currentMood = 'happy', "
                                 "breathing = { baseFrequency = 6, randomVariance = 2 }, "
                                 "blinking = { baseFrequency = 4, randomVariance = 1 }, ") +
                         kHostAnims + ", " + kHostLists + (keys.empty() ? "" : ", " + keys) + " }");
        // Each call creates a new host in mLevel. Cases that make several hosts unload and destroy
        // each one before the next.
        cMvHost* host = Entity::iEntity::create<cMvHost>(nullptr, mLevel, cMvHost::Type,
                                                         cFxString<char16_t>(u"g_level/host"), mScript);
        host->loadAssets(mHeap);
        return host;
    }

    static int index(const cMvHost& host, const char* name)
    {
        // Clip records are looked up by name through the host's own index search, so a missing
        // name depends on what findAnimIndex returns.
        return host.findAnimIndex(cFxString<char>(name), true);
    }
    static Entity::sAnim& record(cMvHost& host, const char* name)
    {
        return host.getCompAnims().getAnim(index(host, name));
    }
    // The body clip name the host writes back to Lua, which can differ from getBodyAnim().
    std::string veyla() { return eval(mScript, "g_level.host.veylaCurrentAnim"); }

    cHcGeometry* mRig = nullptr;
    cFxMemoryHeap* mSavedAnimationHeap = nullptr;
    cFxString<char> mSavedLanguageFolder;
};
ENGINE_TEST_SUITE_STARTS_THREADS(HostTest);

// ---- loading ----

TEST_F(HostTest, LoadingMarksPartialClipsAndRecordsOnlyRealEndDisplacements)
{
    cMvHost* host = make();
    for (const char* partial : {"blink", "wave"})
    {
        SCOPED_TRACE(partial);
        // Eye-only (blink) and two-bone (wave) clips must both load as partial, with no root
        // check.
        EXPECT_FALSE(record(*host, partial).mFull);
        EXPECT_FALSE(record(*host, partial).mRootCheck);
    }
    const Entity::sAnim& walk = record(*host, "walkOn");
    EXPECT_TRUE(walk.mFull);
    EXPECT_TRUE(walk.mRootCheck);
    EXPECT_TRUE(walk.mRecordEndDisplacement);
    // walkOn's root ends at z = 1, and the recorded displacement is expected as (0, 0, -1, 0).
    EXPECT_EQ(walk.mEndDisplacement, cFxVector4(0.0f, 0.0f, -1.0f, 0.0f));
    const Entity::sAnim& breathe = record(*host, "breathe");
    EXPECT_TRUE(breathe.mFull);
    EXPECT_FALSE(breathe.mRecordEndDisplacement);
    // Breathe's root never moves, so nothing is recorded and the field keeps (0, 0, 0, 1).
    EXPECT_EQ(breathe.mEndDisplacement, cFxVector4(0.0f, 0.0f, 0.0f, 1.0f));
    // Only the first 100 voice-over tests are kept.
    EXPECT_EQ(host->getVoiceTestCount(), cMvHost::kMaxVoiceTests);
}

// ---- lists and idle ----

TEST_F(HostTest, ASingleRandomListOfOneEntryPlaysItThenClearsTheRequest)
{
    cMvHost* host = make("requestedAnimList = { animListName = 'one', animListCommand = 'SingleRandom' }");
    host->update(0.0f, 0.1f);
    EXPECT_EQ(host->getBodyAnim(), cFxString<char>("idleA"));
    EXPECT_EQ(veyla(), "idleA");
    EXPECT_TRUE(record(*host, "idleA").isPlaying());
    std::vector<std::string> named;
    // The loop stops once the list name empties, or after 30 frames (3 s), which is more than
    // idleA's 2 s.
    for (int frame = 0; frame < 30 && host->getListName().length() > 0; ++frame)
    {
        host->update(0.0f, 0.1f);
        if (named.empty() || named.back() != veyla())
            named.push_back(veyla());
    }
    EXPECT_EQ(host->getListName().length(), 0);
    EXPECT_EQ(eval(mScript, "g_level.host.requestedAnimList"), "");
    // The name written back goes from the list entry straight to breathe, with nothing in between.
    EXPECT_EQ(named, (std::vector<std::string>{"idleA", "breathe"}));
    EXPECT_EQ(host->getMode(), cFxString<char>("idle"));
    EXPECT_TRUE(host->getIsBreathing());
}

// The first entry loops, every later start (and every start on a later pass)
// plays once.
TEST_F(HostTest, ARepeatListLoopsOnlyItsFirstEntry)
{
    cMvHost* host = make("requestedAnimList = { animListName = 'rep', animListCommand = 'Repeat' }");
    std::vector<std::pair<std::string, int>> starts;
    std::vector<std::string> named;
    // 120 frames at 0.1 s each is 12 s, enough for at least two passes over talkA (1.5 s) and
    // idleA (2 s).
    for (int frame = 0; frame < 120; ++frame)
    {
        host->update(0.0f, 0.1f);
        const std::string body = host->getBodyAnim().getCStr();
        // A start is logged only when the body name changes, together with that clip's style at
        // that moment.
        if (starts.empty() || starts.back().first != body)
            starts.emplace_back(body, record(*host, body.c_str()).mStyle);
        if (named.empty() || named.back() != veyla())
            named.push_back(veyla());
    }
    ASSERT_GE(starts.size(), 4u);
    EXPECT_EQ(starts[0], std::make_pair(std::string("talkA"), int(Entity::eAnimStyle_ForwardLooped)));
    EXPECT_EQ(starts[1], std::make_pair(std::string("idleA"), int(Entity::eAnimStyle_Forward)));
    EXPECT_EQ(starts[2], std::make_pair(std::string("talkA"), int(Entity::eAnimStyle_Forward)));
    EXPECT_EQ(starts[3], std::make_pair(std::string("idleA"), int(Entity::eAnimStyle_Forward)));
    // The body goes straight from one entry to the next, while the Lua name passes through breathe
    // between entries.
    EXPECT_EQ(std::vector<std::string>(named.begin(), named.begin() + 4),
              (std::vector<std::string>{"talkA", "breathe", "idleA", "breathe"}));
    EXPECT_EQ(host->getListName(), cFxString<char>("rep"));
    // The request stands while the list repeats.
    EXPECT_EQ(eval(mScript, "g_level.host.requestedAnimList.animListName"), "rep");
}

TEST_F(HostTest, BlinksComeAtIntervalsOfBasePlusOrMinusVarianceFromTheFirstUpdate)
{
    cMvHost* host = make();
    // The first update already starts a blink, on channel 2.
    host->update(0.0f, 0.1f);
    EXPECT_TRUE(record(*host, "blink").isPlaying());
    EXPECT_EQ(record(*host, "blink").mChannel, 2);
    std::set<float> intervals;
    for (int frame = 0; frame < 600; ++frame)
    {
        host->update(0.0f, 0.1f);
        intervals.insert(host->getBlinkInterval());
    }
    // Over 60 s, more than five distinct intervals shows they are re-drawn, and all of them stay
    // inside 4 ± 1.
    EXPECT_GT(intervals.size(), 5u);
    EXPECT_GE(*intervals.begin(), 3.0f);
    EXPECT_LE(*intervals.rbegin(), 5.0f);
}

// The idle timer of 6 ± 2 s runs out; with the mood's idle list empty no
// variation starts (and nothing divides by the empty length).
TEST_F(HostTest, TheBreathingIdleGivesWayToAnIdleVariationUnlessTheListIsEmpty)
{
    for (const char* mood : {"happy", "tired"})
    {
        SCOPED_TRACE(mood);
        cMvHost* host = make(std::string("currentMood = '") + mood + "'");
        host->beginBreatheIdle();
        // beginBreatheIdle draws the timer from 6 ± 2.
        EXPECT_GE(host->getIdleTimer(), 4.0f);
        EXPECT_LE(host->getIdleTimer(), 8.0f);
        std::set<std::string> named;
        // 90 frames is 9 s, past the longest possible 8 s timer.
        for (int frame = 0; frame < 90; ++frame)
        {
            host->update(0.0f, 0.1f);
            named.insert(veyla());
        }
        if (std::string(mood) == "happy")
        {
            EXPECT_TRUE(named.count("idleA") + named.count("idleB") > 0);
        }
        else
        {
            EXPECT_EQ(named, std::set<std::string>{"breathe"});
            // With the tired mood's empty idle list, no entry is chosen and the list index stays
            // -1.
            EXPECT_EQ(host->getListIndex(), -1);
        }
        host->unloadAssets();
        host->destroy();
    }
}

// ---- eyes and joints ----

TEST_F(HostTest, EyeAndShadowJointPositionsAreWrittenBack)
{
    // Positions add up along the parents. Left eye: root (1, 2, 3) + head {0, 1, 0} + eye {2, 0,
    // 1} = (3, 3, 4). Right eye: x = 1 + 0 + 0 = 1. Shadow: root + {3, 0, 0} gives (4, 2).
    cMvHost* host = make("position = { x = 1, y = 2, z = 3 }, shadowJointName = 'J_Shadow'");
    host->update(0.0f, 0.1f);
    EXPECT_EQ(eval(mScript, "g_level.host.J_Eyeball_Left_1.position.x"), "3");
    EXPECT_EQ(eval(mScript, "g_level.host.J_Eyeball_Left_1.position.y"), "3");
    EXPECT_EQ(eval(mScript, "g_level.host.J_Eyeball_Left_1.position.z"), "4");
    EXPECT_EQ(eval(mScript, "g_level.host.J_Eyeball_Right_1.position.x"), "1");
    EXPECT_EQ(eval(mScript, "g_level.host.shadowJointTranslation.x"), "4");
    EXPECT_EQ(eval(mScript, "g_level.host.shadowJointTranslation.y"), "2");
}

// The head (turned by 0.6 in the bind pose) is read at the transform before
// it, the root: the eyes turn by the whole target, the left one mirrored.
TEST_F(HostTest, TheEyesTurnByTheTargetAgainstTheTransformBeforeTheHeadLeftMirrored)
{
    // The turned bind pose must be on disc before make() loads the clips.
    hostWriteClip("bindpose", 1.0f, 5, {0, 0, 0}, false, true);
    cMvHost* host = make("enableProceduralAnimations = true, proceduralAnimation = { bones = { "
                         "J_Eyeball_Left_1 = { rotation = { x = 0, y = 0.5, z = 0 } }, "
                         "J_Eyeball_Right_1 = { rotation = { x = 0, y = 0.5, z = 0 } } } }");
    // Two updates are run before the controller's transforms are read.
    for (int frame = 0; frame < 2; ++frame)
        host->update(0.0f, 0.1f);
    const cShapeAnimationController* controller = host->getCompAnims().getAnimController();
    // The head did turn in the pose.
    cFxVector4 head;
    Entity::cLuaFrame::convertNormalisedMatrixToEuler(controller->getFinalTransforms()[2], head);
    EXPECT_NEAR(std::fabs(head.y), kHostHeadYaw, 1e-3f);
    // Row 0 of each eye's local transform holds a turn of 0.5 about y: (cos 0.5, 0, sin 0.5) ≈
    // (0.878, 0, 0.479) on the left eye, and the sine negated on the right.
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    entitytest::expectRow(controller->getLocalTransforms()[2], 0, c, 0.0f, s, 0.0f);
    entitytest::expectRow(controller->getLocalTransforms()[3], 0, c, 0.0f, -s, 0.0f);
}

// ---- textures ----

TEST_F(HostTest, ATextureSwapThatFindsNoTextureKeepsTheSlot)
{
    cHcTexture crate;
    crate.setName(cFxName<char>("crate"));
    cHcTexture lid;
    lid.setName(cFxName<char>("hostTestLid"));
    cHcTexture::getDefaultResolver().addTexture(&lid);
    cHcExplicitStateMaterial material;
    material.setTextureByNameCount(2);
    material.mTextures[0] = &crate;
    material.mTextures[1] = &crate;
    // A target the default resolver cannot find leaves the slot as it was.
    cMvHost::swapTexture(cFxString<char>("crate"), cFxString<char>("no such texture"), material);
    EXPECT_EQ(material.mTextures[0], &crate);
    // "Crate" does not match "crate", so the source-name match here is case-sensitive.
    cMvHost::swapTexture(cFxString<char>("Crate"), cFxString<char>("hostTestLid"), material);
    EXPECT_EQ(material.mTextures[0], &crate);
    // Every slot holding the matching texture is swapped, not just the first one.
    cMvHost::swapTexture(cFxString<char>("crate"), cFxString<char>("hostTestLid"), material);
    EXPECT_EQ(material.mTextures[0], &lid);
    EXPECT_EQ(material.mTextures[1], &lid);
    // The texture is removed from the shared resolver so later cases do not find it.
    cHcTexture::getDefaultResolver().removeTexture(&lid);
}

// ---- voice-over ----

// A sound project "hostvo" with the lines voice/long (3.2 s) and voice/short
// (1 s), loaded into a started audio manager.
class HostVoiceTest : public HostTest
{
protected:
    HostVoiceTest()
    {
        using namespace audiotest;
        sProject project;
        project.mName = "hostvo";
        project.mBanks.push_back(
            bank("hostVoBank", {pcmSample("long", 153600, 48000, 3000), pcmSample("short", 48000, 48000, 3000)}));
        sCategory vo;
        vo.mName = "vo";
        project.mRoot.mChildren.push_back(vo);
        project.mDefinitions.push_back(waveSound("long", "hostVoBank", 0));
        project.mDefinitions.push_back(waveSound("short", "hostVoBank", 1));
        sGroup voice;
        voice.mName = "voice";
        voice.mEvents.push_back(event("long", {0}, 1));
        voice.mEvents.push_back(event("short", {1}, 1));
        project.mGroups = {voice};
        audiomanagertest::writeSoundFiles("Sound/Wii/", project);
        // Both lines open the mouth ("AA") in every key frame.
        std::vector<unsigned char> speech;
        // Each lip-sync entry is a name, a zero, the frame count split into two bytes, then one
        // three-byte key per frame. 96 frames cover 3.2 s and 30 frames cover 1 s, which is 30
        // frames a second.
        for (const auto& [name, frames] : {std::pair<std::string, int>{"LONG", 96}, {"short", 30}})
        {
            speech.insert(speech.end(), name.begin(), name.end());
            speech.insert(speech.end(), {0, static_cast<unsigned char>(frames % 255),
                                         static_cast<unsigned char>(frames / 255)});
            for (int k = 0; k < frames; ++k)
                speech.insert(speech.end(), {1, 0, 255});
        }
        cFileTestEnvironment::get().writeDiscFile("lipsync/hosttest/speech.bin", speech);
        // Both visemes map from phonemes here, so the AA keys written above resolve to the AA
        // clip.
        run(mScript, "g_phonemeToViseme = { {{'AA'}, {'AA', 'AH'}}, {{'X'}, {'x'}} }");
        // The audio manager is started before the project loads, and the project is preloaded only
        // if loading succeeded.
        mAudio = std::make_unique<audiomanagertest::cStartedAudio>();
        mProject = Audio::cAudioManager::project_load("hostvo.fev");
        EXPECT_NE(mProject, nullptr);
        if (mProject != nullptr)
            Audio::cAudioManager::soundProject_preload(*mProject);
    }
    ~HostVoiceTest() override
    {
        // The hosts go before the audio manager they played through.
        Entity::cIterator it(mLevel);
        // Whatever hosts are still in the level are unloaded and destroyed before mAudio is reset.
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        mAudio.reset();
    }

    static int instances(const char* name)
    {
        FMOD::Event* description = Audio::cAudioManager::getSoundEvent("hostvo/voice", name, true);
        // The info is zeroed, so an event that cannot be found reports 0 active instances.
        FMOD_EVENT_INFO info = {};
        if (description != nullptr)
            description->getInfo(nullptr, nullptr, &info);
        return info.instancesActive;
    }
    // Runs Lua with h bound to g_level.host, so keys set through it are read by the host on its
    // next update.
    void ask(const std::string& keys) { run(mScript, "local h = g_level.host " + keys); }

    std::unique_ptr<audiomanagertest::cStartedAudio> mAudio;
    FMOD::EventProject* mProject = nullptr;
};
ENGINE_TEST_SUITE_STARTS_THREADS(HostVoiceTest);

TEST_F(HostVoiceTest, ALineStartsATalkAnimationShorterThanItElseTheFiller)
{
    const struct
    {
        const char* mood;
        std::set<std::string> first;
        const char* never;
    } cases[] = {{"happy", {"talkA", "talkC"}, "talkB"}, {"tired", {"talk_Filler"}, "talkB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mood);
        cMvHost* host = make(std::string("currentMood = '") + c.mood + "'");
        host->update(0.0f, 0.1f);
        // The mixer does not run here: a line that ended keeps its instance.
        const int before = instances("long");
        ask("h.voEventName = 'long' h.voEventPath = 'hostvo/voice' h.voVolume = 1");
        host->update(0.0f, 0.1f);
        ASSERT_TRUE(host->isVoicePlaying());
        EXPECT_EQ(instances("long"), before + 1);
        EXPECT_TRUE(host->getLipsync().isActive());
        EXPECT_EQ(eval(mScript, "g_level.host.isLipsyncActive"), "true");
        // The frame that starts the line already counts: 3.2 − 0.1 = 3.1 s left.
        EXPECT_NEAR(host->getVoiceTimeLeft(), 3.1f, 1e-3f);
        EXPECT_EQ(host->getMode(), cFxString<char>("talk"));
        EXPECT_EQ(c.first.count(host->getBodyAnim().getCStr()), 1u) << host->getBodyAnim().getCStr();
        // Talk animations (or the filler) follow each other until the line
        // ends, none longer than the line.
        std::set<std::string> bodies;
        // 40 frames is 4 s, past the 3.2 s line.
        for (int frame = 0; frame < 40 && host->isVoicePlaying(); ++frame)
        {
            bodies.insert(host->getBodyAnim().getCStr());
            EXPECT_EQ(veyla(), host->getBodyAnim().getCStr());
            host->update(0.0f, 0.1f);
        }
        EXPECT_FALSE(host->isVoicePlaying());
        EXPECT_EQ(bodies.count(c.never), 0u);
        if (std::string(c.mood) == "tired")
        {
            EXPECT_EQ(bodies, std::set<std::string>{"talk_Filler"});
        }
        // One more update after the line ends puts the host back in idle mode.
        host->update(0.0f, 0.1f);
        EXPECT_EQ(host->getMode(), cFxString<char>("idle"));
        host->unloadAssets();
        host->destroy();
    }
}

TEST_F(HostVoiceTest, AnUnchangedLineIsNotReplayedUntilForcedOrCleared)
{
    cMvHost* host = make("voEventName = 'short', voEventPath = 'hostvo/voice', voVolume = 1");
    host->update(0.0f, 0.1f);
    EXPECT_TRUE(host->isVoicePlaying());
    ask("h.voEventName = 'VO_COMMAND_STOP_ALL'");
    host->update(0.0f, 0.1f);
    EXPECT_FALSE(host->isVoicePlaying());
    EXPECT_EQ(instances("short"), 0);

    // Asking again for the line that last played does not restart it.
    ask("h.voEventName = 'short'");
    host->update(0.0f, 0.1f);
    EXPECT_FALSE(host->isVoicePlaying());

    ask("h.voForcePlay = true");
    host->update(0.0f, 0.1f);
    EXPECT_TRUE(host->isVoicePlaying());
    // The force flag is cleared back to false, so it acts only once.
    EXPECT_EQ(eval(mScript, "g_level.host.voForcePlay"), "false");
    // Once: the next frames let it run.
    host->update(0.0f, 0.1f);
    // The forced frame and one more frame leave 1.0 − 0.1 − 0.1 = 0.8 s.
    EXPECT_NEAR(host->getVoiceTimeLeft(), 0.8f, 1e-3f);

    ask("h.voEventName = 'VO_COMMAND_STOP_ALL'");
    host->update(0.0f, 0.1f);
    ask("h.voEventName = 'short' h.voClearVo = true");
    host->update(0.0f, 0.1f);
    // voClearVo is removed (nil) once it is acted on, and the same line then plays again.
    EXPECT_EQ(eval(mScript, "g_level.host.voClearVo"), "nil");
    EXPECT_TRUE(host->isVoicePlaying());
    EXPECT_EQ(eval(mScript, "g_level.host.isLipsyncActive"), "true");
}

TEST_F(HostVoiceTest, StoppingKeepsTheBodyUnlessAPartialOneIsAskedBackToBreathing)
{
    const struct
    {
        const char* list;
        const char* command;
        bool breathing;
    } cases[] = {{"one", "VO_COMMAND_STOP_ALL", false},
                 {"waving", "VO_COMMAND_STOP_ALL", false},
                 {"waving", "VO_COMMAND_STOP_ALL_AND_ANIMS", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.list) + " " + c.command);
        cMvHost* host = make(std::string("requestedAnimList = { animListName = '") + c.list +
                             "', animListCommand = 'SingleRandom' }");
        host->update(0.0f, 0.1f);
        ask("h.voEventName = 'long' h.voEventPath = 'hostvo/voice' h.voVolume = 1");
        host->update(0.0f, 0.1f);
        // The body is captured while the line plays, so it can be checked again after the stop.
        const std::string body = host->getBodyAnim().getCStr();
        ASSERT_TRUE(host->isVoicePlaying());
        EXPECT_TRUE(host->getLipsync().isActive());
        ask(std::string("h.voEventName = '") + c.command + "'");
        host->update(0.0f, 0.1f);
        EXPECT_FALSE(host->isVoicePlaying());
        EXPECT_EQ(instances("long"), 0);
        EXPECT_FALSE(host->getLipsync().isActive());
        EXPECT_EQ(eval(mScript, "g_level.host.isLipsyncActive"), "false");
        EXPECT_EQ(host->getIsBreathing(), c.breathing);
        EXPECT_EQ(record(*host, "breathe").isPlaying(), c.breathing);
        if (!c.breathing)
        {
            EXPECT_TRUE(record(*host, body.c_str()).isPlaying()) << body;
        }
        host->unloadAssets();
        host->destroy();
    }
}

TEST_F(HostVoiceTest, ALineWhoseEventIsMissingPlaysNothing)
{
    cMvHost* host = make("voEventName = 'nothing', voEventPath = 'hostvo/voice', voVolume = 1");
    host->update(0.0f, 0.1f);
    host->update(0.0f, 0.1f);
    EXPECT_FALSE(host->isVoicePlaying());
    // A missing event plays nothing, but its name is still kept as the last voice.
    EXPECT_EQ(host->getLastVoiceName(), cFxString<char>("nothing"));
    EXPECT_EQ(instances("long") + instances("short"), 0);
}

} // namespace
