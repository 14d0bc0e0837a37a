// The audio manager. Stand-in: plays nothing; it keeps whether audio is
// paused so that callers' pause and resume can be checked, and records the
// positional events it is asked to play.
#pragma once

#include <string>
#include <vector>

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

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
    // Creates the manager (the always-on state's start). Stand-in: counts the
    // calls; from the first on, the manager counts as running.
    static void audioManager_init();
    static void audioManager_deinit();
    static bool isInited();
    static void pauseAllAudio();
    static void unPauseAllAudio();
    // Stops every event and the music. Stand-in: counts the calls.
    static void stopAllAudio();

    // Per-frame update; also run with 0 at the start of every gamestate job
    // on the worker. Stand-in: counts the calls.
    static void update(float dt);
    static void setCurrentLevel(Level::cNewLevel* level);
    static void setScript(Script::cScript* script);

    // Plays the event "<path>/<name>" at the volume, placed in 3D with its
    // two range properties. Stand-in: records the call.
    static void event_play3D(cFxString<char> path, cFxString<char> name, float volume, const cFxVector4& position,
                             const cFxVector4& velocity, const cFxVector4& orientation, float range1, float range2);

    // The middleware's view of the drive (its drive status). Stand-in: what
    // testSetFmodDiscError set, 0 at first.
    static int getFmodDiscError();
    // The middleware's memory figures on the debug stream. Stand-in: counts.
    static void debug_printMemory();

    static bool testIsPaused();
    static int testInitCount();
    static void testSetFmodDiscError(int status);
    static int testPrintMemoryCount();
    static int testUpdateCount();
    static int testStopAllCount();
    static Level::cNewLevel* testCurrentLevel();

    struct sPlayed3D
    {
        std::string mPath;
        std::string mName;
        float mVolume;
        cFxVector4 mPosition;
        cFxVector4 mVelocity;
        cFxVector4 mOrientation;
        float mRange1;
        float mRange2;
    };
    // What event_play3D was asked, oldest first, since the last clear.
    static std::vector<sPlayed3D> testPlayed3D();
    static void testClearPlayed3D();
};

} // namespace Audio
