// Every tool run as a user first runs it, asking how: --help and -h print the
// usage on standard output and exit with 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

TEST(ToolHelpTest, EveryToolAnswersHelpAndHWithTheUsageABadCommandLineShows)
{
    const struct
    {
        const char* name;
        std::string file;
    } tools[] = {
        {"serz_dump", ENGINE_BUILT_FILE(SERZ_DUMP_FILE)},
        {"asset_tool", ENGINE_BUILT_FILE(ASSET_TOOL_FILE)},
        {"audio_tool", ENGINE_BUILT_FILE(AUDIO_TOOL_FILE)},
        {"font_tool", ENGINE_BUILT_FILE(FONT_TOOL_FILE)},
        {"string_tool", ENGINE_BUILT_FILE(STRING_TOOL_FILE)},
    };
    const std::string base = ::testing::TempDir() + "tool_help_test_" + std::to_string(getpid());
    for (const auto& tool : tools)
    {
        // Without arguments each tool refuses, with its usage after the reason.
        const sRun refused = tooltest::runTool(tool.file, "", base);
        EXPECT_EQ(refused.mStatus, 2) << tool.name;
        for (const char* option : {"--help", "-h"})
        {
            SCOPED_TRACE(std::string(tool.name) + " " + option);
            const sRun help = tooltest::runTool(tool.file, option, base);
            EXPECT_EQ(help.mStatus, 0);
            EXPECT_EQ(help.mErrors, "");
            EXPECT_EQ(help.mOutput.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << help.mOutput;
            ASSERT_GE(refused.mErrors.size(), help.mOutput.size()) << refused.mErrors;
            EXPECT_EQ(refused.mErrors.substr(refused.mErrors.size() - help.mOutput.size()), help.mOutput)
                << refused.mErrors;
        }
    }
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
}

} // namespace
