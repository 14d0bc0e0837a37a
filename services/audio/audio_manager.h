// The audio manager: the game's one gateway to the audio middleware
// (platform/audio). It starts the event system, loads event projects from the
// disc, plays, stops and places events by "group/event" path, drives the
// music system (cues, prompts, the "Music" category and ducking), follows the
// level script's g_audioProperties (reverb name, listener position), pauses
// streamed music while a gamestate loads in the background, and waits out an
// ejected disc.
//
// One instance, made by audioManager_init and reached through get(); every
// operation is a static member that works on it and does nothing (or answers
// 0, null, false) while there is none. Used from the main thread and from the
// background worker (update while a gamestate loads), so every middleware
// call is made holding the re-entrant mMutex.
#pragma once

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"
#include "foundation/threads/mutex.h"
#include "platform/audio/fmod.h"
#include "platform/os/os.h"

namespace Level
{
class cNewLevel;
}
namespace Script
{
class cScript;
}

namespace Audio
{

class cAudioManager
{
public:
    static constexpr unsigned int kNoMusicCue = 0xFFFFFFFFu;

    // --- Lifecycle ---
    // Creates the instance and starts the event system (once; a second call
    // does nothing).
    static void audioManager_init();
    // Forgets the script, unloads the music project and releases the event
    // system; the instance goes.
    static void audioManager_deinit();
    static bool isInited();
    static cAudioManager* get();
    // The middleware's event system; null before start-up.
    static FMOD::EventSystem* getEventSystem();

    // --- Per frame (main thread, and the worker while a gamestate loads) ---
    static void update(float dt);

    // --- Setup ---
    static void setScript(Script::cScript* script);
    static void setCurrentLevel(Level::cNewLevel* level);
    static void setMediaPath(cFxString<char> path);
    static void setDefaultMediaPath();

    // --- Volumes and categories. A category the projects lack is left
    // alone and reads 0. ---
    static void setSFXVolume(float volume);
    static float getSFXVolume();
    static void setVOVolume(float volume);
    static float getVoVolume();
    static FMOD::EventCategory* tryGetCategory(cFxString<char> name);
    static FMOD::EventCategory* getCategory(cFxString<char> name);
    static void setCategoryPaused(cFxString<char> name, bool paused);
    static void setCategoryVolume(cFxString<char> name, float volume);
    static float getCategoryVolume(cFxString<char> name);

    // --- Events: named by group path and event name ---
    static cFxString<char> getFullSoundEventPath(cFxString<char> group, cFxString<char> event);
    static bool checkSoundEventExist(cFxString<char> group, cFxString<char> event);
    // An instance to play, or the description alone when infoOnly; null when
    // missing. Retries while the disc is out.
    static FMOD::Event* getSoundEvent(cFxString<char> group, cFxString<char> event, bool infoOnly);
    static void event_play(FMOD::Event* event, float volume);
    static FMOD::Event* event_play(cFxString<char> group, cFxString<char> event, float volume);
    static void event_play3D(cFxString<char> group, cFxString<char> event, float volume,
                             const cFxVector4& position, const cFxVector4& velocity,
                             const cFxVector4& orientation, float minDistance, float maxDistance);
    static void event_set3DProperties(FMOD::Event* event, const cFxVector4& position,
                                      const cFxVector4& velocity, const cFxVector4& orientation,
                                      float minDistance, float maxDistance);
    static void event_stop(FMOD::Event* event, bool immediate);
    static void event_stop(cFxString<char> group, cFxString<char> event, bool immediate);
    // Milliseconds; 0 for a missing event.
    static int event_getDuration(cFxString<char> group, cFxString<char> event);
    static cFxString<char> getSoundEventName(FMOD::Event* event);

    // --- Music ---
    static void musicProject_load(cFxString<char> file);
    static void musicProject_unload();
    static bool isMusicProjectLoaded();
    // kNoMusicCue when the music system has no such cue.
    static unsigned int getMusicPromptId(cFxString<char> cueName);
    static FMOD::MusicPrompt* getMusicPrompt(unsigned int id);
    static void music_startCue(unsigned int id);
    static void music_setVolume(float volume);
    static float music_getVolume();
    static void music_setRawVolume(float volume);
    static float music_getRawVolume();
    static void setPercentageOfVolumeToDuckMusicBy(float factor);
    static void toggleDuckMusic(bool on);
    static void setActiveMusicPrompt(int id);

    // --- Projects ---
    static FMOD::EventProject* project_load(cFxString<char> file);
    static FMOD::EventProject* getSoundProject(cFxString<char> name);
    static void soundProject_preload(FMOD::EventProject& project);
    static void soundProject_unload(cFxString<char> name);
    static void soundProject_unload(FMOD::EventProject& project);
    static void soundEventGroup_preload(FMOD::EventGroup& group);
    static void soundEventGroup_unload(FMOD::EventGroup& group);

    // --- Reverb ---
    static void applyReverb(cFxString<char> name);
    static void resetReverbs();
    static void notifyReverbChange(cFxString<char> name);
    // False, leaving properties alone, when no project has the preset.
    static bool getReverbProperties(cFxString<char> name, FMOD_REVERB_PROPERTIES& properties);
    static FMOD::EventReverb* getEmpty3dEventReverb();
    static void reverb_set3DProperties(FMOD::EventReverb& reverb, FMOD_REVERB_PROPERTIES properties,
                                       const cFxVector4& position, float minDistance, float maxDistance);
    static const FMOD_REVERB_PROPERTIES& getDefaultReverbProperties();
    static cFxString<char> getCurrentReverbName();

    // --- Pausing. Pauses nest: each must be matched by one unpause. ---
    static void stopAllAudio();
    static void pauseAllAudio();
    static void unPauseAllAudio();
    static void pauseVoiceOver();
    static void unPauseVoiceOver();
    static bool pauseStreamingAudio();
    static bool unPauseStreamingAudio();
    static void setStreamingMusicMode(bool on);
    static bool getStreamingMusicMode();
    static float getTimeSinceLastAsyncLoading();

    // --- Locking and diagnostics ---
    static void mutexWait();
    static void mutexRelease();
    // Reads 32 bytes of a known file so that the drive spins up again; false
    // when the file does not open.
    static bool performDVDRead();
    static int getFmodDiscError();
    static void debug_printMemory();

    // --- Hooks installed by the layers above ---
    // The number of gamestates loading in the background.
    using tAsyncLoadingCount = int (*)();
    static void setAsyncLoadingCountQuery(tAsyncLoadingCount query);
    // Deactivates the level's global reverb entities whose name differs.
    using tReverbChangeListener = void (*)(Level::cNewLevel& level, const cFxString<char>& name);
    static void setReverbChangeListener(tReverbChangeListener listener);
    // The wait between retries while the disc is out; OSSleepTicks unless a
    // test replaces it (null restores it).
    using tSleep = void (*)(OSTime ticks);
    static void setSleepFunction(tSleep sleep);
    static Level::cNewLevel* getCurrentLevel();

    static cFxMutex mMutex;
    static cFxString<char> mMediaPath;
    static unsigned int m_lastSelectedMusicCueId;
    // The streams the mixer found without the data they needed, counted by
    // the main thread's updates (the debug menu shows it).
    static int m_FMODStarveCount;

private:
    cAudioManager() = default;
    ~cAudioManager();
    void initFmodSystem();
    // Reverb name and listener position from the script's g_audioProperties.
    void followScript();

    static cAudioManager* mInstance;

    FMOD::System* mSystem = nullptr;
    FMOD::EventSystem* mEventSystem = nullptr;
    FMOD::MusicSystem* mMusicSystem = nullptr;
    FMOD_REVERB_PROPERTIES mDefaultReverb = {};
    Level::cNewLevel* mCurrentLevel = nullptr;
    cFxString<char> mCurrentReverbName;
    Script::cScript* mScript = nullptr;
    bool mInitialised = false;
    bool mDuckingOn = false;
    bool mDuckChangePending = false;
    float mDuckFactor = 1.0f;
    float mMusicVolumeBeforeDucking = 0.0f;
    cFxString<char> mMusicProjectName;
    int mPauseAllCount = 0;
    int mVoiceOverPauseCount = 0;
    int mStreamPauseCount = 0;
    bool mPausedForLoading = false;
    float mTimeSinceLoading = 0.0f;
    bool mStreamingMusicMode = true;
    // The pool handed to the middleware, from the "Fmod" heap.
    void* mPool = nullptr;
    int mPoolSize = 0;
    // g_audioProperties is read only on the thread that started the manager.
    OSThread* mMainThread = nullptr;
    // The middleware's starve count at the last main-thread update.
    unsigned int mStarvesSeen = 0;
};

} // namespace Audio
