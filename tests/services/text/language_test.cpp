// Language and region: the console's language in each region, the change
// applied at a frame without background work, the databases and audio
// folder of each language and region, and the disc-error texts.

#include "services/text/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/entity.h"
#include "platform/sc/sc.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"
#include "services/text/disc_error_texts.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using text_test::wide;

// Audio folders exist only for english, french_US and spanish, while string databases have
// suffixes for six languages. Each region loads two database files, common and then its own list,
// which is why a loaded region reports two databases.
const char* const kAppConfig = R"(
appConfig = { localisation = {
    languagePaths = { english = "English", french_US = "French_US", spanish = "Spanish" },
    stringDatabase = {
        folder = "@app:lang/",
        languageSuffixes = { english = "_en.str", french = "_fr.str", spanish = "_es.str",
                             german = "_de.str", italian = "_it.str", dutch = "_nl.str" },
        filenamesPerLanguage = { US = { "common", "us" }, EU = { "common", "eu" } },
    },
} }
)";

// Answer to the background-work query that reset installs; while it is true, a requested language
// change is held back.
bool gBusy = false;
bool busy()
{
    return gBusy;
}

class LanguageTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite: the configuration and eighteen database files (six languages
    // × three) stay on the test disc for every test, and the configuration is removed at the end.
    static void SetUpTestSuite()
    {
        text_test::writeDiscText("scripts/appconfig.lua", kAppConfig);
        const struct
        {
            const char* suffix;
            const char16_t* name;
        } languages[] = {{"en", u"English"}, {"fr", u"Fran\u00e7ais"}, {"es", u"Espa\u00f1ol"},
                         {"de", u"Deutsch"}, {"it", u"Italiano"},      {"nl", u"Nederlands"}};
        // Each language's common database holds LANGUAGE as the language's own name, and us and eu
        // hold REGION, so these two lookups show which language and which region list were loaded.
        for (const auto& language : languages)
        {
            const std::string suffix = std::string("_") + language.suffix + ".str";
            cFileTestEnvironment::get().writeDiscFile("lang/common" + suffix,
                                                      text_test::database({{"LANGUAGE", language.name}}));
            cFileTestEnvironment::get().writeDiscFile("lang/us" + suffix,
                                                      text_test::database({{"REGION", u"US"}}));
            cFileTestEnvironment::get().writeDiscFile("lang/eu" + suffix,
                                                      text_test::database({{"REGION", u"EU"}}));
        }
    }
    static void TearDownTestSuite() { text_test::removeDiscFile("scripts/appconfig.lua"); }

    // Every test begins with an English console, started in region US.
    void SetUp() override { reset(SC_LANG_ENGLISH); }
    // The callbacks are cleared because those installed by tests point into test code; default
    // host settings reset the console for the next test.
    void TearDown() override
    {
        Language::testReset();
        Language::setBackgroundWorkQuery(nullptr);
        Language::setLocalisedAudioReload(nullptr);
        Debug::testReset();
        SCHostSetSettings(sSCHostSettings());
    }

    // The console's language, then the start-up of the language and of the
    // debug menu, which asks for the console's language and region.
    void reset(uint8_t consoleLanguage)
    {
        // Host settings must be set before Language::init reads the console's language, and the
        // debug menu starts after it. gBusy is cleared so a busy flag left by an earlier case
        // cannot defer the first frame.
        sSCHostSettings settings;
        settings.mLanguage = consoleLanguage;
        SCHostSetSettings(settings);
        Language::testReset();
        Debug::testReset();
        gBusy = false;
        Language::setBackgroundWorkQuery(busy);
        Language::init();
        Debug::menuInit();
    }

    // One frame of change handling; mEntities is what the localised audio reload receives.
    void frame() { Language::debug_processLanguageChange(mEntities); }
    // Writes the debug menu's region request, which the next frame applies.
    static void requestRegionUs(bool us) { *Debug::getLocalisation_isRegionUS() = us; }
    // The applied language, as distinct from the debug menu's request.
    static int language() { return Language::getLanguageRecord().mLanguage; }
    static std::u16string text(const char* tag) { return wide(Language::getString(cFxString<char>(tag))); }

    Entity::cEntityMngr mEntities;
};

ENGINE_TEST_STARTS_THREADS(LanguageTest, TheConsolesLanguageInEachRegion);
TEST_F(LanguageTest, TheConsolesLanguageInEachRegion)
{
    const struct
    {
        uint8_t console;
        bool us;
        int language;
        std::u16string text;
    } cases[] = {
        {SC_LANG_GERMAN, true, 3, u"Espa\u00f1ol"},  {SC_LANG_DUTCH, false, 6, u"Nederlands"},
        {SC_LANG_ENGLISH, true, 1, u"English"},      {SC_LANG_FRENCH, true, 2, u"Fran\u00e7ais"},
        {SC_LANG_ITALIAN, true, 3, u"Espa\u00f1ol"}, {SC_LANG_ITALIAN, false, 5, u"Italiano"},
        {SC_LANG_JAPANESE, false, 1, u"English"},    {9, false, 6, u"Nederlands"},
    };
    // A German or Italian console in US runs in 3, shown as Español; Italian in EU keeps 5. A
    // Japanese console runs in 1 (English), and the console value 9 in EU runs in 6, as a Dutch
    // console does.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.console) << (c.us ? " US" : " EU"));
        // reset repeats start-up for each case, so the cases do not affect one another.
        reset(c.console);
        requestRegionUs(c.us);
        frame();
        EXPECT_EQ(language(), c.language);
        // After the frame, the debug request matches the language that was applied.
        EXPECT_EQ(*Debug::getLocalisation_lang(), c.language);
        EXPECT_EQ(Language::getIsApplicationRegionUs(), c.us);
        EXPECT_EQ(text("LANGUAGE"), c.text);
        EXPECT_EQ(text("REGION"), c.us ? u"US" : u"EU");
    }
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, AConsoleLanguageWithoutTextsStartsInTheOneItRunsIn);
TEST_F(LanguageTest, AConsoleLanguageWithoutTextsStartsInTheOneItRunsIn)
{
    // Japanese (and 7 to 9) have no suffix or audio folder: what is shown
    // before the first frame (a flash error screen of the start-up) is
    // already in the language the first frame would give.
    const struct
    {
        uint8_t console;
        int language;
        std::u16string text;
        const char* audioFolder;
    } cases[] = {
        {SC_LANG_JAPANESE, 1, u"English", "English"},
        {7, 3, u"Espa\u00f1ol", "Spanish"},
        {9, 3, u"Espa\u00f1ol", "Spanish"},
    };
    // Static so that the capture-free lambda can record into it; it is cleared for each case.
    static std::vector<Entity::cEntityMngr*> reloads;
    Language::setLocalisedAudioReload([](Entity::cEntityMngr& entities) { reloads.push_back(&entities); });
    audiomanagertest::cStartedAudio audio;
    // Start-up is in region US, so the values 7 and 9 fall to 3 here, while 9 in EU gave 6 in the
    // previous test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.console));
        reloads.clear();
        reset(c.console);
        // Checked before any frame: start-up alone has already chosen the language, its texts and
        // its audio folder.
        EXPECT_EQ(language(), c.language);
        EXPECT_EQ(text("LANGUAGE"), c.text);
        EXPECT_EQ(Language::getCurrentLanguagePath(), c.audioFolder);
        // A sound started before the frame shows whether the frame stopped audio.
        FMOD::Event* hum = Audio::cAudioManager::event_play("test/world", "hum", 1.0f);
        frame();
        EXPECT_EQ(language(), c.language);
        EXPECT_EQ(*Debug::getLocalisation_lang(), c.language) << "the request is the language already";
        EXPECT_TRUE(audiomanagertest::cStartedAudio::isPlaying(hum)) << "nothing changed: nothing stopped";
        EXPECT_TRUE(reloads.empty()) << "nor reloaded";
    }
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, ARequestedLanguageWaitsForAFrameWithoutBackgroundWork);
TEST_F(LanguageTest, ARequestedLanguageWaitsForAFrameWithoutBackgroundWork)
{
    audiomanagertest::cStartedAudio audio;
    // Played before the requests, so the later checks show exactly when the change stops it.
    FMOD::Event* hum = Audio::cAudioManager::event_play("test/world", "hum", 1.0f);
    static std::vector<Entity::cEntityMngr*> reloads;
    reloads.clear();
    // The reload callback only records which entity manager it was given.
    Language::setLocalisedAudioReload([](Entity::cEntityMngr& entities) { reloads.push_back(&entities); });

    // Busy while a change of language to 2 and of region to EU is requested.
    gBusy = true;
    *Debug::getLocalisation_lang() = 2;
    requestRegionUs(false);
    frame();
    EXPECT_EQ(language(), 1) << "deferred while the worker has a job";
    EXPECT_EQ(*Debug::getLocalisation_lang(), 1) << "the request follows the current language";
    // The region request is also put back to the current region, US, so nothing is left pending.
    EXPECT_TRUE(*Debug::getLocalisation_isRegionUS());
    EXPECT_TRUE(audiomanagertest::cStartedAudio::isPlaying(hum));
    EXPECT_TRUE(reloads.empty());

    gBusy = false;
    *Debug::getLocalisation_lang() = 2;
    frame();
    // With no background work, the same request is applied at this frame.
    EXPECT_EQ(language(), 2);
    EXPECT_EQ(text("LANGUAGE"), u"Fran\u00e7ais") << "the databases reloaded";
    EXPECT_FALSE(audiomanagertest::cStartedAudio::isPlaying(hum)) << "the change stops all audio";
    EXPECT_EQ(reloads, std::vector<Entity::cEntityMngr*>{&mEntities})
        << "the entities' localised audio reloads";
    EXPECT_EQ(text_test::narrow(Language::getLanguageRecord().mLanguageDisplay), "french");

    // A fresh sound and a frame with no request: the sound is not stopped and there is no second
    // reload.
    hum = Audio::cAudioManager::event_play("test/world", "hum", 1.0f);
    frame();
    EXPECT_TRUE(audiomanagertest::cStartedAudio::isPlaying(hum)) << "nothing changes without a request";
    EXPECT_EQ(reloads.size(), 1u);
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, ACheckBeforeTheDebugMenuStartsKeepsTheConsolesLanguage);
TEST_F(LanguageTest, ACheckBeforeTheDebugMenuStartsKeepsTheConsolesLanguage)
{
    // While a remote is missing from the first frame the always-on state
    // updates without having begun: the requests are the console's already.
    sSCHostSettings settings;
    settings.mLanguage = SC_LANG_FRENCH;
    SCHostSetSettings(settings);
    Language::testReset();
    // Debug::menuInit is not called here, so the frame runs before the debug menu has started; the
    // console's French is still applied.
    Debug::testReset();
    Language::init();
    frame();
    EXPECT_EQ(language(), 2);
    EXPECT_EQ(text("LANGUAGE"), u"Fran\u00e7ais");
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, ARegionChangeReloadsFromTheRegionsListInTheSameLanguage);
TEST_F(LanguageTest, ARegionChangeReloadsFromTheRegionsListInTheSameLanguage)
{
    // Start-up lands in region US, reading the common and us lists.
    EXPECT_EQ(text("REGION"), u"US");
    EXPECT_EQ(text_test::narrow(Language::getLanguageRecord().mRegionDisplay), "US");
    audiomanagertest::cStartedAudio audio;
    FMOD::Event* hum = Audio::cAudioManager::event_play("test/world", "hum", 1.0f);
    requestRegionUs(false);
    frame();
    EXPECT_EQ(language(), 1);
    EXPECT_EQ(text("REGION"), u"EU");
    EXPECT_EQ(Language::getLanguageRecord().mRegion, "EU");
    EXPECT_EQ(text_test::narrow(Language::getLanguageRecord().mRegionDisplay), "EU");
    // A region change stops audio, as a language change does.
    EXPECT_FALSE(audiomanagertest::cStartedAudio::isPlaying(hum));
    // Only common and eu are loaded, not the us list as well.
    EXPECT_EQ(Language::getLanguageRecord().mStringMngr.getLoadedCount(), 2);
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, TheAudioFolderFallsBackToTheLanguageAndRegionKeyAndOtherwiseStays);
TEST_F(LanguageTest, TheAudioFolderFallsBackToTheLanguageAndRegionKeyAndOtherwiseStays)
{
    // There is no plain french key, so the folder comes from the language-and-region key.
    reset(SC_LANG_FRENCH);
    EXPECT_EQ(Language::getCurrentLanguagePath(), "French_US") << "french_US in region US";
    requestRegionUs(false);
    frame();
    EXPECT_EQ(language(), 2);
    EXPECT_EQ(Language::getCurrentLanguagePath(), "French_US") << "neither french nor french_EU: kept";
    *Debug::getLocalisation_lang() = 1;
    frame();
    EXPECT_EQ(Language::getCurrentLanguagePath(), "English");
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, NamesInitialsAndTheDebugPage);
TEST_F(LanguageTest, NamesInitialsAndTheDebugPage)
{
    const struct
    {
        int language;
        const char* name;
        const char* initials;
    } cases[] = {
        {0, "UNKNOWN LANGUAGE", "uk"},
        {1, "english", "uk"},
        {2, "french", "fr"},
        {3, "spanish", "sp"},
        {4, "german", "ger"},
        {5, "italian", "it"},
        {6, "dutch", "nl"},
        {7, "UNKNOWN LANGUAGE", "uk"},
        {11, "UNKNOWN LANGUAGE", "uk"},
    };
    for (const auto& c : cases)
    {
        // mLanguage is set directly, so getCountryInitials reads it without a frame. 0, 7 and 11
        // all give the unknown name and uk.
        Language::getLanguageRecord().mLanguage = Language::eLanguage(c.language);
        EXPECT_EQ(Language::languageToString(Language::eLanguage(c.language)), c.name);
        EXPECT_STREQ(Language::getCountryInitials(), c.initials) << c.language;
    }

    // The language page of the debug menu holds five items, in this order.
    const auto* page = dynamic_cast<const Debug::cGroup*>(Debug::findItem(*Debug::getLanguagePage()));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text_test::narrow(page->getName()), "LANG");
    const char* items[] = {"Region", "Language", "Print unlocalized", "Language Idx", "Is US Region"};
    ASSERT_EQ(page->getChildCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text_test::narrow(page->getChild(i)->getName()), items[i]);
    auto& print = dynamic_cast<Debug::cModifier<bool>&>(*page->getChild(2));
    // Compared by address, so the toggle writes the string manager's report flag itself.
    EXPECT_EQ(&print.getValue(), &Language::getLanguageRecord().mStringMngr.getReportFlag());
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, DiscErrorTextsFollowTheConsolesLanguageInTheRegion);
TEST_F(LanguageTest, DiscErrorTextsFollowTheConsolesLanguageInTheRegion)
{
    const char* const keys[] = {"Error_DISC_01", "Error_DISC_02", "Error_DISC_03", "Error_DISC_04",
                                "Error_DISC_05"};
    // German, Italian and Dutch consoles in US get empty hardcoded texts for every key, although
    // getDiscErrorText gives them the Spanish US texts in the next test.
    for (uint8_t console : {SC_LANG_GERMAN, SC_LANG_ITALIAN, SC_LANG_DUTCH})
    {
        // reset starts each console in region US.
        reset(console);
        for (const char* key : keys)
            EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>(key))), u"")
                << int(console) << " in US: " << key;
    }
    // Japanese reads English, as every other text of a Japanese console.
    reset(SC_LANG_JAPANESE);
    // Keys Error_DISC_01 to 05 read entries 0 to 4 of the array, so key 03 reads entry 2.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>(keys[i]))), Language::EN_NOA[i])
            << keys[i];
    // A Japanese console's EU texts are the English EU ones.
    requestRegionUs(false);
    frame();
    EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_03"))), Language::EN_NOE[2]);
    // German has its own EU texts.
    reset(SC_LANG_GERMAN);
    requestRegionUs(false);
    frame();
    EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_04"))), Language::DE_NOE[3]);
    // Keys 01 and 02 give the same text, and 06, beyond the five keys, gives an empty string.
    EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_02"))),
              wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_01"))));
    EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_06"))), u"");
    reset(SC_LANG_SPANISH);
    // A Spanish console in US reads its own texts.
    EXPECT_EQ(wide(Language::getStringHardcoded(cFxString<char>("Error_DISC_05"))), Language::ES_NOA[4]);
}

ENGINE_TEST_STARTS_THREADS(LanguageTest, EveryConsoleLanguageShowsADiscErrorTextInEachRegion);
TEST_F(LanguageTest, EveryConsoleLanguageShowsADiscErrorTextInEachRegion)
{
    // Where the console's language has no texts in the region, those of the
    // language the game runs in there.
    const struct
    {
        uint8_t console;
        bool us;
        const Language::tDiscErrorTexts& texts;
    } cases[] = {
        {SC_LANG_JAPANESE, true, Language::EN_NOA}, {SC_LANG_ENGLISH, true, Language::EN_NOA},
        {SC_LANG_FRENCH, true, Language::FR_NOA},   {SC_LANG_SPANISH, true, Language::ES_NOA},
        {SC_LANG_GERMAN, true, Language::ES_NOA},   {SC_LANG_ITALIAN, true, Language::ES_NOA},
        {SC_LANG_DUTCH, true, Language::ES_NOA},    {SC_LANG_JAPANESE, false, Language::EN_NOE},
        {SC_LANG_ENGLISH, false, Language::EN_NOE}, {SC_LANG_FRENCH, false, Language::FR_NOE},
        {SC_LANG_SPANISH, false, Language::ES_NOE}, {SC_LANG_GERMAN, false, Language::DE_NOE},
        {SC_LANG_ITALIAN, false, Language::IT_NOE}, {SC_LANG_DUTCH, false, Language::NL_NOE},
    };
    const char* const keys[] = {"Error_DISC_01", "Error_DISC_02", "Error_DISC_03", "Error_DISC_04",
                                "Error_DISC_05"};
    // Keys 01 to 05 match the five entries, and keys outside those five give empty strings.
    const auto expectTexts = [&](const Language::tDiscErrorTexts& texts)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(wide(Language::getDiscErrorText(cFxString<char>(keys[i]))), texts[i]) << keys[i];
        EXPECT_EQ(wide(Language::getDiscErrorText(cFxString<char>("Error_DISC_06"))), u"");
        EXPECT_EQ(wide(Language::getDiscErrorText(cFxString<char>("Error_NAND_02"))), u"");
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.console) << (c.us ? " US" : " EU"));
        reset(c.console);
        // Start-up is in US, so only the US cases are checked before the first frame; the EU texts
        // need the region request applied.
        if (c.us)
        {
            SCOPED_TRACE("before the first frame");
            expectTexts(c.texts);
        }
        requestRegionUs(c.us);
        // After the frame applies the requested region, every case must read its texts.
        frame();
        expectTexts(c.texts);
    }

    // Before the start-up has read the console: what the console names.
    Language::testReset();
    // After testReset and with no init, the texts come straight from the host settings, and a
    // German console reads the Spanish US texts, as it did in US above.
    sSCHostSettings german;
    german.mLanguage = SC_LANG_GERMAN;
    SCHostSetSettings(german);
    EXPECT_EQ(wide(Language::getDiscErrorText(cFxString<char>("Error_DISC_04"))), Language::ES_NOA[3]);

    // A console language with texts keeps them whatever the game runs in.
    reset(SC_LANG_ENGLISH);
    *Debug::getLocalisation_lang() = Language::eLanguage_French;
    // The game is switched to French at a frame, yet the English console's texts stay EN_NOA.
    frame();
    ASSERT_EQ(language(), Language::eLanguage_French);
    EXPECT_EQ(wide(Language::getDiscErrorText(cFxString<char>("Error_DISC_03"))), Language::EN_NOA[2]);
}

// The texts as 8-bit Latin-1, each byte one code unit.
std::u16string latin1(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
        out.push_back(char16_t(static_cast<unsigned char>(*c)));
    return out;
}

// Each of the nine arrays holds five entries made from four texts: entries 0 and 1 repeat the
// first text and entries 2 to 4 hold the rest, so texts[2] is compared with array[3].
TEST(DiscErrorTextsTest, TheNineArraysHoldTheTextsExactly)
{
    const struct
    {
        const char16_t* const* array;
        const char* texts[4];
    } cases[] = {
        {Language::EN_NOE,
         {"\n\nPlease insert the Tavilane Moonvelle Varuz Disc.",
          "The Disc could not be read.\nPlease refer to the Wii Operations Manual for details.",
          "An error has occurred.\n\nPress the EJECT Button, remove the Disc,\nand turn off the power to the "
          "console.\nPlease refer to the Wii Operations Manual for details.",
          "\n\nPlease insert the Tavilane Moonvelle Varuz Disc 1."}},
        {Language::EN_NOA,
         {"\n\nPlease insert the Moonvelle Varuz disc.",
          "The disc could not be read.\nRefer to the Wii Operations Manual for details.",
          "An error has occurred.\n\nPress the Eject Button, remove the disc,\nand turn off the power to the "
          "console.\nPlease read the Wii Operations Manual for further instructions.",
          "Please insert the Moonvelle Varuz disc 1."}},
        {Language::ES_NOE,
         {"\n\nInserta el disco de Tavilane Moonvelle Varuz.",
          "No se puede leer el disco.\nConsulta el manual de instrucciones de la\nconsola Wii para obtener "
          "m\xe1s "
          "informaci\xf3n.",
          "Se ha producido un error.\n\nPulsa el Bot\xf3n EJECT, extrae el disco y apaga la "
          "consola.\nConsulta el "
          "manual de instrucciones de la consola\n Wii para obtener m\xe1s informaci\xf3n.",
          "\n\nPor favor, inserta el disco 1 de Tavilane Moonvelle Varuz."}},
        {Language::ES_NOA,
         {"\n\nPor favor, inserta el disco Moonvelle Varuz.",
          "No se puede leer el disco.\nConsulta el manual de operaciones de la\nconsola Wii para obtener "
          "m\xe1s "
          "informaci\xf3n.",
          "Ocurri\xf3 un Error.\n\nOprime el Bot\xf3n EJECT, saca el disco y apaga la consola.\nConsulta el "
          "manual "
          "de operaciones de la consola\n Wii para obtener m\xe1s informaci\xf3n.",
          "\n\nPor favor, inserta el disco 1 de Moonvelle Varuz."}},
        {Language::FR_NOE,
         {"\n\nVeuillez ins\xe9rer le disque Tavilane Moonvelle Varuz.",
          "Impossible de lire le disque.\nVeuillez vous r\xe9"
          "f\xe9rer au mode\nd'emploi Wii pour plus de "
          "d\xe9tails.",
          "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et \xe9teignez la "
          "console.\n"
          "Veuillez vous r\xe9"
          "f\xe9rer au mode\nd'emploi Wii pour plus de d\xe9tails.",
          "\n\nVeuillez ins\xe9rer le disque 1 de Tavilane Moonvelle Varuz."}},
        {Language::FR_NOA,
         {"\n\nVeuillez ins\xe9rer le disque Moonvelle Varuz.",
          "Impossible de lire le disque.\nVeuillez vous r\xe9"
          "f\xe9rer au Mode\nd'emploi de la Wii pour plus de "
          "d\xe9tails.",
          "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et \xe9teignez la "
          "console.\n"
          "Veuillez vous r\xe9"
          "f\xe9rer au Mode\nd'emploi de la Wii pour plus de d\xe9tails.",
          "\n\nVeuillez ins\xe9rer le disque 1 de Moonvelle Varuz."}},
        {Language::IT_NOE,
         {"\n\nInserisci il disco di Tavilane Moonvelle Varuz.",
          "Impossibile leggere il disco.\nPer maggiori informazioni, consulta\nil manuale di istruzioni "
          "della "
          "console Wii.",
          "Si \xe8 verificato un errore.\n\nPremi il pulsante EJECT, estrai il disco e spegni la "
          "console.\nPer "
          "maggiori informazioni, consulta il manuale\n di istruzioni della console Wii.",
          "\n\nInserisci il disco 1 di Tavilane Moonvelle Varuz."}},
        {Language::DE_NOE,
         {"\n\nBitte schiebe die Tavilane Moonvelle-Varuz-Disc ein.",
          "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere "
          "Informationen zu erhalten.",
          "Ein Fehler ist aufgetreten.\n\nDr\xfc"
          "cke den Ausgabeknopf, entnimm die Disc\n und schalte die "
          "Wii-Konsole aus.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu erhalten.",
          "\n\nBitte schiebe die  Tavilane Moonvelle-Varuz-Disc 1 ein."}},
        {Language::NL_NOE,
         {"\n\nVoer de disk van Tavilane Moonvelle Varuz in.",
          "De disk kan niet worden gelezen.\nLees de Wii-handleiding voor meer informatie.",
          "Er is een fout opgetreden.\n\nDruk op de EJECT-knop, verwijder de disk en zet het Wii-systeem "
          "uit.\n"
          "Lees de Wii-handleiding voor meer informatie.",
          "\n\nVoer disk 1 van Tavilane Moonvelle Varuz in."}},
    };
    // Whole strings are compared, so an extra space or line break in any entry fails.
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::u16string(c.array[0]), latin1(c.texts[0]));
        EXPECT_EQ(std::u16string(c.array[1]), latin1(c.texts[0])) << "entries 0 and 1 hold one text";
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(std::u16string(c.array[i + 1]), latin1(c.texts[i])) << c.texts[i];
    }
}

} // namespace
