// main's start-up and the fatal stop's tidy-up.

#include "game/start_up.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "platform/os/os.h"

namespace
{
TEST(StartUpTest, DiscRootOption)
{
    const struct
    {
        int argc;
        const char* argv[6];
        bool ok;
        const char* directory;
    } cases[] = {
        {1, {"game"}, true, nullptr},
        {3, {"game", "--disc", "/discs/one"}, true, "/discs/one"},
        {6, {"game", "-v", "--disc", "a", "--disc", "b"}, true, "b"},
        {3, {"game", "--disc=a", "x"}, true, nullptr},
        {2, {"game", "--disc"}, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argc);
        const char* directory = "untouched";
        EXPECT_EQ(findDiscRootOption(c.argc, const_cast<char**>(c.argv), directory), c.ok);
        if (c.directory == nullptr)
        {
            EXPECT_EQ(directory, nullptr);
        }
        else
        {
            EXPECT_STREQ(directory, c.directory);
        }
    }
}

std::uint32_t nowInMilliseconds()
{
    return static_cast<std::uint32_t>(OSGetTime() / (OS_TIMER_CLOCK / 1000));
}

TEST(StartUpTest, RecordsTheCommandLineAndSetsTheDisplayParameters)
{
    char program[] = "game";
    char option[] = "--disc";
    char directory[] = "disc";
    char* argv[] = {program, option, directory, nullptr};

    const std::uint32_t before = nowInMilliseconds();
    startUp(3, argv);
    const std::uint32_t after = nowInMilliseconds();

    EXPECT_EQ(gNumCmdArguments, 2);
    EXPECT_EQ(gCmdArgPtrs, argv + 1);
    EXPECT_GE(gLastTimerSample, before);
    EXPECT_LE(gLastTimerSample, after);
    EXPECT_EQ(cDebugStream::mTidyupCallback.load(), &allTidyup);

    EXPECT_EQ(cHcConfiguration::mSingleInstance.mParameterCount, 5u);
    EXPECT_EQ(cHcConfiguration::mSingleInstance.mContainerCount, 1u);
    const struct
    {
        const char16_t* name;
        int value;
    } numbers[] = {{u"mGfxWidth", 640}, {u"mGfxHeight", 448}};
    for (const auto& n : numbers)
    {
        int value = 0;
        EXPECT_TRUE(cHcConfiguration::getParameter(cFxName<char16_t>(n.name), value));
        EXPECT_EQ(value, n.value);
    }
    for (const char16_t* name : {u"d3d_multithreaded", u"mIgnorePixelAspectRatio", u"mMeasureWidescreenSize"})
    {
        bool value = false;
        EXPECT_TRUE(cHcConfiguration::getParameter(cFxName<char16_t>(name), value));
        EXPECT_TRUE(value);
    }

    cDebugStream::mTidyupCallback = nullptr;
    cHcConfiguration::mSingleInstance.shutdown();
}

// Runs the tidy-up that start-up installed, then shows what it left behind.
cDebugStream::tTidyupCallback sInstalledTidyup = nullptr;

void runInstalledTidyupAndReport()
{
    sInstalledTidyup();
    std::fprintf(stderr, "%s\nglobalNew=%s parameters=%u\n", cDebugStream::mStopBuf,
                 gHcGlobalNewMemory == nullptr ? "null" : "set",
                 cHcConfiguration::mSingleInstance.mParameterCount);
    std::fflush(stderr);
}

void startUpAndStop()
{
    char program[] = "game";
    char* argv[] = {program, nullptr};
    startUp(1, argv);
    sInstalledTidyup = cDebugStream::mTidyupCallback.load();
    cDebugStream::mTidyupCallback = runInstalledTidyupAndReport;
    cDebugStream::stopMsg("halt %d", 7);
}

TEST(StartUpDeathTest, FatalStopShutsTheEngineBaseDown)
{
    EXPECT_EXIT(startUpAndStop(), ::testing::ExitedWithCode(255),
                "ERROR: halt 7\n(.|\n)*globalNew=null parameters=0");
}
} // namespace
