// Audio, localised text, region, debug switches, bit operations and the
// functions that exist for scripts but do nothing (they keep their argument
// checks, which the wrappers make).
#include <bit>
#include <cstdint>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "platform/wpad/wpad.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"
#include "services/audio/audio_manager.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

namespace Lua
{

namespace
{

using Audio::cAudioManager;

// Printed when the auto-sleep time is set to 0 and when a nonzero auto-run count is set.
const char* const kNeverSleepWarning = "Debug Feature Used !!! SETTING WIIMOTES TO NEVER TURN OFF !!!\n";

// Names are lowered first, so "Title" and "title" find the same font.
NSBFont::cFont* fontNamed(const char* name)
{
    return Font::getFontNamed(cFxString<char>(name).toLower());
}

// The script comes from the Lua global function record of L; callers check it for null.
Script::cScript* scriptOf(lua_State* L)
{
    return getLuaGlobalFunction(L)->mScript;
}

// Taken from the same record as the script; callers check it for null.
Gamestate::cAlwaysOn* alwaysOnOf(lua_State* L)
{
    return getLuaGlobalFunction(L)->mAlwaysOn;
}

// If the font is not found, width and height keep whatever the caller had in them; otherwise the
// whole-number dimensions are stored as floats.
void measure(const char* font, const cFxString<char16_t>& text, float* width, float* height)
{
    NSBFont::cFont* found = fontNamed(font);
    if (found == nullptr)
        return;
    int w = 0;
    int h = 0;
    Font::new_getStringDimensions(*found, text, w, h);
    *width = float(w);
    *height = float(h);
}

// Text is wrapped at wrapWidth; the wrapped height and the line count are stored as floats, and an
// unknown font leaves both outputs untouched.
void measureHeight(const char* font, const cFxString<char16_t>& text, int wrapWidth, float* height,
                   float* lines)
{
    NSBFont::cFont* found = fontNamed(font);
    if (found == nullptr)
        return;
    int h = 0;
    int count = 0;
    Font::findHeightEx(*found, text, wrapWidth, h, count, false);
    *height = float(h);
    *lines = float(count);
}

// 1 shifted left by k modulo 64: 0 from 32 on.
uint32_t bit(int k)
{
    // k = 33 gives 0, k = 65 wraps to 1 and gives 2, and k = -1 becomes 63 and gives 0.
    const int shift = k & 63;
    return shift < 32 ? uint32_t(1) << shift : 0u;
}

// The three shifts call each other for negative counts, so they are declared before any is
// defined.
int32_t shiftLeft(int32_t a, int64_t count);
int32_t shiftRightArithmetic(int32_t a, int64_t count);
int32_t shiftRightLogical(int32_t a, int64_t count);

// Negative counts shift the other way (the logical shift's turns into a left
// shift); counts are 64-bit so that negating -2147483648 stays exact.
int32_t shiftLeft(int32_t a, int64_t count)
{
    // shiftLeft(-8, -1) becomes an arithmetic right shift by 1, giving -4.
    if (count < 0)
        return shiftRightArithmetic(a, -count);
    // A count of 32 or more gives 0. The shift is done on the unsigned value, so bits pushed past
    // the sign bit are simply dropped.
    return count >= 32 ? 0 : int32_t(uint32_t(a) << count);
}

int32_t shiftRightArithmetic(int32_t a, int64_t count)
{
    if (count < 0)
        return shiftLeft(a, -count);
    // Counts of 32 or more clamp to 31, which fills the result with the sign:
    // shiftRightArithmetic(-8, 40) gives -1.
    return a >> (count >= 32 ? 31 : count);
}

int32_t shiftRightLogical(int32_t a, int64_t count)
{
    if (count < 0)
        return shiftLeft(a, -count);
    // Zero-filling through the unsigned value: shiftRightLogical(-1, 28) gives 15.
    return count >= 32 ? 0 : int32_t(uint32_t(a) >> count);
}

int lowestSetBit(uint32_t word)
{
    // 0x18 gives 3; a zero word gives -1.
    return word == 0 ? -1 : std::countr_zero(word);
}

int highestSetBit(uint32_t word)
{
    // 0x18 gives 4; a zero word gives -1.
    return word == 0 ? -1 : 31 - std::countl_zero(word);
}

} // namespace

// Accepts the text and does nothing with it.
void printString(const char*) {}

void audio_setSFXVolume(float volume)
{
    cAudioManager::setSFXVolume(volume);
}

void audio_setVoVolume(float volume)
{
    cAudioManager::setVOVolume(volume);
}

float audio_getSFXVolume()
{
    return cAudioManager::getSFXVolume();
}

float audio_getVoVolume()
{
    return cAudioManager::getVoVolume();
}

void audio_playSound(const char* group, const char* event, float volume)
{
    // The group and event names are wrapped in cFxString before the call.
    cAudioManager::event_play(cFxString<char>(group), cFxString<char>(event), volume);
}

void audio_play3DSound(const char* group, const char* event, float volume, float x, float y, float z,
                       float minDistance, float maxDistance)
{
    // The position is given w = 1, and the two vectors after it are fixed at (0, 0, 0, 1) and (0,
    // 1, 0, 1) for every call.
    cAudioManager::event_play3D(group, event, volume, cFxVector4(x, y, z, 1.0f),
                                cFxVector4(0.0f, 0.0f, 0.0f, 1.0f), cFxVector4(0.0f, 1.0f, 0.0f, 1.0f),
                                minDistance, maxDistance);
}

void audio_stopSound(const char* group, const char* event)
{
    cAudioManager::event_stop(cFxString<char>(group), cFxString<char>(event), true);
}

float audio_getDuration(const char* group, const char* event)
{
    // The whole-number duration is divided by 1000, so 2500 is returned as 2.5.
    return float(cAudioManager::event_getDuration(group, event)) / 1000.0f;
}

void audio_setMusicVolume(float volume)
{
    cAudioManager::music_setVolume(volume);
}

float audio_getMusicVolume()
{
    return cAudioManager::music_getVolume();
}

void audio_toggleDuckMusic(bool on)
{
    cAudioManager::toggleDuckMusic(on);
}

void audio_setPercentageOfVolumeToDuckMusicBy(float factor)
{
    cAudioManager::setPercentageOfVolumeToDuckMusicBy(factor);
}

void audio_pauseVoiceOverAudio()
{
    cAudioManager::pauseVoiceOver();
}

void audio_unPauseVoiceOverAudio()
{
    cAudioManager::unPauseVoiceOver();
}

void audio_pauseCategory(const char* category)
{
    cAudioManager::setCategoryPaused(category, true);
}

void audio_unPauseCategory(const char* category)
{
    cAudioManager::setCategoryPaused(category, false);
}

void setStreamingMusicMode(bool on)
{
    cAudioManager::setStreamingMusicMode(on);
}

bool getStreamingMusicMode()
{
    return cAudioManager::getStreamingMusicMode();
}

float getTimeSinceLastAsyncLoad()
{
    return cAudioManager::getTimeSinceLastAsyncLoading();
}

void getWideLocalisedString(lua_State* L, const char* tag, const char* path, const char* key)
{
    // Without a script nothing is written; otherwise the localised text of tag is written to path
    // and key.
    Script::cScript* script = scriptOf(L);
    if (script != nullptr)
        script->writeWideString(path, key, Language::getString(tag));
}

void concatAndLocaliseLines(lua_State* L, const char* separatorTag, const char* linesPath, const char* path,
                            const char* key)
{
    Script::cScript* script = scriptOf(L);
    if (script == nullptr)
        return;
    // The lines are the children of linesPath, read by the keys "[0]" up to "[count-1]".
    const int count = script->getChildCount(linesPath);
    const cFxString<char16_t> separator = Language::getString(separatorTag);
    std::u16string result;
    for (int i = 0; i < count; ++i)
    {
        cFxString<char> tag;
        script->tryReadString(linesPath, cFxString<char>::format("[%d]", i), tag);
        // Each child's value is itself a text tag, and it is localised before being appended.
        const cFxString<char16_t> line = Language::getString(tag);
        result.append(line.getCStr(), size_t(line.length()));
        // The separator goes only between lines, so three lines A, B and C become A, separator, B,
        // separator, C.
        if (i + 1 < count)
            result.append(separator.getCStr(), size_t(separator.length()));
    }
    // The joined text is written once, after every line has been appended.
    script->writeWideString(path, key, cFxString<char16_t>(result.data(), int(result.size())));
}

void getTextDimensions(const char* tag, const char* font, float* width, float* height, float*)
{
    // The fifth output is never written.
    measure(font, Language::getString(tag), width, height);
}

void getWideStringTextDimensions(lua_State* L, const char* path, const char* key, const char* font,
                                 float* width, float* height)
{
    // The text measured is the wide string stored in the script at path and key, not a localised
    // tag.
    if (Script::cScript* script = scriptOf(L))
        measure(font, script->readWideString(path, key), width, height);
}

void getTextHeight(const char* tag, const char* font, int wrapWidth, float* height, float* lines)
{
    measureHeight(font, Language::getString(tag), wrapWidth, height, lines);
}

void getWideStringTextHeight(lua_State* L, const char* path, const char* key, const char* font, int wrapWidth,
                             float* height, float* lines)
{
    if (Script::cScript* script = scriptOf(L))
        measureHeight(font, script->readWideString(path, key), wrapWidth, height, lines);
}

bool isRegionUS()
{
    return Language::getIsApplicationRegionUs();
}

const char* getCountryInitials()
{
    return Language::getCountryInitials();
}

void debug_setWiimoteAutoSleepTime(int time)
{
    // The warning is printed only for 0. Only the low 8 bits are passed on, so 300 becomes 44.
    if (time == 0)
        cDebugStream::outputString("%s", kNeverSleepWarning);
    WPADSetAutoSleepTime(uint8_t(time & 255));
}

void debug_setAutoRunCount(lua_State* L, int count)
{
    // The count is set only when both the always-on state and the hook exist; otherwise nothing is
    // set.
    Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    if (alwaysOn != nullptr && getGameHooks().mSetAutoRunCount != nullptr)
        getGameHooks().mSetAutoRunCount(*alwaysOn, count);
    // Any nonzero count turns auto-sleep off and prints the warning, even when the hook is
    // missing.
    if (count != 0)
    {
        cDebugStream::outputString("%s", kNeverSleepWarning);
        WPADSetAutoSleepTime(0);
    }
}

int debug_getAutoRunCount(lua_State* L)
{
    const Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    // 0 is returned when the always-on state or the hook is missing.
    if (alwaysOn == nullptr || getGameHooks().mGetAutoRunCount == nullptr)
        return 0;
    return getGameHooks().mGetAutoRunCount(*alwaysOn);
}

bool debug_isAutoRunActive(lua_State* L)
{
    // A negative count counts as inactive.
    return debug_getAutoRunCount(L) > 0;
}

void debug_setAutoRunPlayerCount(lua_State* L, int count)
{
    Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    // With no always-on state or no hook, the call does nothing.
    if (alwaysOn != nullptr && getGameHooks().mSetAutoRunPlayerCount != nullptr)
        getGameHooks().mSetAutoRunPlayerCount(*alwaysOn, count);
}

int debug_getAutoRunPlayerCount(lua_State* L)
{
    const Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    if (alwaysOn == nullptr || getGameHooks().mGetAutoRunPlayerCount == nullptr)
        return 0;
    return getGameHooks().mGetAutoRunPlayerCount(*alwaysOn);
}

void debug_setTimerMultiplier(lua_State* L, float factor)
{
    Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    if (alwaysOn != nullptr && getGameHooks().mSetTimerMultiplier != nullptr)
        getGameHooks().mSetTimerMultiplier(*alwaysOn, factor);
}

float debug_getTimerMultiplier(lua_State* L)
{
    const Gamestate::cAlwaysOn* alwaysOn = alwaysOnOf(L);
    // 0.0 is returned when the always-on state or the hook is missing.
    if (alwaysOn == nullptr || getGameHooks().mGetTimerMultiplier == nullptr)
        return 0.0f;
    return getGameHooks().mGetTimerMultiplier(*alwaysOn);
}

int maskOp(int op, int a, int b)
{
    const uint32_t word = uint32_t(a);
    // Ops 0 to 4 combine a and b; ops 5 and 6 use bit a; ops 7 to 10 act on bit b of a; ops 11 to
    // 13 shift a by b. Ops 14 to 16 count bits or find the lowest or highest set bit, in a when b
    // is nonzero and in its complement when b is 0. Any other op gives 0.
    switch (op)
    {
    case 0:
        return a & b;
    case 1:
        return a | b;
    case 2:
        return a ^ b;
    case 3:
        return a & ~b;
    case 4:
        return ~a;
    case 5:
        // bit(3) gives 8, and op 6 gives ~8, which is -9.
        return int32_t(bit(a));
    case 6:
        return int32_t(~bit(a));
    case 7:
        return int32_t(word | bit(b));
    case 8:
        return int32_t(word & ~bit(b));
    case 9:
        // The bit's value is returned, not 0 or 1: a = 12 and b = 3 give 8.
        return int32_t(word & bit(b));
    case 10:
        return int32_t(word ^ bit(b));
    case 11:
        return shiftLeft(a, b);
    case 12:
        return shiftRightArithmetic(a, b);
    case 13:
        return shiftRightLogical(a, b);
    case 14:
        // a = 0xF0 with b = 0 counts the complement, giving 28.
        return std::popcount(b != 0 ? word : ~word);
    case 15:
        // a = 0 with b = 1 gives -1; a = 0 with b = 0 gives 0.
        return lowestSetBit(b != 0 ? word : ~word);
    case 16:
        return highestSetBit(b != 0 ? word : ~word);
    default:
        return 0;
    }
}

// These calls take their arguments and do nothing; the queries below always return false or 0.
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
    // Always returns 0.0.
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
