// A small sound disc for the audio manager's and the audio entities' tests:
// the event project "test" and the music project "music" written under
// "Sound/Wii/" of the test program's disc, a stepped output whose frames are
// kept, and the heaps the manager takes its pool and file copies from.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "platform/dvd/dvd.h"
#include "platform/sc/sc.h"
#include "services/audio/audio_manager.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/platform/audio/audio_test_support.h"

namespace audiomanagertest
{

using namespace audiotest;

// Category indexes, depth first under "master".
enum : uint32_t
{
    kMaster = 0,
    kMusic = 1,
    kGuiSfx = 2,
    kAmbiMini = 3,
    kVo = 4,
};

// "test": sfx/beep (1.5 s, one shot), sfx/pick (a sound definition of
// three entries that the program chooses from), world/hum (a 3D loop),
// voice/line (in "vo"), the reverb presets "hall" and "cave"; categories master, Music,
// guiSfx, ambiMini and vo, no ambiTheme.
inline sProject testProject()
{
    sProject p;
    p.mName = "test";
    p.mBanks.push_back(
        bank("testSfx", {pcmSample("beep", 72000, 48000, 8000), pcmSample("one", 4800, 48000, 1000),
                         pcmSample("two", 4800, 48000, 2000), pcmSample("three", 4800, 48000, 3000)}));
    p.mBanks.push_back(bank("testLoops", {pcmSample("hum", 4800, 48000, 4000, true)}));
    for (const char* name : {"Music", "guiSfx", "ambiMini", "vo"})
    {
        sCategory category;
        category.mName = name;
        p.mRoot.mChildren.push_back(category);
    }
    p.mDefinitions.push_back(waveSound("beep", "testSfx", 0));
    p.mDefinitions.push_back(waveSound("hum", "testLoops", 0));
    sDefinition pick = waveSound("one", "testSfx", 1);
    pick.mName = "pick";
    pick.mPlayMode = 2;
    for (uint32_t i : {2u, 3u})
    {
        sEntry entry = pick.mEntries[0];
        entry.mWaveName = i == 2 ? "two" : "three";
        entry.mSampleIndex = i;
        pick.mEntries.push_back(entry);
    }
    p.mDefinitions.push_back(pick);

    sGroup sfx;
    sfx.mName = "sfx";
    sfx.mEvents.push_back(event("beep", {0}, kGuiSfx));
    sfx.mEvents.push_back(event("pick", {2}, kGuiSfx));
    sGroup world;
    world.mName = "world";
    sEvent hum = event("hum", {1}, kGuiSfx);
    hum.m3D = true;
    hum.mMinDistance = 2.0f;
    hum.mMaxDistance = 40.0f;
    world.mEvents.push_back(hum);
    sGroup voice;
    voice.mName = "voice";
    voice.mEvents.push_back(event("line", {0}, kVo));
    p.mGroups = {sfx, world, voice};

    sReverb hall;
    hall.mName = "hall";
    hall.mProperties.room = -1000;
    hall.mProperties.decayTime = 1.49f;
    p.mReverbs.push_back(hall);
    sReverb cave;
    cave.mName = "cave";
    cave.mProperties.room = -2000;
    p.mReverbs.push_back(cave);
    return p;
}

// "music": the cue "title" (id 1) over a theme that repeats one segment.
inline sProject musicProject()
{
    sProject p;
    p.mName = "music";
    p.mBanks.push_back(bank("musicBank", {pcmSample("theme", 4800, 48000, 5000)}));
    p.mSegments = {sSegment{1, "musicBank", 0}};
    p.mThemes = {sTheme{10, true, {1}}};
    p.mCues = {sCue{1, "title", 10}};
    return p;
}

inline void writeSoundFiles(const std::string& folder, const sProject& project)
{
    cFileTestEnvironment& disc = cFileTestEnvironment::get();
    disc.writeDiscFile(folder + project.mName + ".fev", writeProject(project));
    for (const sBank& b : project.mBanks)
        disc.writeDiscFile(folder + b.mName + ".fsb", writeBank(b));
    // New files need the disc's entry table read again.
    DVDSetDiscRoot(disc.mDisc.c_str());
}

// The manager started over the test disc with the "test" project loaded and
// its data read
// (and a stepped output whose frames are kept); everything it set is put back
// when it goes.
class cStartedAudio
{
public:
    cStartedAudio()
    {
        writeSoundFiles("Sound/Wii/", testProject());
        writeSoundFiles("Sound/Wii/", musicProject());
        mSavedFmod = Mem::fmod;
        mSavedUndecided = Mem::undecided;
        Mem::fmod = &heap(0, "Fmod");
        Mem::undecided = &heap(1, "undecided");
        // Polls for loading data go round without a real wait.
        Audio::cAudioManager::setSleepFunction([](OSTime) { std::this_thread::yield(); });
        Audio::cAudioManager::audioManager_init();
        mProject = Audio::cAudioManager::project_load("test.fev");
        EXPECT_NE(mProject, nullptr);
        // As the game's project entities do: lengths are known once the
        // data is in.
        if (mProject != nullptr)
            Audio::cAudioManager::soundProject_preload(*mProject);
    }
    ~cStartedAudio()
    {
        Audio::cAudioManager::audioManager_deinit();
        Audio::cAudioManager::setSleepFunction(nullptr);
        Audio::cAudioManager::setAsyncLoadingCountQuery(nullptr);
        Audio::cAudioManager::setReverbChangeListener(nullptr);
        DVDTestClearDriveStatus();
        SCHostSetSettings(sSCHostSettings());
        Mem::fmod = mSavedFmod;
        Mem::undecided = mSavedUndecided;
    }
    cStartedAudio(const cStartedAudio&) = delete;
    cStartedAudio& operator=(const cStartedAudio&) = delete;

    FMOD::EventProject* project() const { return mProject; }
    cCapture& output() { return mOutput; }

    static FMOD::EventSystem* system() { return Audio::cAudioManager::getEventSystem(); }
    static FMOD::MusicSystem* music()
    {
        FMOD::MusicSystem* m = nullptr;
        system()->getMusicSystem(&m);
        return m;
    }
    static bool categoryPaused(const char* name)
    {
        bool paused = false;
        if (FMOD::EventCategory* c = Audio::cAudioManager::tryGetCategory(name))
            c->getPaused(&paused);
        return paused;
    }
    static bool musicPaused()
    {
        bool paused = false;
        music()->getPaused(&paused);
        return paused;
    }
    static bool isPlaying(FMOD::Event* event)
    {
        FMOD_EVENT_STATE state = 0;
        return event != nullptr && event->getState(&state) == FMOD_OK &&
               (state & FMOD_EVENT_STATE_PLAYING) != 0;
    }

private:
    // One heap of each name for the whole program: a heap's name is taken
    // for good.
    static cFxMemoryHeap& heap(int index, const char* name)
    {
        static cFxMemoryHeapPassThru* heaps[2] = {};
        if (heaps[index] == nullptr)
        {
            heaps[index] = new cFxMemoryHeapPassThru();
            heaps[index]->init(name, 1 << 26);
        }
        return *heaps[index];
    }

    cCapture mOutput;
    cFxMemoryHeap* mSavedFmod = nullptr;
    cFxMemoryHeap* mSavedUndecided = nullptr;
    FMOD::EventProject* mProject = nullptr;
};

} // namespace audiomanagertest
