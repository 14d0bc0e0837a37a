// The check behind the "threads" mark: each case runs one disabled test of
// this program in a program of its own and reads how it ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace
{
void startAThread()
{
    std::thread([] {}).join();
}

struct sRun
{
    int status = -1;
    std::string output;
};

sRun runThisProgram(const std::string& filter)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    // Without the inherited count: the run counts its own threads.
    const std::string command = "env -u ENGINE_TEST_THREAD_COUNT_FD '" + std::string(self) +
                                "' --gtest_also_run_disabled_tests --gtest_filter=" + filter + " 2>&1";
    sRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "could not run " << command;
        return run;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

TEST(ThreadMarkCheckTest, DISABLED_StartsAThread)
{
    startAThread();
}

TEST(ThreadMarkCheckTest, DISABLED_StartsNoThread) {}

TEST(ThreadMarkCheckDeathTest, DISABLED_StartsAThreadInTheChild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startAThread();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadMarkCheckTest, ATestThatStartsAThreadFailsUnlessItsFileIsMarked)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer builds do not count threads";
#endif
    const struct
    {
        const char* test;
        bool fails;
    } cases[] = {
        {"ThreadMarkCheckTest.DISABLED_StartsAThread", true},
        {"ThreadMarkCheckDeathTest.DISABLED_StartsAThreadInTheChild", true},
        {"ThreadMarkCheckTest.DISABLED_StartsNoThread", false},
        {"MarkedThreadTest.DISABLED_StartsAThread", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.test);
        const sRun run = runThisProgram(c.test);
        EXPECT_NE(run.output.find("[ RUN      ] " + std::string(c.test)), std::string::npos) << run.output;
        if (c.fails)
        {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(std::string(c.test) + " started 1 thread(s), but its file is not marked: add "
                                                             "ENGINE_TESTS_START_THREADS();"),
                      std::string::npos)
                << run.output;
        }
        else
        {
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
}
