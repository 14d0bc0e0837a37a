// Console settings stand-in: the player's system-wide choices.
//
// The values live in a small text file, one "key = value" a line ('#' starts
// a comment): $XDG_CONFIG_HOME/engine/settings, else ~/.config/engine/settings.
// The file is read on the first query; when it is absent it is written with
// the defaults (English, 4:3, progressive off, EuRGB60 off, stereo). A line
// that cannot be understood is reported on standard error, naming the file
// and line, and its setting keeps the default.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t
{
    SC_LANG_JAPANESE = 0,
    SC_LANG_ENGLISH = 1,
    SC_LANG_GERMAN = 2,
    SC_LANG_FRENCH = 3,
    SC_LANG_SPANISH = 4,
    SC_LANG_ITALIAN = 5,
    SC_LANG_DUTCH = 6,
};

enum : uint8_t
{
    SC_ASPECT_RATIO_4x3 = 0,
    SC_ASPECT_RATIO_16x9 = 1,
};

enum : uint8_t
{
    SC_SOUND_MODE_MONO = 0,
    SC_SOUND_MODE_STEREO = 1,
    SC_SOUND_MODE_SURROUND = 2,
};

uint8_t SCGetLanguage();
uint8_t SCGetAspectRatio();
uint8_t SCGetProgressiveMode(); // 1: on
uint8_t SCGetEuRgb60Mode();     // 1: on
uint8_t SCGetSoundMode();

// ---------------------------------------------------------------------------
// Host only
// ---------------------------------------------------------------------------

struct sSCHostSettings
{
    uint8_t mLanguage = SC_LANG_ENGLISH;
    uint8_t mAspectRatio = SC_ASPECT_RATIO_4x3;
    uint8_t mProgressiveMode = 0;
    uint8_t mEuRgb60Mode = 0;
    uint8_t mSoundMode = SC_SOUND_MODE_STEREO;
};

// The settings file's path; empty when neither XDG_CONFIG_HOME nor a home
// directory is known (the defaults are then used and nothing is written).
const char* SCHostGetSettingsPath();
// Reads the file at path into settings, which keep their values for absent or
// bad lines; writes the defaults there when the file does not exist. False
// when the file could neither be read nor written (reported).
bool SCHostLoadSettingsFile(const char* path, sSCHostSettings& settings);
// The same reading over bytes already in memory, reported under `name`:
// any bytes end in the settings understood and the defaults for the rest.
void SCHostReadSettingsText(const char* name, const char* bytes, size_t count, sSCHostSettings& settings);
// Replaces the values (the file is not read afterwards).
void SCHostSetSettings(const sSCHostSettings& settings);
