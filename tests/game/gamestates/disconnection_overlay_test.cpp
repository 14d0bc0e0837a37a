// The missing-remote overlay drawn with the sample disc's databases and
// fonts: the reconnect message inside its rectangle, in the console's
// language, exactly as the text of the disc's database draws.

#include <gtest/gtest.h>

#include <string>

#include "game/gamestates/gamestate_manager.h"
#include "platform/sc/sc.h"
#include "services/debug/debug_menu.h"
#include "services/input/input_controller_wii.h"
#include "services/input/input_manager.h"
#include "services/text/fonts.h"
#include "services/text/language.h"
#include "tests/services/text/text_draw_fixture.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Remote 1 reported missing (reason bit 1) at every connection check.
class cRemoteOneMissing : public cInputControllerWii
{
public:
    void update(float, float) override {}
    bool checkConnections(float, unsigned short& mask) override
    {
        mask = 1;
        return false;
    }
};

class DisconnectionOverlayTest : public TextDrawTest
{
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        useSampleDiscCopy({"Scripts", "Fonts", "Text", "Textures/UI"});
    }

    void TearDown() override
    {
        Font::testReset();
        Language::testReset();
        Debug::testReset();
        cInputManager::testReset();
        SCHostSetSettings(sSCHostSettings());
        TextDrawTest::TearDown();
    }

    // The program's start-up of the text in the console's language; then
    // remote 1 goes missing and the overlay of the notices pass is drawn.
    gxtest::sImage overlayIn(uint8_t language)
    {
        sSCHostSettings settings;
        settings.mLanguage = language;
        SCHostSetSettings(settings);
        Font::testReset();
        Language::testReset();
        Debug::testReset();
        Language::init();
        Font::initAllFonts();
        cRemoteOneMissing controller;
        cInputManager::testInstallController(eWiiController_wii, &controller);
        Gamestate::cGamestateMngr manager;
        manager.update(1.0f);
        cInputManager::testInstallController(eWiiController_wii, nullptr);
        EXPECT_FALSE(manager.areAllControllersConnected());
        return drawFrame([&] { manager.renderDisconnectionOverlay(Gamestate::eRenderPass_notices); }, 640,
                         kCaptureHeight);
    }

    // The top of the frame, where the message's lines are: a whole frame
    // and its copy do not fit the program's global heap together (nor does
    // a golden image's comparison).
    static constexpr int kCaptureHeight = 240;

    static uint64_t digest(const gxtest::sImage& image)
    {
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : image.rgb)
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }

    // Pixels as light as the message's white, inside and outside the
    // message's rectangle (20, 160, 600, 320), in the rows captured.
    static void countText(const gxtest::sImage& image, int& inside, int& outside)
    {
        inside = outside = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.at(x, y);
                if (p[0] < 160 || p[1] < 160 || p[2] < 160)
                    continue;
                const bool in = x >= 20 && x < 620 && y >= 160 && y < 480;
                (in ? inside : outside) += 1;
            }
    }
};

ENGINE_TEST_STARTS_THREADS(DisconnectionOverlayTest, TheReconnectMessageInTheDiscFontInsideItsRectangleInTheConsolesLanguage);
TEST_F(DisconnectionOverlayTest, TheReconnectMessageInTheDiscFontInsideItsRectangleInTheConsolesLanguage)
{
    int inside = 0;
    int outside = 0;
    uint64_t englishDigest = 0;
    {
        const gxtest::sImage english = overlayIn(SC_LANG_ENGLISH);
        EXPECT_EQ(text_test::narrow(Language::getString(cFxString<char>("RECONNECT_WR1"))),
                  "The Wii Remote for Player 1 has been disconnected.\nPress any button on it to reconnect.");
        countText(english, inside, outside);
        EXPECT_GT(inside, 500) << "two lines of white text";
        EXPECT_EQ(outside, 0);
        englishDigest = digest(english);
    }
    uint64_t frenchDigest = 0;
    {
        const gxtest::sImage french = overlayIn(SC_LANG_FRENCH);
        countText(french, inside, outside);
        EXPECT_GT(inside, 500);
        EXPECT_EQ(outside, 0);
        frenchDigest = digest(french);
    }
    EXPECT_NE(frenchDigest, englishDigest);
    // The overlay shows exactly the French text of the disc's database.
    const gxtest::sImage expected = drawFrame(
        [&]
        {
            Graphics::resetRenderStates();
            Graphics::renderQuad(cHcColour(0.0f, 0.0f, 0.2f, 0.75f), 0.0f);
            Font::renderExVars centred = Font::getCenterAlignedVars();
            centred.mColour = 0x80FFFFFF;
            Font::renderEx(
                Font::getDefaultFont(),
                cFxString<char16_t>(u"La t\u00e9l\u00e9commande Wii du joueur 1 est d\u00e9connect\u00e9e.\n"
                                    u"Appuyez sur l'un de ses boutons pour la reconnecter."),
                {20, 160, 600, 320}, centred);
        },
        640, kCaptureHeight);
    EXPECT_EQ(digest(expected), frenchDigest);
}

} // namespace
