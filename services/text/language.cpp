/*
 * Keeps the single sLanguage record. init sets the language from the console, reads the
 * string-database folder, suffix and per-region file list, then the audio folder, loads the
 * databases, and registers a debug page that displays and edits region and language. Each frame,
 * debug_processLanguageChange applies a menu request by repeating that configuration sequence,
 * unless the installed worker query reports a running job. Disc-error texts bypass the databases
 * and come from the built-in tables, chosen by region and console language. The worker query and
 * audio reload are optional function pointers, stored atomically.
 */
#include "services/text/language.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "game/script/script.h"
#include "platform/sc/sc.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"
#include "services/text/disc_error_texts.h"

namespace Language
{

namespace
{

constexpr const char* kConfigFile = "@app:scripts/appconfig.lua";
constexpr const char* kLocalisation = "appConfig/localisation";

// Atomic so a store made on one thread and a load on another do not race; null means nothing
// installed.
std::atomic<tBackgroundWorkQuery> gWorkQuery{nullptr};
std::atomic<tLocalisedAudioReload> gAudioReload{nullptr};

struct sLanguageRow
{
    const char* mName;
    const char* mInitials;
};

// By language value 1 to 6.
constexpr sLanguageRow kLanguages[] = {
    {"english", "uk"}, {"french", "fr"},  {"spanish", "sp"},
    {"german", "ger"}, {"italian", "it"}, {"dutch", "nl"},
};

bool isNamedLanguage(int language)
{
    // Accepts 1 to 6 only, so Japanese (0), eLanguage_None (11) and any value from 7 to 9 are not
    // named languages.
    return language >= eLanguage_English && language <= eLanguage_Dutch;
}

// The language the game runs in when `requested` is asked for: one of the
// six, and in region US one of its three.
int supportedLanguage(int requested, bool regionUs)
{
    // Clamps into 1 to 6, then into 1 to 3 for region US. Japanese 0 gives English, 11 gives Dutch
    // in EU and Spanish in US, and German 4 in US gives Spanish 3.
    if (requested < eLanguage_English)
        requested = eLanguage_English;
    if (requested > eLanguage_Dutch)
        requested = eLanguage_Dutch;
    if (regionUs && requested > eLanguage_Spanish)
        requested = eLanguage_Spanish;
    return requested;
}

cFxString<char> str(const char* text)
{
    return cFxString<char>(text);
}

void refreshDisplays()
{
    sLanguage& record = getLanguageRecord();
    // The debug menu shows these strings by reference, so they are refreshed in place rather than
    // replaced by new objects.
    record.mRegionDisplay = cFxString<char16_t>(record.mRegion);
    record.mLanguageDisplay = cFxString<char16_t>(languageToString(record.mLanguage));
}

// The built-in disc-error text of the key in a language of a region; empty
// for another key or a language the region has no texts in.
cFxString<char16_t> discErrorText(const cFxString<char>& key, eLanguage language, bool regionUs)
{
    static constexpr const char* kKeys[kDiscErrorTexts] = {"Error_DISC_01", "Error_DISC_02", "Error_DISC_03",
                                                           "Error_DISC_04", "Error_DISC_05"};
    int entry = -1;
    // "Error_DISC_03" matches at i = 2, selecting the third entry of the table.
    for (int i = 0; i < kDiscErrorTexts; ++i)
        if (key == kKeys[i])
            entry = i;
    const char16_t* const* texts = nullptr;
    if (regionUs)
    {
        switch (language)
        {
        case eLanguage_English:
            texts = EN_NOA;
            break;
        case eLanguage_Spanish:
            texts = ES_NOA;
            break;
        case eLanguage_French:
            texts = FR_NOA;
            break;
        default:
            break;
        }
    }
    else
    {
        switch (language)
        {
        case eLanguage_English:
            texts = EN_NOE;
            break;
        case eLanguage_Spanish:
            texts = ES_NOE;
            break;
        case eLanguage_French:
            texts = FR_NOE;
            break;
        case eLanguage_Italian:
            texts = IT_NOE;
            break;
        case eLanguage_German:
            texts = DE_NOE;
            break;
        case eLanguage_Dutch:
            texts = NL_NOE;
            break;
        default:
            break;
        }
    }
    // An unknown key or a language without a table in the region gives an empty string, which
    // getDiscErrorText tests for.
    if (entry < 0 || texts == nullptr)
        return cFxString<char16_t>();
    return cFxString<char16_t>(texts[entry]);
}

} // namespace

sLanguage& getLanguageRecord()
{
    static sLanguage record;
    return record;
}

void setBackgroundWorkQuery(tBackgroundWorkQuery query)
{
    gWorkQuery.store(query);
}

void setLocalisedAudioReload(tLocalisedAudioReload reload)
{
    gAudioReload.store(reload);
}

void init()
{
    sLanguage& record = getLanguageRecord();
    // Set before readLuaConfig, which picks the database suffix by this language's name;
    // readLuaConfig must precede stringDatabaseInit, which loads mFileCount files.
    record.mLanguage = getNamedHardwareLanguage();
    readLuaConfig(true);
    readAudioFolderFromLua();
    stringDatabaseInit();
    refreshDisplays();

    int& page = *Debug::getLanguagePage();
    page = Debug::menuAddPage(cFxString<char16_t>(u"LANG"), true);
    // The menu holds references to these record fields, which is why the record must stay at one
    // address.
    Debug::menuAddDisplay(page, cFxString<char16_t>(u"Region"), record.mRegionDisplay, true);
    Debug::menuAddDisplay(page, cFxString<char16_t>(u"Language"), record.mLanguageDisplay, true);
    Debug::menuAddModifier(page, cFxString<char16_t>(u"Print unlocalized"),
                           record.mStringMngr.getReportFlag(), true);
}

void deinit()
{
    getLanguageRecord().mStringMngr.unloadAllStringDatabases();
}

cFxString<char16_t> getString(cFxString<char> tag)
{
    return getLanguageRecord().mStringMngr.getString(tag);
}

cFxString<char16_t> getStringHardcoded(cFxString<char> key)
{
    // The console's language, not the current one, and no database: these
    // texts show while the disc cannot be read.
    return discErrorText(key, getNamedHardwareLanguage(), getIsApplicationRegionUs());
}

cFxString<char16_t> getDiscErrorText(cFxString<char> key)
{
    // Region US with a German console: no German table there, so the text is empty; with the
    // current language still eLanguage_None the console's German is clamped to Spanish and the
    // ES_NOA text is returned.
    cFxString<char16_t> text = getStringHardcoded(key);
    if (text.length() > 0)
        return text;
    // Before the start-up has read the console the game will run in what
    // the console names.
    const int current = getLanguageRecord().mLanguage;
    const int language = current == eLanguage_None ? getNamedHardwareLanguage() : current;
    const bool regionUs = getIsApplicationRegionUs();
    return discErrorText(key, eLanguage(supportedLanguage(language, regionUs)), regionUs);
}

eLanguage getHardwareLanguage()
{
    // Platform values 7 to 9 pass through unchanged; any value not listed becomes English.
    switch (SCGetLanguage())
    {
    case SC_LANG_JAPANESE:
        return eLanguage_Japanese;
    case SC_LANG_GERMAN:
        return eLanguage_German;
    case SC_LANG_FRENCH:
        return eLanguage_French;
    case SC_LANG_SPANISH:
        return eLanguage_Spanish;
    case SC_LANG_ITALIAN:
        return eLanguage_Italian;
    case SC_LANG_DUTCH:
        return eLanguage_Dutch;
    case 7:
    case 8:
    case 9:
        return eLanguage(SCGetLanguage());
    default:
        return eLanguage_English;
    }
}

eLanguage getNamedHardwareLanguage()
{
    const eLanguage console = getHardwareLanguage();
    // Such a language has no texts, audio folder or menu archive of its own:
    // from the first moment on, the game is in the one it runs in instead.
    return isNamedLanguage(console) ? console
                                    : eLanguage(supportedLanguage(console, getIsApplicationRegionUs()));
}

bool getIsApplicationRegionUs()
{
    return getLanguageRecord().mRegionIsUs;
}

const char* getCountryInitials()
{
    const int language = getLanguageRecord().mLanguage;
    // Language values start at 1, so language minus one indexes kLanguages.
    return isNamedLanguage(language) ? kLanguages[language - 1].mInitials : "uk";
}

cFxString<char> languageToString(eLanguage language)
{
    return str(isNamedLanguage(language) ? kLanguages[language - 1].mName : "UNKNOWN LANGUAGE");
}

cFxString<char> getCurrentLanguagePath()
{
    return getLanguageRecord().mAudioFolder;
}

void readLuaConfig(bool)
{
    sLanguage& record = getLanguageRecord();
    const Script::cScript config(str("localisation"), str(kConfigFile));
    const cFxString<char> database = str(kLocalisation) + "/stringDatabase";
    record.mFolder = config.readString(database, str("folder"));
    // The suffix key is the language's name, such as "english", under languageSuffixes.
    record.mSuffix = config.readString(database + "/languageSuffixes", languageToString(record.mLanguage));
    // The file list is per region: region "US" reads ".../filenamesPerLanguage/US".
    const cFxString<char> files = database + "/filenamesPerLanguage/" + record.mRegion;
    int count = config.getChildCount(files);
    if (count > sLanguage::kMaxFiles)
    {
        FxReportError("%s lists %d string databases for region %s; the first %d are read",
                      cFxFile::storedSpelling(str(kConfigFile)).getCStr(), count, record.mRegion.getCStr(),
                      sLanguage::kMaxFiles);
        count = sLanguage::kMaxFiles;
    }
    record.mFileCount = count;
    // Every slot is written, so names left from a longer earlier list are cleared.
    for (int i = 0; i < sLanguage::kMaxFiles; ++i)
        record.mFileNames[i] =
            i < count ? config.readString(files, cFxString<char>::format("[%d]", i)) : cFxString<char>();
}

void readAudioFolderFromLua()
{
    sLanguage& record = getLanguageRecord();
    const Script::cScript config(str("localisation"), str(kConfigFile));
    const cFxString<char> paths = str(kLocalisation) + "/languagePaths";
    const cFxString<char> name = languageToString(record.mLanguage);
    // Tries the language name first, then the name with the region, such as "english_US".
    if (!config.tryReadString(paths, name, record.mAudioFolder))
        config.tryReadString(paths, name + "_" + record.mRegion, record.mAudioFolder);
}

void stringDatabaseInit()
{
    sLanguage& record = getLanguageRecord();
    // Folder, file name and suffix are joined with no separator, so the script's values must carry
    // any slashes.
    for (int i = 0; i < record.mFileCount; ++i)
        record.mStringMngr.loadStringDatabase(cFxString<char>::format(
            "%s%s%s", record.mFolder.getCStr(), record.mFileNames[i].getCStr(), record.mSuffix.getCStr()));
}

bool debug_processRegionChange()
{
    sLanguage& record = getLanguageRecord();
    const bool requestedUs = *Debug::getLocalisation_isRegionUS();
    // Returns true only when the region actually changes, which forces a reload even when the
    // language stays the same.
    if (requestedUs && !record.mRegionIsUs)
    {
        record.mRegionIsUs = true;
        record.mRegion = str("US");
        return true;
    }
    if (!requestedUs && record.mRegionIsUs)
    {
        record.mRegionIsUs = false;
        record.mRegion = str("EU");
        return true;
    }
    return false;
}

void debug_processLanguageChange(Entity::cEntityMngr& entities)
{
    sLanguage& record = getLanguageRecord();
    int& requested = *Debug::getLocalisation_lang();
    const tBackgroundWorkQuery busy = gWorkQuery.load();
    if (busy != nullptr && busy())
    {
        // A job may be loading what depends on the language: nothing
        // changes until the worker is idle.
        requested = record.mLanguage;
        *Debug::getLocalisation_isRegionUS() = record.mRegion == "US";
        return;
    }
    const bool regionChanged = debug_processRegionChange();
    // Writing the clamped value back makes the menu show the language that will actually run.
    requested = supportedLanguage(requested, record.mRegion == "US");
    if (requested != record.mLanguage || regionChanged)
    {
        record.mLanguage = eLanguage(requested);
        readLuaConfig(false);
        debug_processRegionChange();
        // Audio stops before the folder changes and the localised projects reload, so nothing
        // keeps playing from the old language's folder.
        Audio::cAudioManager::stopAllAudio();
        readAudioFolderFromLua();
        debug_reloadLocalisedAudio(entities);
        // Unloads before loading so the new language's databases take over and the old ones are
        // released.
        record.mStringMngr.unloadAllStringDatabases();
        stringDatabaseInit();
    }
    // Runs every frame, changed or not, so the displays always match the record.
    refreshDisplays();
}

void debug_reloadLocalisedAudio(Entity::cEntityMngr& entities)
{
    if (const tLocalisedAudioReload reload = gAudioReload.load())
        reload(entities);
}

void testReset()
{
    sLanguage& record = getLanguageRecord();
    // Databases are unloaded before the destructor; rebuilding in place keeps the address the
    // debug menu references.
    record.mStringMngr.unloadAllStringDatabases();
    record.~sLanguage();
    new (&record) sLanguage();
}

} // namespace Language
