// The module Lua's audio, text, debug and bit functions, called from Lua:
// maskOp's table, sound through the audio manager, localised lines written
// into tables, text measured in a font named in any case, and the remote
// sleep timer.
#include <gtest/gtest.h>

#include <cstdint>

#include <filesystem>
#include <string>

#include "platform/wpad/wpad_host.h"
#include "services/text/fonts.h"
#include "services/text/language.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/scriptapi/script_api_test_support.h"
#include "tests/services/audio/audio_manager_test_support.h"
#include "tests/services/text/text_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

// An empty fixture, so the suite has a name for the thread macro.
class AudioTextFunctionsTest : public cScriptApiTest
{
};
// The first test of a run starts the test disc's reader thread.
ENGINE_TEST_SUITE_STARTS_THREADS(AudioTextFunctionsTest);

TEST_F(AudioTextFunctionsTest, MaskOpFollowsItsTable)
{
    // Each row is an op index, two operands and the decimal text the call must produce. Indices 17
    // and -1 lie outside the table and give 0.
    const struct
    {
        int op, a, b;
        std::string result;
    } cases[] = {
        {0, 12, 10, "8"},   {1, 12, 10, "14"},   {2, 12, 10, "6"},
        {3, 12, 10, "4"},   {4, 0, 0, "-1"},     {5, 64, 0, "1"},
        {5, 3, 0, "8"},     {5, 40, 0, "0"},     {6, 0, 0, "-2"},
        {7, 1, 4, "17"},    {8, 31, 4, "15"},    {9, 31, 4, "16"},
        {9, 15, 4, "0"},    {10, 16, 4, "0"},    {11, 1, 31, "-2147483648"},
        {11, 1, 32, "0"},   {11, 256, -4, "16"}, {11, -8, -40, "-1"},
        {12, -8, 40, "-1"}, {12, -8, 1, "-4"},   {12, 1, -3, "8"},
        {13, -8, 40, "0"},  {13, -1, 28, "15"},  {13, 1, -3, "8"},
        {14, 0, 0, "32"},   {14, 7, 1, "3"},     {15, 0, 1, "-1"},
        {15, 12, 1, "2"},   {15, 7, 0, "3"},     {16, 0, 1, "-1"},
        {16, 1, 1, "0"},    {16, -1, 1, "31"},   {16, -1, 0, "-1"},
        {17, 5, 5, "0"},    {-1, 5, 5, "0"},     {11, 1, INT32_MIN, "0"},
    };
    for (const auto& c : cases)
    {
        // The most negative integer as a literal would become a numeric
        // constant of the chunk, which the Lua core keys by an int - 1 that
        // overflows: it comes from a string at run time instead.
        const std::string b = c.b == INT32_MIN ? "tonumber('-2147483648')" : std::to_string(c.b);
        // Operands are spliced in as source text, so negative values arrive as unary minus
        // expressions.
        const std::string call = "Lua.maskOp(" + std::to_string(c.op) + ", " + std::to_string(c.a) + ", " + b + ")";
        // string.format('%d') makes the comparison against exact integer text rather than Lua's
        // default number formatting.
        EXPECT_EQ(eval("string.format('%d', " + call + ")"), c.result) << call;
    }
    // With only two arguments, the wrapper reports the missing third one by position and expected
    // type.
    EXPECT_EQ(error("Lua.maskOp(1, 2)"),
              "error in function 'maskOp'. argument #3 is 'no value'; 'number' expected.");
}

ENGINE_TEST_SUITE_STARTS_THREADS(AudioTextFunctionsSoundTest);
class AudioTextFunctionsSoundTest : public cScriptApiTest
{
protected:
    audiomanagertest::cStartedAudio mAudio;
};

TEST_F(AudioTextFunctionsSoundTest, SoundGoesThroughTheAudioManager)
{
    // A known sound reports its length, and a missing one reports 0.
    EXPECT_EQ(number("Lua.audio_getDuration('test/sfx', 'beep')"), 1.5f);
    EXPECT_EQ(number("Lua.audio_getDuration('test/sfx', 'missing')"), 0.0f);
    run("Lua.audio_playSound('test/sfx', 'beep', 0.5)");
    // A nonzero peak in the next 256 steps of output shows the played sound reached the mixer.
    EXPECT_GT(audiotest::peak(mAudio.output().step(256)), 0);
    run("Lua.audio_stopSound('test/sfx', 'beep')");
    // No result is checked: a missing sound, unknown names and an unknown category only have to
    // run.
    run("Lua.audio_playSound('test/sfx', 'missing', 1) Lua.audio_play3DSound('x', 'y', 1, 0, 0, 0, 1, 2)");
    run("Lua.audio_pauseCategory('ambiTheme') Lua.audio_unPauseCategory('nothing')");

    run("Lua.audio_setSFXVolume(0.25) Lua.audio_setVoVolume(0.5) Lua.audio_setMusicVolume(0.75)");
    EXPECT_EQ(number("Lua.audio_getSFXVolume()"), 0.25f);
    EXPECT_EQ(number("Lua.audio_getVoVolume()"), 0.5f);
    EXPECT_EQ(number("Lua.audio_getMusicVolume()"), 0.75f);
    run("Lua.audio_pauseCategory('guiSfx')");
    EXPECT_TRUE(audiomanagertest::cStartedAudio::categoryPaused("guiSfx"));
    // Pausing voice-over pauses the "vo" category, which the next check reads.
    run("Lua.audio_unPauseCategory('guiSfx') Lua.audio_pauseVoiceOverAudio()");
    EXPECT_FALSE(audiomanagertest::cStartedAudio::categoryPaused("guiSfx"));
    EXPECT_TRUE(audiomanagertest::cStartedAudio::categoryPaused("vo"));
    run("Lua.audio_unPauseVoiceOverAudio() Lua.setStreamingMusicMode(false)");
    EXPECT_FALSE(audiomanagertest::cStartedAudio::categoryPaused("vo"));
    EXPECT_EQ(eval("tostring(Lua.getStreamingMusicMode())"), "false");
    // Reads 0 here, since this test starts no async load.
    EXPECT_EQ(number("Lua.getTimeSinceLastAsyncLoad()"), 0.0f);
}

TEST_F(AudioTextFunctionsTest, LinesAreLocalisedAndJoinedIntoAWideString)
{
    // The text functions read the context record, which fillLevelContext installs. The next test
    // shows the error without it.
    fillLevelContext();
    // No database is loaded: every tag comes back as itself.
    run("out = {} lines = {} Lua.concatAndLocaliseLines('SEP', 'lines', 'out', 'none')");
    run("lines = { 'ONE' } Lua.concatAndLocaliseLines('SEP', 'lines', 'out', 'one')");
    // The separator goes only between lines, never after the last.
    run("lines = { 'ONE', 'TWO', 'THREE' } Lua.concatAndLocaliseLines('-', 'lines', 'out', 'three')");
    run("Lua.getWideLocalisedString('HELLO', 'out', 'hello')");
    EXPECT_EQ(text_test::narrow(mScript.readWideString("out", "none")), "");
    EXPECT_EQ(text_test::narrow(mScript.readWideString("out", "one")), "ONE");
    EXPECT_EQ(text_test::narrow(mScript.readWideString("out", "three")), "ONE-TWO-THREE");
    EXPECT_EQ(text_test::narrow(mScript.readWideString("out", "hello")), "HELLO");
}

TEST_F(AudioTextFunctionsTest, TextFunctionsNeedTheContextRecord)
{
    // Without fillLevelContext, the error names the record type the function looked for.
    EXPECT_NE(error("Lua.getWideLocalisedString('A', 'out', 'x')").find("zorv::Lua::sLuaGlobalFunction"),
              std::string::npos);
    EXPECT_NE(error("Lua.debug_getAutoRunCount()").find("zorv::Lua::sLuaGlobalFunction"), std::string::npos);
}

TEST_F(AudioTextFunctionsTest, TheRemoteSleepTimerTakesTheLowByteAndZeroIsWarnedAbout)
{
    run("Lua.debug_setWiimoteAutoSleepTime(300)");
    // Only the low byte of 300 is kept: 300 - 256 = 44.
    EXPECT_EQ(WPADHostGetAutoSleepTime(), 44);
    // The capture is opened before the call so the warning is the last line it holds.
    cDebugCapture capture;
    run("Lua.debug_setWiimoteAutoSleepTime(0)");
    EXPECT_STREQ(capture.last(), "Debug Feature Used !!! SETTING WIIMOTES TO NEVER TURN OFF !!!\n");
    EXPECT_EQ(WPADHostGetAutoSleepTime(), 0);
    // A nonzero time is set so the check after the count shows the count changed it.
    run("Lua.debug_setWiimoteAutoSleepTime(5)");
    fillLevelContext();
    // Without an always-on state in the record the switches answer nothing.
    run("Lua.debug_setAutoRunCount(3)");
    EXPECT_EQ(WPADHostGetAutoSleepTime(), 0) << "a count other than 0 keeps the remotes awake";
    // The count of 3 does not read back.
    EXPECT_EQ(number("Lua.debug_getAutoRunCount()"), 0.0f);
}

} // namespace

namespace
{

// The sample disc's two fonts, "main" (the default) and "title".
class AudioTextFunctionsFontTest : public cScriptApiTest
{
protected:
    // Font files and the config must be in place before initAllFonts, which reads them.
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        cFileTestEnvironment& disc = cFileTestEnvironment::get();
        std::filesystem::create_directories(disc.mDisc / "Fonts");
        // Copies overwrite, so files left by an earlier test do no harm.
        for (const char* file : {"main.bin", "main.TgWii", "title.bin", "title.TgWii"})
            std::filesystem::copy_file(std::string(ENGINE_SOURCE_DIR) + "/disc/Fonts/" + file,
                                       disc.mDisc / "Fonts" / file,
                                       std::filesystem::copy_options::overwrite_existing);
        text_test::writeDiscText(
            "Scripts/fontConfig.lua",
            "fontConfig = { filePath = '@app:Fonts/', defaultFontName = 'main', fonts = { "
            "{ file = 'main', name = 'main' }, { file = 'title', name = 'title' } } }");
        Font::testReset();
        Font::initAllFonts();
    }
    void TearDown() override
    {
        // Fonts are reset before the config is removed and before the base fixture tears down.
        Font::testReset();
        text_test::removeDiscFile("Scripts/fontConfig.lua");
        cScriptApiTest::TearDown();
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioTextFunctionsFontTest);
TEST_F(AudioTextFunctionsFontTest, TextIsMeasuredInTheFontNamedInAnyCase)
{
    const std::string title = eval("table.concat({Lua.getTextDimensions('HELLO', 'title', 0, 0, 7)}, ' ')");
    const std::string main = eval("table.concat({Lua.getTextDimensions('HELLO', 'main', 0, 0, 7)}, ' ')");
    EXPECT_NE(title, main);
    // A result that does not start with "0 0" shows a size was measured.
    EXPECT_NE(title.rfind("0 0", 0), 0u) << "a size was measured: " << title;
    EXPECT_EQ(title.substr(title.rfind(' ')), " 7") << "the fifth argument comes back";
    // Font names match regardless of case.
    EXPECT_EQ(eval("table.concat({Lua.getTextDimensions('HELLO', 'TITLE', 0, 0, 7)}, ' ')"), title);
    EXPECT_EQ(eval("table.concat({Lua.getTextHeight('HELLO', 'Title', 1000)}, ' ')"),
              eval("table.concat({Lua.getTextHeight('HELLO', 'title', 1000)}, ' ')"));
    // The second value of getTextHeight is at least 2, since two words cannot share a line only 1
    // wide.
    EXPECT_GE(number("select(2, Lua.getTextHeight('HELLO WORLD', 'title', 1))"), 2.0f)
        << "a word a line at most";
}

} // namespace
