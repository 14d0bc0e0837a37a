// The tests' scratch folders (scratch_folder.h, test_main.cpp): a folder goes
// with all it holds; the running test's goes when the test ends, passed or
// failed; what a death test's child leaves goes at its parent's exit.
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_this_program.h"

namespace
{
namespace fs = std::filesystem;

// A nested folder with a file in it, so that only a recursive removal leaves nothing behind.
void writeScratchFiles(const std::string& folder)
{
    fs::create_directories(folder + "/inner");
    std::ofstream(folder + "/inner/file") << "scratch";
}

// The folder of the probe that fails, for the probe after it.
std::string gFailedProbesFolder;

// What the folder holds, for a failure's message.
std::string listing(const std::string& folder)
{
    std::string entries;
    std::error_code ignored;
    // Errors are ignored, so a folder that is gone lists as nothing.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored))
        entries += entry.path().string() + "\n";
    return entries;
}
} // namespace

TEST(ScratchFolderTest, AFolderIsMadeInTheTemporaryFolderAndGoesWithAllItHolds)
{
    std::string path;
    {
        const enginetest::cScratchFolder folder("scratch_folder_test");
        path = folder.path();
        EXPECT_TRUE(fs::equivalent(fs::path(path).parent_path(), fs::temp_directory_path())) << path;
        // rfind from position 0 returning 0 means the name begins with the tag and an underscore.
        EXPECT_EQ(fs::path(path).filename().string().rfind("scratch_folder_test_", 0), 0u) << path;
        writeScratchFiles(folder.file("made"));
        ASSERT_TRUE(fs::exists(folder.file("made/inner/file")));
    }
    EXPECT_FALSE(fs::exists(path)) << listing(path);
}

TEST(ScratchFolderProbe, DISABLED_WritesAndFails)
{
    // Kept in a global so that the next probe, in the same process, can check the folder after
    // this test has ended.
    gFailedProbesFolder = enginetest::testScratchFolder().path();
    writeScratchFiles(enginetest::testScratchFile("made"));
    ADD_FAILURE() << "fails on purpose";
}

TEST(ScratchFolderProbe, DISABLED_FindsTheFolderOfTheOneBeforeGone)
{
    // Meaningful only when run after DISABLED_WritesAndFails in one program; run alone, the global
    // is empty and this fails.
    ASSERT_FALSE(gFailedProbesFolder.empty());
    EXPECT_FALSE(fs::exists(gFailedProbesFolder)) << listing(gFailedProbesFolder);
}

TEST(ScratchFolderProbe, DISABLED_DeathTestChildWritesAndStops)
{
    // std::_Exit skips the folder's destructor, so the child's folders stay until its parent's
    // temporary folder goes.
    EXPECT_EXIT(
        {
            // Stopped before its destructor.
            const enginetest::cScratchFolder folder("child");
            writeScratchFiles(folder.path());
            writeScratchFiles(enginetest::testScratchFile("made"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScratchFolderTest, ARunLeavesNothingInTheTemporaryFolder)
{
    const enginetest::cScratchFolder temporary("scratch_folder_test");
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    // Set before the run because the child inherits the environment, so every folder it makes
    // lands in this one. The old value is put back before any check.
    setenv("TMPDIR", temporary.path().c_str(), 1);
    const sProgramRun run = runThisProgram("ScratchFolderProbe.*");
    if (saved != nullptr)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_NE(run.output.find("fails on purpose"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[       OK ] ScratchFolderProbe.DISABLED_FindsTheFolderOfTheOneBeforeGone"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[       OK ] ScratchFolderProbe.DISABLED_DeathTestChildWritesAndStops"),
              std::string::npos)
        << run.output;
    // Empty once the run ends: the failed test's folder, the death-test child's folders and all
    // the others are gone.
    EXPECT_TRUE(fs::is_empty(temporary.path())) << listing(temporary.path());
}
