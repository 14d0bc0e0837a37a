// The native functions behind the module `Lua`. Those taking a lua_State
// first find their level, script and game objects through the calling
// state's context record (scriptapi/lua_context.h). Functions that look an
// entity, a camera or a list up by name give their "nothing found" answer,
// with one debug line, when it is missing or of another kind.
#pragma once

#include "foundation/text/string.h"

struct lua_State;

namespace Lua
{

// --- Entities, assets, saving and display (entity_functions.cpp) ---
void createNewEntity(lua_State* L, const char* path);
void destroyEnt(void* entity);
bool hasNamedBone(lua_State* L, const char* list, const char* entity, const char* bone);
void getBonePosition(lua_State* L, const char* list, const char* entity, const char* bone, float* x, float* y,
                     float* z);
void replaceTextureOnModel(void* model, const char* oldName, const char* newName, bool clamp);
void loadTextureGroup(const char* name);
void getTextureSize(const char* name, float* width, float* height);
void saveGame(lua_State* L);
bool useCompiledLua(lua_State* L);
int getScreenWidth();
int getScreenHeight();
float getViewportWidth();
bool isInWidescreen();
// True for the PAL and EuRGB60 television formats.
bool isInPal();

// --- Controllers, pointer picking, board, rumble, home menu
// (controller_functions.cpp). Players are 1 to 4; any other number gets
// the "nothing" answer. ---
bool isControllerConnected(int player);
void disconnectController(int player);
void disableConnectionChannel(int player, bool disable);
bool setWiimoteActive(int player, bool active);
bool setWiimoteRequired(int player, bool required);
bool setUseBalanceBoard(bool use);
bool isBalanceBoardBatteryCritical();
void disableBalanceBoardWeightWarningMessage();
void enableBalanceBoardWeightWarningMessage();
void zeroPointWiiBalanceBoard(bool* connectedAndZeroed, bool* connected, bool* zeroed);
float getControllerAccelerationMagnitude(bool speed, int player);
// `table` is the stack position of the script's table.
bool getControllerAccelerationState(lua_State* L, int player, int table, bool delta);
void setRumble(float duration, float onTime, float offTime, int priority, int player);
void calculateVectorsForCursorPosition(lua_State* L);
void setMainCamera(lua_State* L, const char* camera);
cFxString<char> getPickedEntityName(lua_State* L, int x, int y);
cFxString<char> getPickedEntityNameWithValidScreenPointer(lua_State* L);
cFxString<char> getPickedEntityNameWithoutValidScreenPointer(lua_State* L);
void lockHomeMenu(lua_State* L);
void unlockHomeMenu(lua_State* L);

// --- Audio, text, region, debug switches, bit operations and the
// functions that do nothing (audio_text_functions.cpp) ---
void printString(const char* text);
void audio_setSFXVolume(float volume);
void audio_setVoVolume(float volume);
float audio_getSFXVolume();
float audio_getVoVolume();
void audio_playSound(const char* group, const char* event, float volume);
void audio_play3DSound(const char* group, const char* event, float volume, float x, float y, float z,
                       float minDistance, float maxDistance);
float audio_getDuration(const char* group, const char* event);
void audio_stopSound(const char* group, const char* event);
void audio_setMusicVolume(float volume);
float audio_getMusicVolume();
void audio_toggleDuckMusic(bool on);
void audio_setPercentageOfVolumeToDuckMusicBy(float factor);
void audio_pauseVoiceOverAudio();
void audio_unPauseVoiceOverAudio();
void audio_pauseCategory(const char* category);
void audio_unPauseCategory(const char* category);
void setStreamingMusicMode(bool on);
bool getStreamingMusicMode();
float getTimeSinceLastAsyncLoad();
void getWideLocalisedString(lua_State* L, const char* tag, const char* path, const char* key);
void concatAndLocaliseLines(lua_State* L, const char* separatorTag, const char* linesPath, const char* path,
                            const char* key);
void getTextDimensions(const char* tag, const char* font, float* width, float* height, float* third);
void getWideStringTextDimensions(lua_State* L, const char* path, const char* key, const char* font, float* width,
                                 float* height);
void getTextHeight(const char* tag, const char* font, int wrapWidth, float* height, float* lines);
void getWideStringTextHeight(lua_State* L, const char* path, const char* key, const char* font, int wrapWidth,
                             float* height, float* lines);
// The application's region is "US" (Language::getIsApplicationRegionUs).
bool isRegionUS();
// The current language's country initials (Language::getCountryInitials).
const char* getCountryInitials();
void debug_setWiimoteAutoSleepTime(int time);
void debug_setAutoRunCount(lua_State* L, int count);
int debug_getAutoRunCount(lua_State* L);
bool debug_isAutoRunActive(lua_State* L);
void debug_setAutoRunPlayerCount(lua_State* L, int count);
int debug_getAutoRunPlayerCount(lua_State* L);
void debug_setTimerMultiplier(lua_State* L, float factor);
float debug_getTimerMultiplier(lua_State* L);
int maskOp(int op, int a, int b);
void cutsceneStart(const char* name);
void setLevelIndexToLoad(int index);
void journalCommand(const char* a, const char* b, const char* c);
void openJournal(const char* name);
bool isJournalOpen();
bool isJournalOpeningOrClosing();
bool isExploreInNormalGamestate();
bool isOnPc();
bool isWithinRangeOfPlayer(float x, float y, float z, float range);
float hasPlayerPassedThroughRingLastFrame(lua_State* L, float a, float b, float c, float d, float e, float f,
                                          float g);
void createRaceRecordingBuffer();
void deleteRaceRecordingBuffer();
void saveRaceRecordingAsBestTime(int slot, float time);
void setDudizuRacingSample(int index, float a, float b, float c, float d, float e, float f, int flag);
void invalidateDudizuPositionLastFrame();
bool getDudizuRaceRecordingInfo(const char* name);
bool getDudizuRacingSample(int index, const char* name);
int getDudizuRaceSamplesPerSecond();
int getDudizuRaceMaxNumSamples();

// --- Ray picking and screen transforms (picking.cpp) ---
void pick(lua_State* L, const char* path);
void pickUVs(lua_State* L, const char* path);
bool doesScreenRayCollideWithEntity(lua_State* L, int x, int y, const char* list, const char* entity);
void transformWorldPositionToScreenSpace(void* camera, float x, float y, float z, float* sx, float* sy);
void screenPosToWorldCamPos(lua_State* L, const char* camera, float x, float y, float depth, float* wx, float* wy,
                            float* wz);
void screenPosToWorldCamPosCamEntListOveride(lua_State* L, const char* camera, const char* list, float x, float y,
                                             float depth, float* wx, float* wy, float* wz);
void screenPosToWorldCamImpostorPos(lua_State* L, const char* camera, const char* list, float x, float y,
                                    float depth, float* wx, float* wy, float* wz);
void screenPosFromXYZ(lua_State* L, const char* camera, float x, float y, float z, float* sx, float* sy, float* w,
                      float* depth);

// --- 2D collision (collision_2d.cpp) and the sticker board
// (sticker_board.cpp) ---
void rayCollideWithLine2d(lua_State* L, const char* path);
void collideBatAndBall2d(lua_State* L, const char* path);
bool updateStickerConstraints(lua_State* L, const char* path, const char* key, int iterations, float step,
                              float radius, float left, float top, float width, float height);

} // namespace Lua
