// Audio, localised text, region, debug switches, bit operations and the
// functions that exist for scripts but do nothing. Stand-in until the audio
// manager's functions land: every function gives its "nothing" answer
// (false, 0, the empty string, in-out values as passed); those that read the
// context record fetch it. The region queries and the functions that do
// nothing are final.
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"
#include "services/text/language.h"

namespace Lua
{

void printString(const char*) {}
void audio_setSFXVolume(float) {}
void audio_setVoVolume(float) {}
float audio_getSFXVolume()
{
    return 0.0f;
}
float audio_getVoVolume()
{
    return 0.0f;
}
void audio_playSound(const char*, const char*, float) {}
void audio_play3DSound(const char*, const char*, float, float, float, float, float, float) {}
float audio_getDuration(const char*, const char*)
{
    return 0.0f;
}
void audio_stopSound(const char*, const char*) {}
void audio_setMusicVolume(float) {}
float audio_getMusicVolume()
{
    return 0.0f;
}
void audio_toggleDuckMusic(bool) {}
void audio_setPercentageOfVolumeToDuckMusicBy(float) {}
void audio_pauseVoiceOverAudio() {}
void audio_unPauseVoiceOverAudio() {}
void audio_pauseCategory(const char*) {}
void audio_unPauseCategory(const char*) {}
void setStreamingMusicMode(bool) {}
bool getStreamingMusicMode()
{
    return false;
}
float getTimeSinceLastAsyncLoad()
{
    return 0.0f;
}

void getWideLocalisedString(lua_State* L, const char*, const char*, const char*)
{
    getLuaGlobalFunction(L);
}
void concatAndLocaliseLines(lua_State* L, const char*, const char*, const char*, const char*)
{
    getLuaGlobalFunction(L);
}
void getTextDimensions(const char*, const char*, float*, float*, float*) {}
void getWideStringTextDimensions(lua_State* L, const char*, const char*, const char*, float*, float*)
{
    getLuaGlobalFunction(L);
}
void getTextHeight(const char*, const char*, int, float*, float*) {}
void getWideStringTextHeight(lua_State* L, const char*, const char*, const char*, int, float*, float*)
{
    getLuaGlobalFunction(L);
}

bool isRegionUS()
{
    return Language::getIsApplicationRegionUs();
}

const char* getCountryInitials()
{
    return Language::getCountryInitials();
}

void debug_setWiimoteAutoSleepTime(int) {}
void debug_setAutoRunCount(lua_State* L, int)
{
    getLuaGlobalFunction(L);
}
int debug_getAutoRunCount(lua_State* L)
{
    getLuaGlobalFunction(L);
    return 0;
}
bool debug_isAutoRunActive(lua_State* L)
{
    getLuaGlobalFunction(L);
    return false;
}
void debug_setAutoRunPlayerCount(lua_State* L, int)
{
    getLuaGlobalFunction(L);
}
int debug_getAutoRunPlayerCount(lua_State* L)
{
    getLuaGlobalFunction(L);
    return 0;
}
void debug_setTimerMultiplier(lua_State* L, float)
{
    getLuaGlobalFunction(L);
}
float debug_getTimerMultiplier(lua_State* L)
{
    getLuaGlobalFunction(L);
    return 0.0f;
}
int maskOp(int, int, int)
{
    return 0;
}

void cutsceneStart(const char*) {}
void setLevelIndexToLoad(int) {}
void journalCommand(const char*, const char*, const char*) {}
void openJournal(const char*) {}
bool isJournalOpen()
{
    return false;
}
bool isJournalOpeningOrClosing()
{
    return false;
}
bool isExploreInNormalGamestate()
{
    return false;
}
bool isOnPc()
{
    return false;
}
bool isWithinRangeOfPlayer(float, float, float, float)
{
    return false;
}
float hasPlayerPassedThroughRingLastFrame(lua_State* L, float, float, float, float, float, float, float)
{
    getLuaGlobalFunction(L);
    return 0.0f;
}
void createRaceRecordingBuffer() {}
void deleteRaceRecordingBuffer() {}
void saveRaceRecordingAsBestTime(int, float) {}
void setDudizuRacingSample(int, float, float, float, float, float, float, int) {}
void invalidateDudizuPositionLastFrame() {}
bool getDudizuRaceRecordingInfo(const char*)
{
    return false;
}
bool getDudizuRacingSample(int, const char*)
{
    return false;
}
int getDudizuRaceSamplesPerSecond()
{
    return 0;
}
int getDudizuRaceMaxNumSamples()
{
    return 0;
}

} // namespace Lua
