// The audio manager. Stand-in: plays nothing; it keeps whether audio is
// paused so that callers' pause and resume can be checked.
#pragma once

namespace Audio
{

class cAudioManager
{
public:
    static void audioManager_init();
    static void audioManager_deinit();
    static cAudioManager* get();
    static bool isInited();
    static void pauseAllAudio();
    static void unPauseAllAudio();
    static void stopAllAudio();

    static bool testIsPaused();
};

} // namespace Audio
