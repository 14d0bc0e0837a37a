// The module `Lua`: the 101 global functions, registered in this order.
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/lua_functions.h"
#include "scriptapi/script_api.h"

namespace
{

using namespace Bind;

using OptNum = NumInOut<0, true>;
using OptOne = NumInOut<1, true>;

// Registers Lua::name under the same name in the module being built, with the listed parameter
// kinds. __VA_OPT__ drops the comma when no kinds are given, so a bare
// LUA_FUNCTION(getScreenWidth) wraps a native that takes nothing and rejects any argument at slot
// 1. Fallback is null, so a failed test raises the "#ferror" error instead of trying another
// overload.
#define LUA_FUNCTION(name, ...) tolua_function(L, #name, wrap<#name, &Lua::name, nullptr __VA_OPT__(, ) __VA_ARGS__>)

} // namespace

// Each tolua_beginmodule here is matched by a tolua_endmodule at the end, in reverse order, and
// everything registered between them lands in the Lua table.
int tolua_cLuaGlobalFunctions_open(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Lua", 0);
    tolua_beginmodule(L, "Lua");
    // State takes no stack slot, so the string is the first argument at slot 1 and the no-object
    // test runs at slot 2.
    LUA_FUNCTION(createNewEntity, State, Str);
    LUA_FUNCTION(printString, Str);
    // Ptr tests only that the argument is user data, not which class it belongs to.
    LUA_FUNCTION(destroyEnt, Ptr);
    LUA_FUNCTION(audio_setSFXVolume, Num<>);
    LUA_FUNCTION(audio_setVoVolume, Num<>);
    LUA_FUNCTION(audio_getSFXVolume);
    LUA_FUNCTION(audio_getVoVolume);
    LUA_FUNCTION(audio_playSound, Str, Str, Num<>);
    LUA_FUNCTION(audio_play3DSound, Str, Str, Num<>, Num<>, Num<>, Num<>, Num<>, Num<>);
    LUA_FUNCTION(audio_getDuration, Str, Str);
    LUA_FUNCTION(audio_stopSound, Str, Str);
    LUA_FUNCTION(audio_setMusicVolume, Num<>);
    LUA_FUNCTION(audio_getMusicVolume);
    LUA_FUNCTION(calculateVectorsForCursorPosition, State);
    LUA_FUNCTION(setMainCamera, State, Str);
    // The last two numbers are required in-out values: the native gets pointers to locals holding
    // them, and their values after the call are pushed after the native's own result, if it has
    // one.
    LUA_FUNCTION(transformWorldPositionToScreenSpace, Ptr, Num<>, Num<>, Num<>, NumInOut<>, NumInOut<>);
    LUA_FUNCTION(doesScreenRayCollideWithEntity, State, Int<>, Int<>, Str, Str);
    LUA_FUNCTION(getPickedEntityName, State, Int<>, Int<>);
    LUA_FUNCTION(getPickedEntityNameWithValidScreenPointer, State);
    LUA_FUNCTION(getPickedEntityNameWithoutValidScreenPointer, State);
    LUA_FUNCTION(getWideLocalisedString, State, Str, Str, Str);
    LUA_FUNCTION(concatAndLocaliseLines, State, Str, Str, Str, Str);
    // OptNum arguments may be left off and then start at 0; all three are pushed back whether
    // passed or not, so getTextDimensions("a", "b") still returns three numbers after any result
    // of the native.
    LUA_FUNCTION(getTextDimensions, Str, Str, OptNum, OptNum, OptNum);
    LUA_FUNCTION(getWideStringTextDimensions, State, Str, Str, Str, OptNum, OptNum);
    LUA_FUNCTION(getTextHeight, Str, Str, Int<>, OptNum, OptNum);
    LUA_FUNCTION(getWideStringTextHeight, State, Str, Str, Str, Int<>, OptNum, OptNum);
    LUA_FUNCTION(screenPosToWorldCamPos, State, Str, Num<>, Num<>, Num<>, OptNum, OptNum, OptNum);
    LUA_FUNCTION(screenPosToWorldCamPosCamEntListOveride, State, Str, Str, Num<>, Num<>, Num<>, OptNum, OptNum,
                 OptNum);
    LUA_FUNCTION(screenPosToWorldCamImpostorPos, State, Str, Str, Num<>, Num<>, Num<>, OptNum, OptNum, OptNum);
    LUA_FUNCTION(screenPosFromXYZ, State, Str, Num<>, Num<>, Num<>, OptNum, OptNum, OptNum, OptNum);
    LUA_FUNCTION(isWithinRangeOfPlayer, Num<>, Num<>, Num<>, Num<>);
    LUA_FUNCTION(hasPlayerPassedThroughRingLastFrame, State, Num<>, Num<>, Num<>, Num<>, Num<>, Num<>, Num<>);
    LUA_FUNCTION(cutsceneStart, Str);
    // Int truncates toward zero and clamps to 32 bits, so 2.9 passes 2 and -2.9 passes -2; the
    // last argument may be left off and is then 1.
    LUA_FUNCTION(setRumble, Num<>, Num<>, Num<>, Int<>, Int<1, true>);
    // Three optional booleans that start false when left off; each is pushed back, giving three
    // boolean results.
    LUA_FUNCTION(zeroPointWiiBalanceBoard, BoolInOut<false, true>, BoolInOut<false, true>,
                 BoolInOut<false, true>);
    LUA_FUNCTION(getScreenWidth);
    LUA_FUNCTION(getScreenHeight);
    LUA_FUNCTION(isInWidescreen);
    LUA_FUNCTION(isInPal);
    // OptOne starts absent sizes at 1 instead of 0.
    LUA_FUNCTION(getTextureSize, Str, OptOne, OptOne);
    LUA_FUNCTION(loadTextureGroup, Str);
    LUA_FUNCTION(getViewportWidth);
    LUA_FUNCTION(isOnPc);
    LUA_FUNCTION(useCompiledLua, State);
    LUA_FUNCTION(journalCommand, Str, Str, Str);
    LUA_FUNCTION(isJournalOpen);
    LUA_FUNCTION(openJournal, Str);
    LUA_FUNCTION(isJournalOpeningOrClosing);
    LUA_FUNCTION(isExploreInNormalGamestate);
    LUA_FUNCTION(setLevelIndexToLoad, Int<>);
    LUA_FUNCTION(hasNamedBone, State, Str, Str, Str);
    LUA_FUNCTION(getBonePosition, State, Str, Str, Str, NumInOut<>, NumInOut<>, NumInOut<>);
    LUA_FUNCTION(createRaceRecordingBuffer);
    LUA_FUNCTION(deleteRaceRecordingBuffer);
    LUA_FUNCTION(saveRaceRecordingAsBestTime, Int<>, Num<>);
    LUA_FUNCTION(getDudizuRaceRecordingInfo, Str);
    LUA_FUNCTION(getDudizuRaceSamplesPerSecond);
    LUA_FUNCTION(getDudizuRaceMaxNumSamples);
    LUA_FUNCTION(getDudizuRacingSample, Int<>, Str);
    // Num narrows each Lua number to float before the call, so values needing double precision are
    // rounded.
    LUA_FUNCTION(setDudizuRacingSample, Int<>, Num<>, Num<>, Num<>, Num<>, Num<>, Num<>, Int<>);
    LUA_FUNCTION(invalidateDudizuPositionLastFrame);
    LUA_FUNCTION(saveGame, State);
    LUA_FUNCTION(replaceTextureOnModel, Ptr, Str, Str, Bool<>);
    LUA_FUNCTION(pick, State, Str);
    LUA_FUNCTION(pickUVs, State, Str);
    LUA_FUNCTION(rayCollideWithLine2d, State, Str);
    LUA_FUNCTION(collideBatAndBall2d, State, Str);
    LUA_FUNCTION(getControllerAccelerationMagnitude, Bool<>, Int<1, true>);
    // Value's test accepts anything, so only the number test at slot 1, the boolean test at slot 3
    // and the no-object test at slot 4 can reject this call; the native receives 2, the second
    // argument's stack position, not its value.
    LUA_FUNCTION(getControllerAccelerationState, State, Int<>, Value, Bool<>);
    LUA_FUNCTION(isControllerConnected, Int<>);
    LUA_FUNCTION(disconnectController, Int<>);
    LUA_FUNCTION(disableConnectionChannel, Int<>, Bool<>);
    LUA_FUNCTION(setWiimoteActive, Int<>, Bool<>);
    LUA_FUNCTION(setWiimoteRequired, Int<>, Bool<>);
    LUA_FUNCTION(setUseBalanceBoard, Bool<>);
    LUA_FUNCTION(isBalanceBoardBatteryCritical);
    LUA_FUNCTION(disableBalanceBoardWeightWarningMessage);
    LUA_FUNCTION(enableBalanceBoardWeightWarningMessage);
    LUA_FUNCTION(lockHomeMenu, State);
    LUA_FUNCTION(unlockHomeMenu, State);
    LUA_FUNCTION(maskOp, Int<>, Int<>, Int<>);
    LUA_FUNCTION(audio_toggleDuckMusic, Bool<>);
    LUA_FUNCTION(audio_setPercentageOfVolumeToDuckMusicBy, Num<>);
    LUA_FUNCTION(audio_pauseVoiceOverAudio);
    LUA_FUNCTION(audio_unPauseVoiceOverAudio);
    LUA_FUNCTION(audio_pauseCategory, Str);
    LUA_FUNCTION(audio_unPauseCategory, Str);
    LUA_FUNCTION(debug_setWiimoteAutoSleepTime, Int<>);
    LUA_FUNCTION(debug_setAutoRunCount, State, Int<>);
    LUA_FUNCTION(debug_getAutoRunCount, State);
    LUA_FUNCTION(debug_isAutoRunActive, State);
    LUA_FUNCTION(debug_setAutoRunPlayerCount, State, Int<>);
    LUA_FUNCTION(debug_getAutoRunPlayerCount, State);
    LUA_FUNCTION(debug_setTimerMultiplier, State, Num<>);
    LUA_FUNCTION(debug_getTimerMultiplier, State);
    LUA_FUNCTION(getTimeSinceLastAsyncLoad);
    LUA_FUNCTION(setStreamingMusicMode, Bool<>);
    LUA_FUNCTION(getStreamingMusicMode);
    LUA_FUNCTION(isRegionUS);
    LUA_FUNCTION(getCountryInitials);
    LUA_FUNCTION(updateStickerConstraints, State, Str, Str, Int<>, Num<>, Num<>, Num<>, Num<>, Num<>, Num<>);
    // Closes the Lua module, then the global table, matching the two begins above.
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
