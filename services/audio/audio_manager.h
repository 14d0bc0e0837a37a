// The audio manager. Stand-in: plays nothing; it keeps whether audio is
// paused so that callers' pause and resume can be checked.
#pragma once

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
    static void audioManager_deinit();
    static void pauseAllAudio();
    static void unPauseAllAudio();
    // Stops every event and the music. Stand-in: counts the calls.
    static void stopAllAudio();

    // Per-frame update; also run with 0 at the start of every gamestate job
    // on the worker. Stand-in: counts the calls.
    static void update(float dt);
    static void setCurrentLevel(Level::cNewLevel* level);
    static void setScript(Script::cScript* script);

    static bool testIsPaused();
    static int testUpdateCount();
    static int testStopAllCount();
    static Level::cNewLevel* testCurrentLevel();
};

} // namespace Audio
