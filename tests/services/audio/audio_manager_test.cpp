// The audio manager: its start-up of the middleware, nested pauses and the
// pause of streamed music around background loading, music cues and ducking,
// events by path (missing ones, an ejected disc, 2D events given 3D
// properties), categories, and reverbs.
#include "services/audio/audio_manager.h"

#include <string>
#include <thread>
#include <vector>

#include "tests/game/debug_capture_test_support.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/support/threaded_tests.h"
#include "tools/audio/tone.h"

namespace
{

using namespace audiomanagertest;
using Audio::cAudioManager;

// One host block of frames. Each output check below steps the capture by this much.
constexpr uint32_t kBlock = kAudioHostBlockFrames;

// Every test gets a cStartedAudio, which starts the manager over the test disc with the test
// project loaded and undoes it all when destroyed. The static helpers forward to it.
class AudioManagerTest : public ::testing::Test
{
protected:
    static FMOD::EventSystem* system() { return cStartedAudio::system(); }
    static FMOD::MusicSystem* music() { return cStartedAudio::music(); }
    static bool categoryPaused(const char* name) { return cStartedAudio::categoryPaused(name); }
    static bool musicPaused() { return cStartedAudio::musicPaused(); }

    cStartedAudio mAudio;
    // Bound to mAudio's output. mAudio is declared first, so it is already constructed when this
    // reference is set.
    cCapture& mOutput = mAudio.output();
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioManagerTest);

// Reads what the manager handed the middleware through the host hooks, then the low-level stream
// buffer and the default reverb. The default room of -10000 is what resetReverbs and the default
// preset restore in the reverb test.
TEST_F(AudioManagerTest, StartUpHandsTheMiddlewareItsPoolSettingsAndMediaPath)
{
    int poolLength = 0;
    unsigned int flags = 0;
    AudioHostGetMemorySetup(&poolLength, &flags);
    EXPECT_EQ(poolLength, 11258880) << "the Fmod heap less 5,120 bytes";
    EXPECT_EQ(flags, 0x100000u);

    sAudioHostEventSystemSetup setup;
    // ASSERT because every field below comes from this call, including the pointer that
    // extraDriverData dereferences.
    ASSERT_TRUE(AudioHostGetEventSystemSetup(setup));
    EXPECT_EQ(setup.channels, 16);
    EXPECT_EQ(setup.initFlags, 0x80u);
    EXPECT_EQ(setup.eventInitFlags, 0u);
    ASSERT_NE(setup.extraDriverData, nullptr);
    EXPECT_EQ(*static_cast<int*>(setup.extraDriverData), 0);
    EXPECT_STREQ(setup.mediaPath, "Sound/Wii/");

    FMOD::System* lowLevel = nullptr;
    system()->getSystemObject(&lowLevel);
    unsigned int size = 0;
    FMOD_TIMEUNIT unit = 0;
    lowLevel->getStreamBufferSize(&size, &unit);
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(unit, 4u);

    const FMOD_REVERB_PROPERTIES& reverb = cAudioManager::getDefaultReverbProperties();
    EXPECT_EQ(reverb.room, -10000);
    EXPECT_EQ(reverb.roomHF, -10000);
    EXPECT_EQ(reverb.roomLF, -10000);
    EXPECT_EQ(reverb.reflections, -2602);
    EXPECT_FLOAT_EQ(reverb.reflectionsDelay, 0.007f);
    EXPECT_EQ(reverb.reverb, 200);
    EXPECT_FLOAT_EQ(reverb.reverbDelay, 0.011f);
    EXPECT_EQ(reverb.decayTime, 1.0f);
    EXPECT_EQ(reverb.decayHFRatio, 1.0f);
    EXPECT_EQ(reverb.decayLFRatio, 1.0f);
    EXPECT_EQ(reverb.hfReference, 5000.0f);
    EXPECT_EQ(reverb.environment, 0);
    EXPECT_EQ(reverb.density, 0.0f);
}

TEST_F(AudioManagerTest, TheConsolesSoundModeChoosesTheSpeakerMode)
{
    // The fixture's manager is shut down first so each case can start its own. A fresh event
    // system, released at once, gives the middleware's default speaker mode, which sound mode 3 is
    // expected to keep.
    cAudioManager::audioManager_deinit();
    FMOD::EventSystem* fresh = nullptr;
    ASSERT_EQ(FMOD_EventSystem_Create(&fresh), FMOD_OK);
    FMOD::System* freshLowLevel = nullptr;
    fresh->getSystemObject(&freshLowLevel);
    FMOD_SPEAKERMODE standard = 0;
    freshLowLevel->getSpeakerMode(&standard);
    fresh->release();

    const struct
    {
        uint8_t soundMode;
        FMOD_SPEAKERMODE speakers;
    } cases[] = {{0, 1}, {1, 2}, {2, 7}, {3, standard}};
    for (const auto& c : cases)
    {
        sSCHostSettings settings;
        settings.mSoundMode = c.soundMode;
        // The settings are set before each init, which is where the sound mode takes effect. The
        // fixture's destructor puts default settings back.
        SCHostSetSettings(settings);
        cAudioManager::audioManager_init();
        FMOD::System* lowLevel = nullptr;
        system()->getSystemObject(&lowLevel);
        FMOD_SPEAKERMODE mode = -1;
        lowLevel->getSpeakerMode(&mode);
        EXPECT_EQ(mode, c.speakers) << "sound mode " << int(c.soundMode);
        // Deinit after each case so the next init starts from nothing.
        cAudioManager::audioManager_deinit();
    }
}

// Pauses are counted. The first pauseAllAudio pauses master, vo and the music, and a second only
// raises the count. Everything resumes only when the count falls back to zero.
TEST_F(AudioManagerTest, PausesNestAndTheVoiceOverCategoryPausesAtTheFirst)
{
    cAudioManager::pauseAllAudio();
    cAudioManager::pauseAllAudio();
    EXPECT_TRUE(categoryPaused("master"));
    EXPECT_TRUE(categoryPaused("vo"));
    EXPECT_TRUE(musicPaused());
    cAudioManager::unPauseAllAudio();
    EXPECT_TRUE(categoryPaused("master")) << "one unpause of two pauses";
    EXPECT_TRUE(musicPaused());
    cAudioManager::unPauseAllAudio();
    EXPECT_FALSE(categoryPaused("master"));
    EXPECT_FALSE(categoryPaused("vo"));
    EXPECT_FALSE(musicPaused());

    cAudioManager::pauseVoiceOver();
    EXPECT_TRUE(categoryPaused("vo"));
    // Another pause while paused is only counted: unpausing "vo" by hand
    // shows that the second pause does not pause it again.
    cAudioManager::setCategoryPaused("vo", false);
    cAudioManager::pauseVoiceOver();
    EXPECT_FALSE(categoryPaused("vo"));
    cAudioManager::setCategoryPaused("vo", true);
    // With the voice-over count at two, one unpause leaves vo paused and the second resumes it.
    cAudioManager::unPauseVoiceOver();
    EXPECT_TRUE(categoryPaused("vo"));
    cAudioManager::unPauseVoiceOver();
    EXPECT_FALSE(categoryPaused("vo"));

    // An unpause with nothing paused is dropped rather than stored, so the next pause still takes
    // effect.
    cAudioManager::unPauseAllAudio();
    cAudioManager::pauseAllAudio();
    EXPECT_TRUE(categoryPaused("master")) << "an unmatched unpause leaves no debt";
}

// The loading count the manager reads through loadingCount on each update. The fixture's
// destructor clears the query.
int gLoading = 0;
int loadingCount()
{
    return gLoading;
}

TEST_F(AudioManagerTest, StreamedMusicPausesWhileLoadingAndResumesTwoSecondsAfter)
{
    // Registered before the first update. A nonzero count pauses the streamed music, and the
    // change is logged once.
    cAudioManager::setAsyncLoadingCountQuery(loadingCount);
    gLoading = 1;
    {
        cDebugCapture capture;
        cAudioManager::update(0.5f);
        EXPECT_STREQ(capture.last(), "AsyncLoading PAUSE AUDIO\n");
    }
    EXPECT_TRUE(musicPaused());
    {
        cDebugCapture capture;
        cAudioManager::update(0.5f);
        EXPECT_TRUE(capture.untouched()) << "written once";
    }
    gLoading = 0;
    // Checked before dt is added: 0.0, 0.5, 1.0 and 1.5 s stay paused.
    for (int frame = 0; frame < 4; ++frame)
    {
        cAudioManager::update(0.5f);
        EXPECT_TRUE(musicPaused()) << frame;
    }
    {
        cDebugCapture capture;
        // The fifth update after loading ends sees 2.0 s, resumes the music and logs once.
        cAudioManager::update(0.5f);
        EXPECT_STREQ(capture.last(), "NOT AsyncLoading UN-PAUSE AUDIO\n");
    }
    EXPECT_FALSE(musicPaused());

    // A manual stream pause held across an update keeps the music paused; the timed resume does
    // not override it.
    cAudioManager::pauseStreamingAudio();
    cAudioManager::update(0.5f);
    EXPECT_TRUE(musicPaused()) << "another pause of the stream is counted, not undone";
    cAudioManager::unPauseStreamingAudio();

    // With streaming music mode off, five seconds of updates do not resume the stream. Turning the
    // mode back on starts the two-second wait afresh, so four updates stay paused and the fifth
    // resumes.
    cAudioManager::setStreamingMusicMode(false);
    for (int frame = 0; frame < 10; ++frame)
        cAudioManager::update(0.5f);
    EXPECT_TRUE(musicPaused());
    cAudioManager::setStreamingMusicMode(true);
    for (int frame = 0; frame < 4; ++frame)
        cAudioManager::update(0.5f);
    EXPECT_TRUE(musicPaused());
    cAudioManager::update(0.5f);
    EXPECT_FALSE(musicPaused());
}

TEST_F(AudioManagerTest, MusicCuesStartAtAQuarterAndDuckingScalesAndRestores)
{
    // Music cues need the music project, so before it loads a lookup gives kNoMusicCue.
    EXPECT_EQ(cAudioManager::getMusicPromptId("title"), cAudioManager::kNoMusicCue) << "no music project yet";
    cAudioManager::musicProject_load("music.fev");
    EXPECT_TRUE(cAudioManager::isMusicProjectLoaded());
    // An unknown cue name in a loaded project gives 0xFFFFFFFF. title has id 1, as musicProject
    // defines it.
    EXPECT_EQ(cAudioManager::getMusicPromptId("nothing"), 0xFFFFFFFFu);
    const unsigned int title = cAudioManager::getMusicPromptId("title");
    EXPECT_EQ(title, 1u);
    cAudioManager::music_startCue(title);
    bool active = false;
    cAudioManager::getMusicPrompt(title)->isActive(&active);
    EXPECT_TRUE(active);
    float volume = 0;
    music()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    // The theme sample's level of 5000, scaled by the cue's starting volume of 0.25, gives the
    // peak 1250.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 1250);

    cAudioManager::music_setVolume(0.8f);
    // Ducking by half takes effect at the next update: 0.8 × 0.5 gives the raw volume 0.4, while
    // music_getVolume keeps reporting 0.8.
    cAudioManager::setPercentageOfVolumeToDuckMusicBy(0.5f);
    cAudioManager::toggleDuckMusic(true);
    EXPECT_FLOAT_EQ(cAudioManager::music_getRawVolume(), 0.8f) << "applied at the next update";
    cAudioManager::update(1.0f / 60);
    EXPECT_FLOAT_EQ(cAudioManager::music_getRawVolume(), 0.4f);
    EXPECT_FLOAT_EQ(cAudioManager::music_getVolume(), 0.8f) << "the volume before ducking";
    cAudioManager::toggleDuckMusic(false);
    cAudioManager::update(1.0f / 60);
    EXPECT_FLOAT_EQ(cAudioManager::music_getRawVolume(), 0.8f);

    cAudioManager::toggleDuckMusic(true);
    cAudioManager::update(1.0f / 60);
    // A volume set while ducked is the one restored when ducking ends: 0.6, not the 0.8 from
    // before.
    cAudioManager::music_setVolume(0.6f);
    cAudioManager::toggleDuckMusic(false);
    cAudioManager::update(1.0f / 60);
    EXPECT_FLOAT_EQ(cAudioManager::music_getRawVolume(), 0.6f) << "the volume set while ducked";

    cAudioManager::musicProject_unload();
    EXPECT_FALSE(cAudioManager::isMusicProjectLoaded());
}

TEST_F(AudioManagerTest, EventPathsAndMissingEvents)
{
    // Paths join group and name with a slash even when the group is empty. Each call on a missing
    // event returns nothing or does nothing, so the next block is silent.
    EXPECT_EQ(cAudioManager::getFullSoundEventPath("test/sfx", "beep"), "test/sfx/beep");
    EXPECT_EQ(cAudioManager::getFullSoundEventPath("", "beep"), "/beep");
    EXPECT_TRUE(cAudioManager::checkSoundEventExist("test/sfx", "beep"));
    EXPECT_FALSE(cAudioManager::checkSoundEventExist("test/sfx", "missing"));
    EXPECT_EQ(cAudioManager::getSoundEvent("test/sfx", "missing", false), nullptr);
    EXPECT_EQ(cAudioManager::event_play("test/sfx", "missing", 1.0f), nullptr);
    cAudioManager::event_stop("test/sfx", "missing", true);
    cAudioManager::event_play3D("test/sfx", "missing", 1.0f, cFxVector4(0, 0, 0, 1), cFxVector4(0, 0, 0, 1),
                                cFxVector4(0, 1, 0, 1), 1.0f, 2.0f);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    // beep is 72000 frames at 48000 Hz, which is 1.5 s or 1500, while a missing event reports 0.
    EXPECT_EQ(cAudioManager::event_getDuration("test/sfx", "beep"), 1500);
    EXPECT_EQ(cAudioManager::event_getDuration("test/sfx", "missing"), 0);

    FMOD::Event* beep = cAudioManager::event_play("test/sfx", "beep", 0.5f);
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(cAudioManager::getSoundEventName(beep), "beep");
    // Played at 0.5, beep's level of 8000 peaks at 4000. Stopping it with true leaves the next
    // block silent.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 4000);
    cAudioManager::event_stop(beep, true);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
}

// Records what ejectedSleep saw at each wait: the ticks requested and the last debug line written
// before it.
struct sEjectLog
{
    int sleeps = 0;
    std::vector<OSTime> ticks;
    std::vector<std::string> lines;
    cDebugCapture* capture = nullptr;
};
// Global because the sleep hook is a plain function with no state of its own; the test that uses
// it resets it first.
sEjectLog gEject;

void ejectedSleep(OSTime ticks)
{
    gEject.ticks.push_back(ticks);
    // capture must point at a live cDebugCapture before the manager's first sleep.
    gEject.lines.push_back(gEject.capture->last());
    // The disc is back after the second wait.
    if (++gEject.sleeps == 2)
        DVDTestClearDriveStatus();
}

TEST_F(AudioManagerTest, AnEjectedDiscIsWaitedOutWithAPauseBetweenRetries)
{
    gEject = sEjectLog();
    cAudioManager::setSleepFunction(ejectedSleep);
    // Baseline of the drive's cancel-all count, so only this test's cancels are counted.
    const int cancels = DVDTestGetCancelAllCount();
    // The bank must be read again, with the disc out.
    cAudioManager::soundProject_unload(*mAudio.project());
    // With no disc, the bank read in getSoundEvent fails as ejected. Each failure logs, cancels
    // all disc reads and sleeps 400 ms before retrying, until the hook restores the drive after
    // the second sleep.
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    cDebugCapture capture;
    gEject.capture = &capture;
    FMOD::Event* beep = cAudioManager::getSoundEvent("test/sfx", "beep", false);
    EXPECT_NE(beep, nullptr);
    EXPECT_EQ(gEject.ticks, (std::vector<OSTime>{OSMillisecondsToTicks(400), OSMillisecondsToTicks(400)}));
    EXPECT_EQ(gEject.lines, (std::vector<std::string>{"FMOD_ERR_FILE_DISKEJECTED in getSoundEvent\n",
                                                      "FMOD_ERR_FILE_DISKEJECTED in getSoundEvent\n"}));
    // The third attempt succeeds and logs the recovery, and the event then plays at its full level
    // of 8000.
    EXPECT_STREQ(capture.last(), "FMOD_ERR_FILE_DISKEJECTED in getSoundEvent OKAY now!\n");
    EXPECT_EQ(DVDTestGetCancelAllCount() - cancels, 2);
    cAudioManager::event_play(beep, 1.0f);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 8000);
}

// Giving the 2D beep 3D properties reports FMOD_ERR_NEEDS3D with the event's name and carries on.
// The properties at indexes 16 and 17 read the same afterwards, and the event still plays.
TEST_F(AudioManagerTest, A2DEventGiven3DPropertiesIsReportedAndStillPlays)
{
    FMOD::Event* beep = cAudioManager::getSoundEvent("test/sfx", "beep", false);
    ASSERT_NE(beep, nullptr);
    float minimum = -1, maximum = -1;
    beep->getPropertyByIndex(16, &minimum, true);
    beep->getPropertyByIndex(17, &maximum, true);
    {
        cDebugCapture capture;
        cAudioManager::event_set3DProperties(beep, cFxVector4(1, 2, 3, 1), cFxVector4(0, 0, 0, 1),
                                             cFxVector4(0, 1, 0, 1), 5.0f, 50.0f);
        const std::string expected = std::string("\nbeep FMOD: error ") + FMOD_ErrorString(FMOD_ERR_NEEDS3D) +
                                     " - carrying on though ...\n";
        EXPECT_EQ(capture.last(), expected);
    }
    float readMinimum = 0, readMaximum = 0;
    beep->getPropertyByIndex(16, &readMinimum, true);
    beep->getPropertyByIndex(17, &readMaximum, true);
    EXPECT_EQ(readMinimum, minimum);
    EXPECT_EQ(readMaximum, maximum);
    cAudioManager::event_play(beep, 1.0f);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 8000);

    // A 3D event takes the distances.
    cAudioManager::event_play3D("test/world", "hum", 1.0f, cFxVector4(0, 0, 0, 1), cFxVector4(0, 0, 0, 1),
                                cFxVector4(0, 1, 0, 1), 3.0f, 30.0f);
    cAudioManager::event_stop(beep, true);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 4000) << "at the listener";
}

TEST_F(AudioManagerTest, CategoriesTheProjectLacksAreLeftAlone)
{
    // setSFXVolume reaches ambiMini, while Music and vo stay at 1.0 until set. The project has no
    // ambiTheme, so setting its volume or pause is ignored and its volume reads 0.
    cAudioManager::setSFXVolume(0.3f);
    EXPECT_FLOAT_EQ(cAudioManager::getSFXVolume(), 0.3f);
    EXPECT_FLOAT_EQ(cAudioManager::getCategoryVolume("ambiMini"), 0.3f);
    EXPECT_EQ(cAudioManager::tryGetCategory("ambiTheme"), nullptr);
    EXPECT_FLOAT_EQ(cAudioManager::getCategoryVolume("Music"), 1.0f);
    EXPECT_FLOAT_EQ(cAudioManager::getVoVolume(), 1.0f);
    cAudioManager::setVOVolume(0.7f);
    EXPECT_FLOAT_EQ(cAudioManager::getVoVolume(), 0.7f);

    cAudioManager::setCategoryVolume("ambiTheme", 0.5f);
    cAudioManager::setCategoryPaused("ambiTheme", true);
    EXPECT_EQ(cAudioManager::getCategoryVolume("ambiTheme"), 0.0f);
}

TEST_F(AudioManagerTest, ReverbPresetsApplyAndDefaultDoesNotStopLaterNames)
{
    // A preset name sets its properties and records the name. resetReverbs restores the default
    // room of -10000 but keeps the name. An unknown name is recorded but changes nothing.
    // "default" restores the defaults without blocking later presets.
    FMOD_REVERB_PROPERTIES now = {};
    cAudioManager::applyReverb("hall");
    system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -1000);
    EXPECT_EQ(cAudioManager::getCurrentReverbName(), "hall");

    cAudioManager::resetReverbs();
    system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -10000);
    EXPECT_EQ(cAudioManager::getCurrentReverbName(), "hall") << "a reset keeps the name";

    cAudioManager::applyReverb("hall");
    cAudioManager::applyReverb("nowhere");
    system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -1000) << "a name without a preset leaves the properties";
    EXPECT_EQ(cAudioManager::getCurrentReverbName(), "nowhere");

    cAudioManager::applyReverb("default");
    system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -10000) << "the default properties without a preset of that name";
    cAudioManager::applyReverb("hall");
    system()->getReverbProperties(&now);
    EXPECT_EQ(now.room, -1000) << "later names apply again";
}

TEST_F(AudioManagerTest, StopAllAudioStopsEveryEvent)
{
    cAudioManager::event_play("test/world", "hum", 1.0f);
    cAudioManager::event_play("test/sfx", "beep", 1.0f);
    EXPECT_GT(peak(mOutput.step(kBlock)), 0);
    // stopAllAudio silences both the 3D loop and the one-shot within one block.
    cAudioManager::stopAllAudio();
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
}

// Two streamed sounds of one Vorbis stream: "whole", whose bank gives the
// frames the stream holds, and "cut", whose bank gives twice as many. Only
// the second runs dry, once, and only the main thread's update counts it.
TEST_F(AudioManagerTest, AStreamThatRunsDryIsCountedOnceByTheMainThreadsUpdate)
{
    // 0.25 s at 24000 Hz is 6000 frames. whole's declared length matches the encoded data, while
    // cut's 12000 claims twice what exists, so only cut runs dry.
    sTone tone;
    tone.mFrequency = 300;
    tone.mSeconds = 0.25;
    tone.mRate = 24000;
    std::vector<uint8_t> ogg;
    std::string error;
    ASSERT_TRUE(encodeVorbis(synthesiseTone(tone), 0.4f, ogg, error)) << error;
    sProject p;
    p.mName = "streams";
    std::vector<sBankSample> samples;
    for (const char* name : {"whole", "cut"})
    {
        sBankSample sample;
        sample.mName = name;
        sample.mMode = snd::kSampleVorbis;
        sample.mFrequency = 24000;
        // The first sample added is whole, so whole gets 6000 and cut 12000.
        sample.mLengthSamples = samples.empty() ? 6000 : 12000;
        sample.mData = ogg;
        samples.push_back(sample);
    }
    p.mBanks.push_back(bank("streamBank", samples));
    p.mBanks.back().mStreamed = true;
    p.mDefinitions = {waveSound("whole", "streamBank", 0), waveSound("cut", "streamBank", 1)};
    sGroup sfx;
    sfx.mName = "sfx";
    sfx.mEvents = {event("whole", {0}), event("cut", {1})};
    p.mGroups = {sfx};
    writeSoundFiles("Sound/Wii/", p);
    FMOD::EventProject* project = cAudioManager::project_load("streams.fev");
    ASSERT_NE(project, nullptr);
    cAudioManager::soundProject_preload(*project);

    const struct
    {
        const char* event;
        int starves;
    } cases[] = {{"whole", 0}, {"cut", 1}};
    for (const auto& c : cases)
    {
        // The count is read before each event so that each case checks only its own increase.
        const int before = cAudioManager::m_FMODStarveCount;
        ASSERT_NE(cAudioManager::event_play("streams/sfx", c.event, 1.0f), nullptr) << c.event;
        // Half a second: past the end of the stream's data.
        mOutput.step(24000);
        // An update run on another thread, joined before the check, must leave the count alone;
        // only the main thread's update adds the starve.
        std::thread([] { cAudioManager::update(0.0f); }).join();
        EXPECT_EQ(cAudioManager::m_FMODStarveCount, before) << "the worker's update counts nothing";
        cAudioManager::update(1.0f / 60.0f);
        EXPECT_EQ(cAudioManager::m_FMODStarveCount, before + c.starves) << c.event;
    }
}

// Without the fixture the manager was never started. Each call is expected to do nothing and
// return null, kNoMusicCue or 0 without failing.
TEST(AudioManagerWithoutStartTest, EveryOperationAnswersNothing)
{
    EXPECT_FALSE(cAudioManager::isInited());
    cAudioManager::update(1.0f);
    cAudioManager::pauseAllAudio();
    cAudioManager::unPauseAllAudio();
    cAudioManager::stopAllAudio();
    EXPECT_EQ(cAudioManager::event_play("a", "b", 1.0f), nullptr);
    EXPECT_EQ(cAudioManager::getMusicPromptId("title"), cAudioManager::kNoMusicCue);
    EXPECT_EQ(cAudioManager::project_load("test.fev"), nullptr);
    EXPECT_EQ(cAudioManager::getSFXVolume(), 0.0f);
}

} // namespace
