// The marks of the tests that start threads: each case runs one disabled
// test of this program in a program of its own and reads how it ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/run_this_program.h"
#include "tests/support/threaded_tests.h"

namespace
{
// Starts and joins one thread, so the count kept by test_main.cpp's pthread_create rises by
// exactly one: the "started 1 thread(s)" that each failing case below expects.
void startAThread()
{
    std::thread([] {}).join();
}

// GoogleTest reports this suite's tests as "Twice/UnmarkedParamTest.DISABLED_StartsAThread/0" and
// "/1"; the failure message must still name the mark with the suite and name as written in the
// TEST_P line.
class UnmarkedParamTest : public ::testing::TestWithParam<int>
{
};
class MarkedParamTest : public ::testing::TestWithParam<int>
{
};
} // namespace

// Disabled, so this program's own run skips it; each case below runs it alone by its full name and
// checks for its "[ RUN      ]" line.
TEST(ThreadMarkCheckTest, DISABLED_StartsAThread)
{
    startAThread();
}

TEST(ThreadMarkCheckTest, DISABLED_StartsNoThread) {}

TEST(ThreadMarkCheckDeathTest, DISABLED_StartsAThreadInTheChild)
{
    // The thread-safe style runs the child as a fresh copy of the program, which inherits the
    // shared count's descriptor through the environment, so the child's thread counts against this
    // test in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startAThread();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(UnmarkedParamTest, DISABLED_StartsAThread)
{
    startAThread();
}
INSTANTIATE_TEST_SUITE_P(Twice, UnmarkedParamTest, ::testing::Values(1, 2));

ENGINE_TEST_STARTS_THREADS(MarkedThreadTest, DISABLED_StartsAThread);
TEST(MarkedThreadTest, DISABLED_StartsAThread)
{
    startAThread();
}

// Not covered by the mark at 436: that mark's name must be followed by the end or a '/', and here
// it is followed by "Unmarked".
TEST(MarkedThreadTest, DISABLED_StartsAThreadUnmarked)
{
    startAThread();
}

// A null name, so every test of the suite matches.
ENGINE_TEST_SUITE_STARTS_THREADS(MarkedSuiteTest);
TEST(MarkedSuiteTest, DISABLED_StartsAThread)
{
    startAThread();
}

// Matches the instantiated test: "MarkedParamTest" is one of the '/'-separated parts of
// "Twice/MarkedParamTest", and "/1" follows the marked name.
ENGINE_TEST_STARTS_THREADS(MarkedParamTest, DISABLED_StartsAThread);
TEST_P(MarkedParamTest, DISABLED_StartsAThread)
{
    startAThread();
}
INSTANTIATE_TEST_SUITE_P(Twice, MarkedParamTest, ::testing::Values(1, 2));

// The sanitizer builds do not count threads: they have no such test, rather
// than one that always skips.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ThreadMarkCheckTest, ATestThatStartsAThreadFailsUnlessItIsMarked)
{
    const struct
    {
        const char* test;
        const char* missingMark; // null: the test passes
    } cases[] = {
        {"ThreadMarkCheckTest.DISABLED_StartsAThread",
         "ENGINE_TEST_STARTS_THREADS(ThreadMarkCheckTest, DISABLED_StartsAThread);"},
        {"ThreadMarkCheckDeathTest.DISABLED_StartsAThreadInTheChild",
         "ENGINE_TEST_STARTS_THREADS(ThreadMarkCheckDeathTest, DISABLED_StartsAThreadInTheChild);"},
        {"Twice/UnmarkedParamTest.DISABLED_StartsAThread/0",
         "ENGINE_TEST_STARTS_THREADS(UnmarkedParamTest, DISABLED_StartsAThread);"},
        {"MarkedThreadTest.DISABLED_StartsAThreadUnmarked",
         "ENGINE_TEST_STARTS_THREADS(MarkedThreadTest, DISABLED_StartsAThreadUnmarked);"},
        {"ThreadMarkCheckTest.DISABLED_StartsNoThread", nullptr},
        {"MarkedThreadTest.DISABLED_StartsAThread", nullptr},
        {"MarkedSuiteTest.DISABLED_StartsAThread", nullptr},
        {"Twice/MarkedParamTest.DISABLED_StartsAThread/1", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.test);
        const sProgramRun run = runThisProgram(c.test);
        // Proves the named test really ran, so a pass cannot come from a filter that matched
        // nothing.
        EXPECT_NE(run.output.find("[ RUN      ] " + std::string(c.test)), std::string::npos) << run.output;
        if (c.missingMark != nullptr)
        {
            // ADD_FAILURE_AT fails the run, so the child exits with GoogleTest's failure status 1.
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(std::string(c.test) + " started 1 thread(s) but is not marked: write " +
                                      c.missingMark),
                      std::string::npos)
                << run.output;
        }
        else
        {
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
}
#endif
