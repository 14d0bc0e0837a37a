// serz_dump run as a user runs it: on a malformed file it stops with the
// stream's message on standard error and a non-zero status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace
{

struct sRun
{
    int mStatus = -1; // exit status, or -1 when the tool did not exit normally
    std::string mOut;
    std::string mErr;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SerzDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char directory[] = "/tmp/serz_dump_test.XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        mDirectory = directory;
    }
    void TearDown() override
    {
        for (const char* name : {"/input", "/out", "/err"})
            std::remove((mDirectory + name).c_str());
        rmdir(mDirectory.c_str());
    }

    std::string writeInput(const std::string& bytes)
    {
        const std::string path = mDirectory + "/input";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    sRun run(const std::string& input)
    {
        const std::string out = mDirectory + "/out";
        const std::string err = mDirectory + "/err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(SERZ_DUMP_PATH), const_cast<char*>(input.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, SERZ_DUMP_PATH, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        sRun result;
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot run " << SERZ_DUMP_PATH;
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.mOut = readAll(out);
        result.mErr = readAll(err);
        return result;
    }

    std::string mDirectory;
};

TEST_F(SerzDumpTest, MalformedFilesStopWithTheirMessageOnStandardError)
{
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not a SERZ file", "PNG\x0d\x0a junk", "ERROR: Not a serialized binary file\n"},
        {"unknown version", std::string("SERZ\x01\x02\x03\x04", 8),
         "ERROR: Unknown version of serialized binary file\n"},
        {"empty file", "", "ERROR: Not a serialized binary file\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sRun result = run(writeInput(c.bytes));
        EXPECT_NE(result.mStatus, 0);
        EXPECT_NE(result.mStatus, -1) << "the tool crashed";
        EXPECT_NE(result.mErr.find(c.message), std::string::npos) << result.mErr;
        EXPECT_NE(result.mErr.find("FILE: "), std::string::npos) << result.mErr;
        EXPECT_NE(result.mErr.find("LINE:"), std::string::npos) << result.mErr;
    }
}

TEST_F(SerzDumpTest, MissingFileIsNamedInTheMessage)
{
    const sRun result = run(mDirectory + "/absent.serz");
    EXPECT_EQ(result.mStatus, 1);
    EXPECT_NE(result.mErr.find("cannot open " + mDirectory + "/absent.serz"), std::string::npos)
        << result.mErr;
}

} // namespace
