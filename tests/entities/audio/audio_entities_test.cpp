// The audio entities over the audio manager and a small sound disc: events
// started once per request and reported when they end, renamed while
// playing, answering the middleware's callbacks; music cues; projects
// localised or with their own bank folder, reloaded after an ejected disc;
// reverbs global and in 3D.
#include "entities/audio/audio_entities.h"

#include <gtest/gtest.h>

#include <string>

#include "entities/factory.h"
#include "services/text/language.h"
#include "tests/entities/entity_test_support.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Audio::cAudioManager;
using audiomanagertest::cStartedAudio;
using namespace Entity;
using namespace AudioTool;

// The audio host's block size in frames; the tests step the output by whole blocks so that each
// peak reading covers exactly one mixed block.
constexpr uint32_t kBlock = kAudioHostBlockFrames;

// The reverb-change listener is a plain function taking a level and a name, so it cannot reach the
// fixture; this pointer carries the fixture's entity list to it. The constructor sets it and the
// destructor clears it.
const iEntityOwner* gReverbOwner = nullptr;
// Ignores the level it is handed and works on the fixture's list instead: every other global
// reverb there is switched off when the named one is activated.
void deactivateInTestList(Level::cNewLevel&, const cFxString<char>& name)
{
    // Outside a fixture's lifetime the pointer is null and the listener does nothing.
    if (gReverbOwner != nullptr)
        deactivateOtherGlobalReverbs(*gReverbOwner, name);
}

// The test project under another name, with banks of its own.
sProject ownProject(const std::string& name)
{
    // Every bank name gets the project name as a prefix, and so does every entry's bank reference,
    // so the entries still find their banks. For example, with name "again" a bank "B" becomes
    // "againB", and each entry that named "B" now names "againB". The bank files this writes then
    // differ in name from the test project's.
    sProject project = audiomanagertest::testProject();
    project.mName = name;
    for (sBank& b : project.mBanks)
        b.mName = name + b.mName;
    for (sDefinition& d : project.mDefinitions)
        for (sEntry& e : d.mEntries)
            e.mBankName = name + e.mBankName;
    return project;
}

// Each test builds entities from Lua tables under g_level in the fixture's list, with the started
// audio system behind them.
class AudioEntitiesTest : public entitytest::cEntityTest
{
protected:
    AudioEntitiesTest()
    {
        // make() assigns into g_level, so the table has to exist before any entity is made.
        run("g_level = {}");
        // The factory data hands this manager to every entity that make() creates.
        mData.mAudioManager = cAudioManager::get();
        // Set before the listener is installed, so any reverb change it reports already finds the
        // list.
        gReverbOwner = &mLevel;
        cAudioManager::setReverbChangeListener(deactivateInTestList);
        // Only its presence matters: the listener above finds the list.
        cAudioManager::setCurrentLevel(reinterpret_cast<Level::cNewLevel*>(&mLevel));
    }
    // The destructor body runs before the members are destroyed, so every entity releases its
    // audio while mAudio still exists.
    ~AudioEntitiesTest() override
    {
        Entity::cIterator it(mLevel);
        while (it.next())
            (*it)->unloadAssets();
        gReverbOwner = nullptr;
        // Undoes the audio folder that the localised-project test puts into the language record.
        Language::testReset();
    }

    // Makes the kind's entity from the table g_level.<name> = { fields }.
    template <class tEntity> tEntity* make(const std::string& name, const std::string& fields)
    {
        // The entity reads its fields from the path "g_level/<name>". The cast relies on the
        // kind's own createFromLua making that kind.
        run("g_level." + name + " = { " + fields + " }");
        return static_cast<tEntity*>(
            tEntity::createFromLua(mLevel, mScript, cFxString<char>(("g_level/" + name).c_str()), &mData));
    }
    void run(const std::string& chunk) { entitytest::run(mScript, chunk); }
    std::string eval(const std::string& expression) { return entitytest::eval(mScript, expression); }
    // One frame: the entity, then the manager (which delivers callbacks).
    void frame(iEntity& entity)
    {
        // The entity reads its Lua fields and starts or stops its event, and only then does the
        // manager run, so callbacks for an event started this frame arrive in the same frame.
        entity.update(0.0f, 1.0f / 60);
        cAudioManager::update(1.0f / 60);
    }

    // The running audio system; output().step(n) mixes n frames and returns them for
    // audiotest::peak.
    cStartedAudio mAudio;
    // Passed to every createFromLua; only the audio manager is filled in.
    sFactoryData mData;
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioEntitiesTest);

TEST_F(AudioEntitiesTest, AnEventStartsOncePerRequestAndReportsItsEnd)
{
    auto* beep = make<cAudioEvent>("beep", "soundEventName = 'beep', parentProject = 'test', "
                                           "SoundEventPath = 'sfx', volume = 0.5, isPlaying = false");
    EXPECT_FALSE(beep->is3D());
    beep->loadAssets(*Mem::luaEntities);
    ASSERT_NE(beep->getEvent(), nullptr);
    // Loading writes the event's length back into the Lua table.
    EXPECT_EQ(eval("g_level.beep.duration"), "1.5");

    run("g_level.beep.isPlaying = true");
    frame(*beep);
    EXPECT_TRUE(cStartedAudio::isPlaying(beep->getEvent()));
    // 48000 frames are one second, so after this step 0.5 s of the 1.5 s sound is still left to
    // play.
    EXPECT_EQ(audiotest::peak(mAudio.output().step(48000)), 4000);
    // A second update of the same request does not start it again: the
    // 1.5 s sound ends 0.5 s later.
    frame(*beep);
    // 24000 more frames reach the sound's end at 72000; the extra block makes sure the next block
    // lies wholly past it.
    mAudio.output().step(24000 + kBlock);
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 0);
    // The manager's update is what notices the end and writes isPlaying = false back to Lua.
    cAudioManager::update(1.0f / 60);
    EXPECT_EQ(eval("g_level.beep.isPlaying"), "false");
    EXPECT_FALSE(beep->isPlaying());
}

TEST_F(AudioEntitiesTest, AnEventWithoutALengthLastsOneSecond)
{
    auto* hum = make<cAudioEvent>("hum", "soundEventName = 'hum', parentProject = 'test', "
                                         "SoundEventPath = 'world', position = { x = 0, y = 0, z = 0 }");
    EXPECT_TRUE(hum->is3D());
    hum->loadAssets(*Mem::luaEntities);
    EXPECT_EQ(eval("g_level.hum.duration"), "1") << "a loop has no length";
    // No event of that name exists in the project, so loading leaves no event behind.
    auto* missing = make<cAudioEvent>("missing", "soundEventName = 'none', parentProject = 'test', "
                                                 "SoundEventPath = 'sfx', isPlaying = true");
    missing->loadAssets(*Mem::luaEntities);
    EXPECT_EQ(missing->getEvent(), nullptr);
    frame(*missing);
    // Even with isPlaying requested, a missing event never writes a duration.
    EXPECT_EQ(eval("g_level.missing.duration"), "nil");
}

TEST_F(AudioEntitiesTest, ARenamedEventStopsAtOnceAndTheNewOneWaitsForTheNextRequest)
{
    auto* sound =
        make<cAudioEvent>("sound", "soundEventName = 'beep', parentProject = 'test', "
                                   "SoundEventPath = 'sfx', isPlaying = true, writeToCppFrequency = 1");
    sound->loadAssets(*Mem::luaEntities);
    frame(*sound);
    FMOD::Event* old = sound->getEvent();
    EXPECT_TRUE(cStartedAudio::isPlaying(old));

    run("g_level.sound.soundEventName = 'pick'");
    frame(*sound);
    EXPECT_FALSE(cStartedAudio::isPlaying(old)) << "stopped at once";
    ASSERT_NE(sound->getEvent(), nullptr);
    EXPECT_NE(sound->getEvent(), old);
    // The new event is fetched but not started, even though isPlaying is still true.
    EXPECT_FALSE(cStartedAudio::isPlaying(sound->getEvent()));

    // Only a fresh request, false and then true again, starts the renamed event.
    run("g_level.sound.isPlaying = false");
    frame(*sound);
    run("g_level.sound.isPlaying = true");
    frame(*sound);
    EXPECT_TRUE(cStartedAudio::isPlaying(sound->getEvent()));
}

TEST_F(AudioEntitiesTest, CallbacksChooseAnEntryAndDropATakenEvent)
{
    auto* sound = make<cAudioEvent>("sound", "soundEventName = 'pick', parentProject = 'test', "
                                             "SoundEventPath = 'sfx'");
    sound->loadAssets(*Mem::luaEntities);
    int count = 3;
    int chosen = -7;
    // The count is read from the first pointer and the chosen entry is written through the second;
    // the -7 shows that the value really is written.
    sound->resolveAudioCallback(FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY, &count, &chosen);
    EXPECT_EQ(chosen, 0) << "the entity's index";
    count = 0;
    sound->resolveAudioCallback(FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY, &count, &chosen);
    // With a count of 0 the result is 0 − 1 = -1.
    EXPECT_EQ(chosen, -1) << "count - 1 when the index is not below the count";

    // Through the middleware: the program chooses, and the first entry plays.
    run("g_level.sound.isPlaying = true");
    frame(*sound);
    // The first block is skipped, and the block after it carries the first entry's level, 1000.
    mAudio.output().step(kBlock);
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 1000);

    // Losing the event to the middleware drops the entity's pointer and its playing state.
    sound->resolveAudioCallback(FMOD_EVENT_CALLBACKTYPE_TAKEN_AWAY, nullptr, nullptr);
    EXPECT_EQ(sound->getEvent(), nullptr);
    EXPECT_FALSE(sound->isPlaying());
}

TEST_F(AudioEntitiesTest, MusicCuesArePreparedByNameAndStartedOnRequest)
{
    auto* unknown = make<cAudioMusicCue>("unknown", "musicCueName = 'nothing', readFromCppFrequency = 1");
    // readFromCppFrequency = 1 lets even this first update write isReady and the cue id back to
    // Lua.
    unknown->update(0.0f, 0.0f);
    EXPECT_EQ(unknown->getCueId(), -1);
    EXPECT_FALSE(unknown->isPromptReady());
    EXPECT_EQ(eval("g_level.unknown.isReady"), "false");

    // Until the music project is loaded, no cue name can be resolved.
    cAudioManager::musicProject_load("music.fev");
    auto* title = make<cAudioMusicCue>("title", "musicCueName = 'title', readFromCppFrequency = 1, "
                                                "writeToCppFrequency = 1, isPlaying = false");
    title->update(0.0f, 0.0f);
    EXPECT_EQ(title->getCueId(), 1);
    EXPECT_EQ(eval("g_level.title.isReady"), "true");
    EXPECT_EQ(eval("g_level.title.isActive"), "false");
    run("g_level.title.isPlaying = true");
    title->update(0.0f, 0.0f);
    // It takes two updates before isActive reads true, the same as in the early-cue test below.
    title->update(0.0f, 0.0f);
    EXPECT_EQ(eval("g_level.title.isActive"), "true");
    EXPECT_EQ(cAudioManager::m_lastSelectedMusicCueId, 1u);
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 5000);
    run("g_level.title.isPlaying = false");
    title->update(0.0f, 0.0f);
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 0);
    // Unloading the cue and clearing the active prompt keeps the music silent for the tests that
    // follow.
    title->unloadAssets();
    cAudioManager::setActiveMusicPrompt(-1);
}

TEST_F(AudioEntitiesTest, ACueAskedToPlayBeforeItsProjectLoadsStartsOnceItHasLoaded)
{
    auto* early = make<cAudioMusicCue>("early", "musicCueName = 'title', readFromCppFrequency = 1, "
                                                "writeToCppFrequency = 1, isPlaying = true");
    // The request is already true, but the cue cannot be resolved yet, so nothing plays.
    early->update(0.0f, 0.0f);
    EXPECT_FALSE(early->isPromptReady());
    EXPECT_EQ(eval("g_level.early.isActive"), "false");
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 0);

    cAudioManager::musicProject_load("music.fev");
    // Once the project is loaded, the held request starts the cue after two updates with no new
    // request needed.
    early->update(0.0f, 0.0f);
    early->update(0.0f, 0.0f);
    EXPECT_EQ(early->getCueId(), 1);
    EXPECT_EQ(eval("g_level.early.isActive"), "true");
    EXPECT_EQ(audiotest::peak(mAudio.output().step(kBlock)), 5000);
    early->unloadAssets();
    cAudioManager::setActiveMusicPrompt(-1);
}

TEST_F(AudioEntitiesTest, ALocalisedProjectReadsFromTheLanguagesFolder)
{
    sProject local = audiomanagertest::testProject();
    local.mName = "local";
    // The banks are written only under the language's folder; the project's root holds none of
    // them.
    audiomanagertest::writeSoundFiles("Sound/Wii/french/", local);
    Language::getLanguageRecord().mAudioFolder = "french";
    auto* project =
        make<cAudioProject>("localised", "projectName = 'local', file = 'local.fev', isLocalised = true");
    {
        cDebugCapture capture;
        project->loadAssets(*Mem::luaEntities);
        // The debug line shows the language folder put in front of the project file.
        EXPECT_STREQ(capture.last(), "cAudioManager::loaded french/local.fev\n");
    }
    ASSERT_NE(project->getProject(), nullptr);
    EXPECT_TRUE(project->isLocalised());
    project->update(0.0f, 0.0f);
    EXPECT_TRUE(project->areAllGroupsReady()) << "the banks were read from Sound/Wii/french/";
    sAudioHostEventSystemSetup setup;
    AudioHostGetEventSystemSetup(setup);
    EXPECT_STREQ(setup.mediaPath, "Sound/Wii/") << "the default media path again";
    // Events are looked up by "<project>/<group>", here under the localised project's own name.
    EXPECT_NE(cAudioManager::getSoundEvent("local/sfx", "beep", false), nullptr);
}

TEST_F(AudioEntitiesTest, AProjectsOwnBankFolderStaysInForce)
{
    const sProject banked = ownProject("banked");
    cFileTestEnvironment::get().writeDiscFile("Sound/Wii/banked.fev", writeProject(banked));
    for (const sBank& b : banked.mBanks)
        cFileTestEnvironment::get().writeDiscFile("Sound/Wii/banks/" + b.mName + ".fsb", writeBank(b));
    // Points the emulated disc at the folder where the files above were written.
    DVDSetDiscRoot(cFileTestEnvironment::get().mDisc.c_str());
    auto* project =
        make<cAudioProject>("banked", "projectName = 'banked', file = 'banked.fev', mediaPath = 'banks'");
    project->loadAssets(*Mem::luaEntities);
    sAudioHostEventSystemSetup setup;
    AudioHostGetEventSystemSetup(setup);
    // The project's mediaPath is appended to the default path after a "/", and it stays in force
    // after loading.
    EXPECT_STREQ(setup.mediaPath, "Sound/Wii//banks/");
    project->update(0.0f, 0.0f);
    EXPECT_TRUE(project->areAllGroupsReady());
    project->unloadAssets();
    EXPECT_EQ(project->getProject(), nullptr);
    // Puts back the default media path so the later tests read their banks from Sound/Wii/.
    cAudioManager::setDefaultMediaPath();
}

TEST_F(AudioEntitiesTest, AGroupThatFailedWithTheDiscOutIsLoadedAgain)
{
    audiomanagertest::writeSoundFiles("Sound/Wii/", ownProject("again"));
    auto* project = make<cAudioProject>("again", "projectName = 'again', file = 'again.fev'");
    project->loadAssets(*Mem::luaEntities);
    ASSERT_NE(project->getProject(), nullptr);
    FMOD::EventGroup* group = nullptr;
    project->getProject()->getGroupByIndex(0, false, &group);
    ASSERT_NE(group, nullptr);
    // The data is read again with the disc out: state 4, result 21.
    cAudioManager::soundProject_unload(*project->getProject());
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT);
    FMOD_EVENT_STATE state = 0;
    EXPECT_EQ(group->getState(&state), FMOD_ERR_FILE_DISKEJECTED);
    EXPECT_EQ(state, FMOD_EVENT_STATE_ERROR);
    // With the disc back, the group stays in its error state until the project's update deals with
    // it.
    DVDTestClearDriveStatus();

    // This first update finds the failed group and loads it again. The group is READY at once, but
    // the project reports readiness only on the next update.
    project->update(0.0f, 0.0f);
    EXPECT_FALSE(project->areAllGroupsReady()) << "not ready in the frame it was found";
    EXPECT_EQ(group->getState(&state), FMOD_OK);
    EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
    project->update(0.0f, 0.0f);
    EXPECT_TRUE(project->areAllGroupsReady());
}

TEST_F(AudioEntitiesTest, A3DReverbKeepsOffTheGlobalReverb)
{
    auto* zone = make<cAudioReverb>("zone", "soundReverbName = 'hall', position = { x = 1, y = 2, z = 3 }, "
                                            "minimumRange = 4, isActive = true");
    EXPECT_TRUE(zone->is3DReverb());
    // isReady is already written when the entity is created, before any update has run.
    EXPECT_EQ(eval("g_level.zone.isReady"), "true");
    zone->update(0.0f, 0.0f);
    ASSERT_NE(zone->get3DReverb(), nullptr);
    bool active = false;
    zone->get3DReverb()->getActive(&active);
    EXPECT_TRUE(active);
    FMOD_REVERB_PROPERTIES zoneProperties = {};
    zone->get3DReverb()->getProperties(&zoneProperties);
    // -1000 is the room value of the "hall" preset in the test audio system.
    EXPECT_EQ(zoneProperties.room, -1000);
    EXPECT_EQ(cAudioManager::getCurrentReverbName(), "") << "the global reverb is untouched";
    run("g_level.zone.isActive = false");
    zone->update(0.0f, 0.0f);
    zone->get3DReverb()->getActive(&active);
    EXPECT_FALSE(active);
}

TEST_F(AudioEntitiesTest, ASecondGlobalReverbDeactivatesTheFirst)
{
    // Both reverbs have no position, so both are global.
    auto* hall = make<cAudioReverb>("hall", "soundReverbName = 'hall', isActive = true");
    auto* cave = make<cAudioReverb>("cave", "soundReverbName = 'cave', isActive = false");
    hall->update(0.0f, 0.0f);
    FMOD_REVERB_PROPERTIES now = {};
    cStartedAudio::system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -1000);
    EXPECT_TRUE(hall->isActive());

    run("g_level.cave.isActive = true");
    // Activating cave calls the listener, and through deactivateInTestList the other global
    // reverbs in the fixture's list are turned off.
    cave->update(0.0f, 0.0f);
    EXPECT_FALSE(hall->isActive()) << "deactivated within the second's activation";
    cStartedAudio::system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -2000) << "the second's preset";
    EXPECT_EQ(cAudioManager::getCurrentReverbName(), "cave");
}

TEST_F(AudioEntitiesTest, TheFactoryRowsMakeTheAudioKinds)
{
    // The cppType row picks the kind; with it the factory makes any of the four kinds from one
    // generic call.
    run("g_level.made = { cppType = 'audioEvent', soundEventName = 'beep', parentProject = 'test', "
        "SoundEventPath = 'sfx' }");
    iEntity* made = luaFactory_createSingleEntity(mLevel, mScript, "g_level/made", &mData);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), cAudioEvent::Type);
    run("g_level.cue = { cppType = 'audioMusicCue' } g_level.rev = { cppType = 'audioReverb' } "
        "g_level.proj = { cppType = 'audioProject' }");
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/cue", &mData)->getType(),
              cAudioMusicCue::Type);
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/rev", &mData)->getType(),
              cAudioReverb::Type);
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/proj", &mData)->getType(),
              cAudioProject::Type);
}

} // namespace
