// The application start-up's gamestates and the language folder name.

#include "game/app.h"

#include <gtest/gtest.h>

#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "platform/os/reset.h"
#include "platform/sc/sc.h"
#include "render/display/display_manager.h"
#include "scene/draw_start_up.h"
#include "services/text/language.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Gamestate;

// Only French and Spanish take a _US or _EU suffix from the region flag. Japanese and the unlisted
// codes 7 and 255 give an empty name.
TEST(LanguageFolderTest, NamesTheConsoleLanguageWithTheRegionForFrenchAndSpanish)
{
    const struct
    {
        uint8_t language;
        bool us;
        const char* folder;
    } cases[] = {
        {SC_LANG_JAPANESE, true, ""},
        {SC_LANG_ENGLISH, false, "English"},
        {SC_LANG_GERMAN, true, "German"},
        {SC_LANG_FRENCH, true, "French_US"},
        {SC_LANG_FRENCH, false, "French_EU"},
        {SC_LANG_SPANISH, true, "Spanish_US"},
        {SC_LANG_SPANISH, false, "Spanish_EU"},
        {SC_LANG_ITALIAN, false, "Italian"},
        {SC_LANG_DUTCH, true, "Dutch"},
        {7, true, ""},
        {255, false, ""},
    };
    for (const auto& c : cases)
    {
        // Names the failing language and region, since every case runs in one loop.
        SCOPED_TRACE(testing::Message() << int(c.language) << (c.us ? " US" : " EU"));
        sSCHostSettings settings;
        settings.mLanguage = c.language;
        SCHostSetSettings(settings);
        // The region comes from the language record rather than the host settings, so both must be
        // set for each case.
        Language::getLanguageRecord().mRegionIsUs = c.us;
        const cFxString<char> folder = getTextureSuffixFromLanguagePath();
        EXPECT_EQ(folder, c.folder);
    }
    // Restores default settings and language state so later tests do not inherit the last case.
    SCHostSetSettings(sSCHostSettings());
    Language::testReset();
}

ENGINE_TEST_SUITE_STARTS_THREADS(AppInitTest);
TEST(AppInitTest, CreatesTheManagerWithBootAlwaysOnAndStrapAndRequestsTheFirstStates)
{
    // Drawing is set up before appInit; afterwards the test expects shaders loaded and a minimum
    // of one retrace per frame.
    hcDrawInit(nullptr, false, nullptr, true);
    appInit();
    ASSERT_NE(gGamestateMngr, nullptr);
    EXPECT_EQ(gMainThread, OSGetCurrentThread());
    EXPECT_EQ(cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame, 1u);
    EXPECT_TRUE(gHcDrawShadersLoaded);
    // Exactly these three states exist after start-up; title is created later.
    for (eGamestate type : {eGamestate_alwaysOn, eGamestate_strapusage, eGamestate_bootup})
        EXPECT_NE(gGamestateMngr->getState(type), nullptr) << getTypeAsString(type);
    EXPECT_EQ(gGamestateMngr->getState(eGamestate_title), nullptr);

    // One update activates always-on and strap usage, while boot-up is created but not active.
    gGamestateMngr->update(0.5f);
    EXPECT_TRUE(gGamestateMngr->isActive(eGamestate_alwaysOn));
    EXPECT_TRUE(gGamestateMngr->isActive(eGamestate_strapusage));
    EXPECT_FALSE(gGamestateMngr->isActive(eGamestate_bootup));

    // The console's power button now only sets the always-on state's flag.
    cAlwaysOn::testClearButtons();
    OSHostPressPowerButton();
    EXPECT_TRUE(cAlwaysOn::isPowerPressed());
    EXPECT_FALSE(cAlwaysOn::isResetPressed());
    OSHostPressResetButton();
    EXPECT_TRUE(cAlwaysOn::isResetPressed());
    cAlwaysOn::testClearButtons();

    // Tear-down clears the manager pointer. The button callbacks are then reset so none are left
    // set for later tests.
    appTidyup();
    EXPECT_EQ(gGamestateMngr, nullptr);
    hcDrawShutdown();
    OSSetPowerCallback(nullptr);
    OSSetResetCallback(nullptr);
}

} // namespace
