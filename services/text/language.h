// Language and region: the one record that says which of the six languages
// and which of the two regions ("US", "EU") the game runs in, read from the
// console setting and the localisation keys of the application
// configuration script; the string databases of that language; a change of
// language or region applied at a frame boundary; and the disc-error texts,
// which work while nothing can be read from the disc.
//
// Everything here runs on the main thread, but lookups (getString), which
// the background worker makes too.
#pragma once

#include "foundation/text/string.h"
#include "services/text/string_database.h"

namespace Entity
{
class cEntityMngr;
}

namespace Language
{

enum eLanguage : int
{
    eLanguage_Japanese = 0,
    eLanguage_English = 1,
    eLanguage_French = 2,
    eLanguage_Spanish = 3,
    eLanguage_German = 4,
    eLanguage_Italian = 5,
    eLanguage_Dutch = 6,
    // Before init reads the console.
    eLanguage_None = 11,
};

struct sLanguage
{
    static constexpr int kMaxFiles = cGameStringMngr::kMaxDatabases;

    bool mRegionIsUs = true;
    cFxString<char> mRegion{"US"};
    eLanguage mLanguage = eLanguage_None;
    cGameStringMngr mStringMngr;
    int mFileCount = 0;
    cFxString<char> mFolder;
    cFxString<char> mFileNames[kMaxFiles];
    cFxString<char> mSuffix;
    // The current language's audio folder.
    cFxString<char> mAudioFolder;
    // What the debug menu shows.
    cFxString<char16_t> mRegionDisplay;
    cFxString<char16_t> mLanguageDisplay;
};

// The record, built on first use (its address never changes: the debug menu
// holds references into it).
sLanguage& getLanguageRecord();

// Start-up: the console language (getNamedHardwareLanguage), the
// configuration, the databases, and the debug page "LANG".
void init();
// Unloads every database.
void deinit();

cFxString<char16_t> getString(cFxString<char> tag);
// The disc-error text of "Error_DISC_01" to "Error_DISC_05" in the console
// language (getNamedHardwareLanguage) of the region; empty for another key or
// a language without one in the region.
cFxString<char16_t> getStringHardcoded(cFxString<char> key);
// The disc-error text to show for the key: getStringHardcoded's, and where
// the console's language has none in the region (German, Italian or Dutch in
// region US), the one of the language the game runs in there, which its
// players read everywhere else. Empty only for another key.
cFxString<char16_t> getDiscErrorText(cFxString<char> key);

eLanguage getHardwareLanguage();
// The console's language when it is one of the six; otherwise (Japanese, 7
// to 9) the one the game runs in for it (English for Japanese), which the
// start-up, the disc-error texts and the home menu's archive use.
eLanguage getNamedHardwareLanguage();
bool getIsApplicationRegionUs();
// "uk", "fr", "sp", "ger", "it", "nl"; "uk" for any other language.
const char* getCountryInitials();
// "english" ... "dutch"; "UNKNOWN LANGUAGE" for any other value.
cFxString<char> languageToString(eLanguage language);
cFxString<char> getCurrentLanguagePath();

void readLuaConfig(bool atStartUp);
void readAudioFolderFromLua();
void stringDatabaseInit();

// The per-frame check of the debug menu's requested language and region,
// deferred while background work runs.
void debug_processLanguageChange(Entity::cEntityMngr& entities);
bool debug_processRegionChange();
void debug_reloadLocalisedAudio(Entity::cEntityMngr& entities);

// Whether the background worker has a job running. The game installs its
// worker's answer at start-up (the worker lives above the services); until
// then no work runs.
using tBackgroundWorkQuery = bool (*)();
void setBackgroundWorkQuery(tBackgroundWorkQuery query);

// Reloads the entities' localised audio projects after a change of
// language. The audio projects are entities, above the services: the game
// installs the entities' reload at start-up; until then nothing is reloaded.
using tLocalisedAudioReload = void (*)(Entity::cEntityMngr& entities);
void setLocalisedAudioReload(tLocalisedAudioReload reload);

// Test support: the record as static initialisation leaves it, its
// databases unloaded.
void testReset();

} // namespace Language
