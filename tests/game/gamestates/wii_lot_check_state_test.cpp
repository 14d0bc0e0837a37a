// The home-button menu overlay: the menu's answers as gamestate results, the
// TV-format factor and the aspect adjustment, the projection, the archive of
// each language, missing files, the quantization registers, the pointers
// restored on closing, and the panel drawn through the graphics stand-in.

#include "game/gamestates/wii_lot_check_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "platform/gx/mtx.h"
#include "platform/hbm/hbm.h"
#include "platform/kpad/kpad.h"
#include "platform/os/os.h"
#include "platform/os/reset.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "platform/wpad/wpad.h"
#include "platform/wpad/wpad_host.h"
#include "render/display/display_manager.h"
#include "services/input/input_controller_wii.h"
#include "services/input/input_manager.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Gamestate;

// The heap the menu's files go to in these tests.
cFxMemoryHeap& mainHeap()
{
    // The heap behind gHcMainMemory is where the menu's files are read into in every test below.
    return *static_cast<cFxMemoryHeap*>(gHcMainMemory);
}

// The menu reads its files from the test disc, which starts the drive.
ENGINE_TEST_SUITE_STARTS_THREADS(HomeMenuTest);
class HomeMenuTest : public ::testing::Test
{
protected:
    // The host menu library and the remotes are reset before each menu is made, so no answer or
    // state is carried over from another test. Init runs only when the state reports itself not
    // loaded.
    void SetUp() override
    {
        HBMHostReset();
        WPADHostReset();
        KPADInit();
        mMenu = new cWiiLotCheckState(mManager);
        if (!mMenu->isLoaded())
            mMenu->init(mainHeap());
    }
    void TearDown() override
    {
        HBMHostReset();
        // The default system settings are restored, because several tests change the aspect ratio
        // or the language.
        SCHostSetSettings(sSCHostSettings());
        cInputManager::testReset();
        WPADHostReset();
    }

    cGamestateMngr mManager;
    cWiiLotCheckState* mMenu = nullptr;
};

// System menu and reset black out the screen. Close, back and home share one result, and no answer
// gives yet another.
TEST_F(HomeMenuTest, TheMenusAnswersBecomeTheManagersResults)
{
    const struct
    {
        HBMSelectBtnNum answer;
        int result;
        bool blackOut;
    } cases[] = {
        {HBM_SELECT_SYSTEM_MENU, 16, true}, {HBM_SELECT_RESET, 17, true}, {HBM_SELECT_CLOSE, 15, false},
        {HBM_SELECT_BACK, 15, false},       {HBM_SELECT_HOME, 15, false}, {HBM_SELECT_NULL, 13, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.answer));
        // Resetting the host per case clears the queued answer and the black-out state left by the
        // case before.
        HBMHostReset();
        HBMHostQueueAnswer(c.answer);
        EXPECT_EQ(int(mMenu->main_update(1.0f, 0.016f)), c.result);
        EXPECT_EQ(HBMHostGetState().blackOut, c.blackOut);
    }
}

TEST_F(HomeMenuTest, WhileTheMenuIsOpenTheConsolesResetButtonStillResets)
{
    // EXPECT_EXIT runs the block in a child process. With reset pending, even an update with no
    // answer must end that process with the restart code.
    EXPECT_EXIT(
        {
            HBMHostQueueAnswer(HBM_SELECT_NULL);
            cAlwaysOn::resetCallback();
            mMenu->main_update(1.0f, 0.016f);
        },
        testing::ExitedWithCode(OS_HOST_EXIT_RESTART), "");
}

TEST_F(HomeMenuTest, TheTvFormatFactorAndTheAspectAdjustment)
{
    EXPECT_FLOAT_EQ(cWiiLotCheckState::getTvFormatFactor(VI_NTSC), 1.0f);
    EXPECT_FLOAT_EQ(cWiiLotCheckState::getTvFormatFactor(VI_EURGB60), 1.0f);
    EXPECT_FLOAT_EQ(cWiiLotCheckState::getTvFormatFactor(VI_PAL), 1.2f);
    // PAL has its own factor, and a format not listed, such as MPAL, gives 0.
    EXPECT_FLOAT_EQ(cWiiLotCheckState::getTvFormatFactor(VI_MPAL), 0.0f);

    EXPECT_FLOAT_EQ(mMenu->getDataInfo().adjustX, 1.0f);
    sSCHostSettings wide;
    wide.mAspectRatio = SC_ASPECT_RATIO_16x9;
    SCHostSetSettings(wide);
    // The aspect ratio is read when the menu is set up, so it must be torn down and made again to
    // see the 16:9 setting.
    mMenu->deInit();
    mMenu->init(mainHeap());
    EXPECT_FLOAT_EQ(mMenu->getDataInfo().adjustX, 1.3684211f);
    EXPECT_FLOAT_EQ(mMenu->getDataInfo().adjustY, 1.0f);
    EXPECT_FLOAT_EQ(mMenu->getDataInfo().frameDelta, 0.0f);
}

TEST_F(HomeMenuTest, TheProjectionOfA640By448RenderMode)
{
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    cWiiLotCheckState::getProjectionHalfSize(VI_NTSC, false, 640.0f, 448.0f, halfWidth, halfHeight);
    // The half height is half the render height: 448 / 2 = 224.
    EXPECT_FLOAT_EQ(halfHeight, 224.0f);
    EXPECT_NEAR(halfWidth, 290.388f, 1e-3f);
    cWiiLotCheckState::getProjectionHalfSize(VI_NTSC, true, 640.0f, 448.0f, halfWidth, halfHeight);
    EXPECT_NEAR(halfWidth, 388.105f, 1e-3f);
    // PAL has its own divisor; any other format takes the NTSC one.
    cWiiLotCheckState::getProjectionHalfSize(VI_PAL, false, 640.0f, 542.0f, halfWidth, halfHeight);
    // With PAL, 542 pixels give a half height of 228, not 271, because PAL uses its own divisor.
    EXPECT_FLOAT_EQ(halfHeight, 228.0f);
    cWiiLotCheckState::getProjectionHalfSize(VI_MPAL, false, 640.0f, 448.0f, halfWidth, halfHeight);
    EXPECT_FLOAT_EQ(halfHeight, 224.0f);
}

TEST_F(HomeMenuTest, EachLanguageHasItsArchiveAndOthersNone)
{
    const struct
    {
        Language::eLanguage language;
        const char* archive;
    } cases[] = {
        {Language::eLanguage_Japanese, ""},         {Language::eLanguage_English, "homeBtn_ENG.arc"},
        {Language::eLanguage_French, "homeBtn_FRA.arc"}, {Language::eLanguage_Spanish, "homeBtn_SPA.arc"},
        {Language::eLanguage_German, "homeBtn_GER.arc"}, {Language::eLanguage_Italian, "homeBtn_ITA.arc"},
        {Language::eLanguage_Dutch, "homeBtn_NED.arc"},   {Language::eLanguage_None, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cWiiLotCheckState::getPathForLanguage(c.language), c.archive) << int(c.language);
}

TEST_F(HomeMenuTest, TheMenuShowsTheArchiveOfTheConsolesLanguageAndJapaneseTheEnglishOne)
{
    const auto archive = [](const std::string& text)
    { return std::vector<unsigned char>(text.begin(), text.end()); };
    // Each fake archive holds only a "close" label, so the Close button's text shows which archive
    // was read.
    cFileTestEnvironment::get().writeDiscFile("HBM/homeBtn_ENG.arc", archive("close = Close (ENG)\n"));
    cFileTestEnvironment::get().writeDiscFile("HBM/homeBtn_FRA.arc", archive("close = Fermer\n"));
    const struct
    {
        uint8_t console;
        const char* close;
    } cases[] = {
        {SC_LANG_ENGLISH, "Close (ENG)"}, {SC_LANG_FRENCH, "Fermer"}, {SC_LANG_JAPANESE, "Close (ENG)"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.console));
        sSCHostSettings settings;
        settings.mLanguage = c.console;
        SCHostSetSettings(settings);
        // The menu reads the language on setup, so each case sets it up again.
        mMenu->deInit();
        mMenu->init(mainHeap());
        EXPECT_STREQ(HBMHostGetLabel(HBM_SELECT_CLOSE), c.close);
    }
    // The HBM folder is removed so that later tests find no archives on the test disc.
    std::filesystem::remove_all(cFileTestEnvironment::get().mDisc / "HBM");
}

TEST_F(HomeMenuTest, AMissingFileGivesAnEmptyBufferAndOneLineNamingIt)
{
    const cDebugCapture capture;
    // The size is preset to 99 to show that a failed load writes 0 into it.
    int size = 99;
    EXPECT_EQ(cWiiLotCheckState::loadFileFromDisc(cFxString<char>("@app:HBM/none.arc"), mainHeap(), &size),
              nullptr);
    EXPECT_EQ(size, 0);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the text.
    EXPECT_EQ(std::string(capture.last())
                  .rfind("ERROR: Home menu file \"@app:HBM/none.arc\" cannot be opened (not on the disc)", 0),
              0u)
        << capture.last();
}

TEST_F(HomeMenuTest, SettingUpLoadsTheLibraryAndTheQuantizationRegisters)
{
    EXPECT_TRUE(mMenu->isLoaded());
    EXPECT_TRUE(HBMHostGetState().created);
    EXPECT_TRUE(HBMHostGetState().soundCreated);
    // The menu library is given 524288 bytes, that is 512 KiB.
    EXPECT_EQ(HBMHostGetState().info.memSize, 524288u);
    for (int index = 4; index <= 7; ++index)
        EXPECT_EQ(OSHostGetGQR(index), uint32_t(index * 0x10001)) << index;
}

// Remote n connected and active as the test says.
class cRemotes : public cInputControllerWii
{
public:
    bool isConnected(unsigned int pad) const override { return mConnected[pad]; }
    bool isActive(unsigned int pad) const override { return mActive[pad]; }
    // Together with mActive, this gives four combinations: remote 0 connected and active, remote 1
    // connected only, remote 2 active only, remote 3 both.
    bool mConnected[4] = {true, true, false, true};
    bool mActive[4] = {true, false, true, true};
};

TEST_F(HomeMenuTest, ClosingSetsEachPointerByTheControllersStateNow)
{
    cRemotes remotes;
    cInputManager::testInstallController(eWiiController_wii, &remotes);
    for (int32_t remote = 0; remote < 4; ++remote)
        KPADDisableDPD(remote);
    // Opening the menu turns on the pointer of every remote, even those that had it disabled.
    mMenu->main_begin();
    for (int32_t remote = 0; remote < 4; ++remote)
        EXPECT_TRUE(WPADIsDpdEnabled(remote)) << remote;
    mMenu->main_end();
    // On closing, the pointer stays on only where the controller reports the remote both connected
    // and active.
    const bool expected[4] = {true, false, false, true};
    for (int32_t remote = 0; remote < 4; ++remote)
        EXPECT_EQ(WPADIsDpdEnabled(remote), expected[remote]) << remote;
}

TEST(HomeMenuLibraryTest, APointerOverAButtonPicksItWithAAndBOrHomeClose)
{
    HBMHostReset();
    HBMDataInfo info{};
    info.adjustX = 1.0f;
    // This test drives the menu library directly, with no gamestate, and resets the host itself at
    // both ends.
    HBMCreate(&info);
    HBMInit();
    KPADStatus status{};
    status.pointerValid = 1;
    HBMControllerData data{};
    data.wiiCon[0].kpad = &status;
    // The middle of "System menu": layout (0, 0), the pointer at (0, 0).
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    EXPECT_EQ(HBMHostGetState().highlighted, 1);
    // The test's name gives 0x0800 as A: a press over the highlighted button picks it.
    status.buttons = 0x0800;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_SYSTEM_MENU);
    // "Close": layout y 80 is pointer y -80/228.
    status.buttons = 0;
    data.wiiCon[0].posY = -80.0f / 228.0f;
    HBMCalc(&data);
    status.buttons = 0x0800;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_CLOSE);
    const struct
    {
        uint32_t button;
        HBMSelectBtnNum answer;
    } closers[] = {{0x0400, HBM_SELECT_BACK}, {0x8000, HBM_SELECT_HOME}};
    for (const auto& c : closers)
    {
        // The buttons are released for one frame first, so the next frame's button counts as a new
        // press.
        status.buttons = 0;
        HBMCalc(&data);
        status.buttons = c.button;
        EXPECT_EQ(HBMCalc(&data), c.answer);
    }
    // A held since the menu opened is no press.
    HBMInit();
    status.buttons = 0x0800;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    HBMHostReset();
}

TEST_F(HomeMenuTest, TheMenuDrawsWithAnOrthographicProjectionOfTheRenderModesSize)
{
    GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    const GXRenderModeObj saved = mode;
    mode.viWidth = 640;
    mode.viHeight = 448;
    mMenu->pushRenderState();
    // The mode is restored right after pushRenderState, which has already set the projection from
    // 640 by 448.
    mode = saved;
    // Type, then the scale and offset of x, of y and of z.
    float projection[7] = {};
    GXGetProjectionv(projection);
    EXPECT_EQ(projection[0], float(GX_ORTHOGRAPHIC));
    // The x scale is the reciprocal of the half width, and it matches the 4:3 NTSC result of
    // getProjectionHalfSize for 640 by 448.
    EXPECT_NEAR(1.0f / projection[1], 290.388f, 1e-3f);
    EXPECT_FLOAT_EQ(projection[2], 0.0f);
    EXPECT_NEAR(1.0f / projection[3], 224.0f, 1e-3f);
    EXPECT_FLOAT_EQ(projection[4], 0.0f);
}

} // namespace
