// Runs the built serz_dump over small files and checks its exit status and
// what it says on standard error.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/reflection/serz_bytes.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

// serz_dump over the bytes, written to a file of the test's own, with the
// extra arguments (which the tests keep free of shell characters).
sRun runDump(const std::vector<unsigned char>& bytes, const std::string& arguments = "")
{
    // All runs share one scratch base. The input goes to base.serz and the base itself is handed
    // to runTool.
    const std::string base = enginetest::testScratchFile("serz_dump_test");
    const std::string input = base + ".serz";
    {
        // The inner block closes the stream, so every byte is on disk before the tool opens the
        // file.
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Only the input path is quoted. The extra arguments are passed as written.
    return tooltest::runTool(ENGINE_BUILT_FILE(SERZ_DUMP_FILE), "'" + input + "' " + arguments, base);
}

TEST(SerzDump, ListsAWholeFileAndExitsWithZero)
{
    // A header, then a parent cRoot with id 1 and one child holding the sInt32 value Count = 3,
    // closed again. The dump shows these as a "P" line and a "V" line.
    const sRun run = runDump(
        cSerzBytes().header().begin("cRoot", 1, 1).value("Count", "sInt32").i32(3).end("cRoot").mBytes);
    EXPECT_EQ(run.mStatus, 0) << run.mErrors;
    EXPECT_NE(run.mOutput.find("P cRoot id=1 children=1"), std::string::npos) << run.mOutput;
    EXPECT_NE(run.mOutput.find("V Count sInt32 = 3"), std::string::npos) << run.mOutput;
    EXPECT_EQ(run.mErrors, "");
}

TEST(SerzDump, FailuresExitNonZeroWithAMessage)
{
    struct sCase
    {
        cSerzBytes bytes;
        std::string arguments;
        int status;
        const char* message;
    };
    // Files the reader cannot parse exit 255, a graph cut short exits 1, and bad options exit 2.
    // The second case writes u16 where sInt32 is declared. The fourth opens cRoot and cChild and
    // closes neither.
    const sCase cases[] = {
        {cSerzBytes().text("PK"), "", 255,
         ".serz: not a readable binary object stream: Not a serialized binary file"},
        {cSerzBytes().header().begin("cRoot", 0, 1).value("Count", "sInt32").u16(3), "", 255,
         "Unexpected end of file inside a chunk"},
        {cSerzBytes().header().value("Count", "cNoSuchType"), "", 255, "Unknown value type cNoSuchType"},
        // Whole chunks, but the graph is cut short.
        {cSerzBytes().header().begin("cRoot", 0, 1).begin("cChild", 0, 0), "", 1,
         "ends inside 2 open parents"},
        {cSerzBytes().header(), "--blob-bytes x", 2, "--blob-bytes takes a number of bytes, not \"x\""},
        {cSerzBytes().header(), "--blob-bytes -1", 2, "--blob-bytes takes a number of bytes"},
    };
    for (const sCase& c : cases)
    {
        const sRun run = runDump(c.bytes.mBytes, c.arguments);
        EXPECT_EQ(run.mStatus, c.status) << c.message << "\n" << run.mErrors;
        EXPECT_NE(run.mErrors.find(c.message), std::string::npos) << run.mErrors;
        // One line, the tool's prefix, the input file named; no engine
        // source location.
        EXPECT_EQ(run.mErrors.rfind("serz_dump: ", 0), 0u) << run.mErrors;
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(run.mErrors.find('\n'), run.mErrors.size() - 1) << run.mErrors;
        // Option errors are not required to name the input file.
        if (c.status != 2) {
            EXPECT_NE(run.mErrors.find(enginetest::testScratchFile("serz_dump_test.serz")), std::string::npos)
                << run.mErrors;
        }
        // The message carries no "FILE: " marker.
        EXPECT_EQ(run.mErrors.find("FILE: "), std::string::npos) << run.mErrors;
    }
}

TEST(SerzDump, AMissingFileExitsWithOne)
{
    // std::system is used so the raw exit status can be decoded. The error text is discarded on
    // this run.
    const std::string command =
        std::string("'") + ENGINE_BUILT_FILE(SERZ_DUMP_FILE) + "' '" + ::testing::TempDir() + "no_such_file.serz' 2>/dev/null";
    const int status = std::system(command.c_str());
    // WEXITSTATUS is meaningful only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // A second run, through runTool, captures the error text so it can be compared whole,
    // including the system's reason for the failed open.
    const sRun run = tooltest::runTool(ENGINE_BUILT_FILE(SERZ_DUMP_FILE),
                                       "'" + ::testing::TempDir() + "no_such_file.serz'",
                                       enginetest::testScratchFile("serz_dump_missing"));
    EXPECT_EQ(run.mErrors, "serz_dump: cannot open " + ::testing::TempDir() +
                               "no_such_file.serz: No such file or directory\n");
}

} // namespace
