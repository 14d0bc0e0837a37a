// The audio manager. Stand-in: plays nothing; it keeps whether audio is
// paused so that callers' pause and resume can be checked.
#pragma once

namespace Audio
{

class cAudioManager
{
public:
    static void audioManager_deinit();
    static void pauseAllAudio();
    static void unPauseAllAudio();

    static bool testIsPaused();
};

} // namespace Audio
