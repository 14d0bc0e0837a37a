// main's start-up and the fatal stop's tidy-up.

#include "game/start_up.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "game/app.h"
#include "game/script/script.h"
#include "platform/os/os.h"
#include "reflection/types/delta_class.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "scene/draw_start_up.h"
#include "tests/support/threaded_tests.h"

namespace
{
std::uint32_t nowInMilliseconds()
{
    return static_cast<std::uint32_t>(OSGetTime() / (OS_TIMER_CLOCK / 1000));
}

ENGINE_TEST_SUITE_STARTS_THREADS(StartUpTest);
TEST(StartUpTest, RecordsTheCommandLineAndSetsTheDisplayParameters)
{
    char program[] = "game";
    char option[] = "--disc";
    char directory[] = "disc";
    char* argv[] = {program, option, directory, nullptr};
    cHcDrawInterface::mSingleInstance.mWii.setDynamicBufferSize(
        cHcDrawInterfaceWii::kDefaultDynamicBufferSize);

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

    EXPECT_EQ(cHcDrawInterface::mSingleInstance.mWii.getDynamicBufferSize(), 786432);
    EXPECT_TRUE(cHcDisplayManager::mSingleInstance.mActive);
    EXPECT_NE(gHcMainViewPort, nullptr);

    cDebugStream::mTidyupCallback = nullptr;
    appTidyup();
    // The tidy-up stops every script for good, as at the program's end; the
    // tests after this one in its process run scripts.
    Script::resumeRunningScripts();
    hcDrawShutdown();
    cHcConfiguration::mSingleInstance.shutdown();
}

// The loaders find the renderer's type records by name, so nothing in the
// program names the generated unit: linking the metadata library must bring
// it, and with it the registration of every asset class.
TEST(StartUpTest, TheProgramRegistersTheGeneratedRecordsOfEveryAssetClass)
{
    for (const char* name : {"cHcTextureGroup", "cHcShaderGroup", "cHcGeometry", "cHcSceneGraphNode"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(cDeltaClass(cFxName<char>(name)).getExists());
    }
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

ENGINE_TEST_SUITE_STARTS_THREADS(StartUpDeathTest);
TEST(StartUpDeathTest, FatalStopShutsTheEngineBaseDown)
{
    EXPECT_EXIT(startUpAndStop(), ::testing::ExitedWithCode(255),
                "ERROR: halt 7\n(.|\n)*globalNew=null parameters=0");
}
} // namespace
