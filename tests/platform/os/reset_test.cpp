// The reset and power buttons, and the ways a program leaves.

#include "platform/os/reset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "platform/os/os.h"
#include "platform/os/report.h"
#include "tests/support/threaded_tests.h"

namespace
{

std::atomic<int> sResets{0};
std::atomic<int> sPowers{0};
void countReset()
{
    ++sResets;
}
void countPower()
{
    ++sPowers;
}

class ResetPowerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sResets = 0;
        sPowers = 0;
        mOldReset = OSSetResetCallback(countReset);
        mOldPower = OSSetPowerCallback(countPower);
    }
    void TearDown() override
    {
        OSSetResetCallback(mOldReset);
        OSSetPowerCallback(mOldPower);
    }

    OSResetCallback mOldReset = nullptr;
    OSPowerCallback mOldPower = nullptr;
};

TEST_F(ResetPowerTest, EachButtonCallsItsOwnCallback)
{
    OSHostPressResetButton();
    EXPECT_EQ(sResets, 1);
    EXPECT_EQ(sPowers, 0);
    OSHostPressPowerButton();
    OSHostPressPowerButton();
    EXPECT_EQ(sResets, 1);
    EXPECT_EQ(sPowers, 2);
}

TEST_F(ResetPowerTest, APressWithoutACallbackGoesToTheNextOneInstalled)
{
    EXPECT_EQ(OSSetPowerCallback(nullptr), &countPower);
    OSHostPressPowerButton();
    OSHostPressPowerButton(); // presses do not add up
    EXPECT_EQ(sPowers, 0);
    OSSetPowerCallback(countPower);
    EXPECT_EQ(sPowers, 1);
    OSSetPowerCallback(countPower); // handed over once
    EXPECT_EQ(sPowers, 1);

    OSSetResetCallback(nullptr);
    OSHostPressResetButton();
    EXPECT_EQ(sResets, 0);
    OSSetResetCallback(countReset);
    EXPECT_EQ(sResets, 1);
}

void powerOffNow()
{
    _exit(42); // async-signal-safe: this runs in the signal handler
}

TEST(PowerSignalDeathTest, SigtermAndSigintPressPower)
{
    for (int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                OSSetPowerCallback(powerOffNow);
                OSHostInstallPowerSignals();
                std::raise(signalNumber);
            },
            ::testing::ExitedWithCode(42), "");
    }
}

void pressOnly() {}

// The signals' clock, moved by the test instead of waited for.
std::atomic<int64_t> sSignalClock{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read from a signal handler");
int64_t signalClock()
{
    return sSignalClock.load();
}

TEST(PowerSignalDeathTest, ASignalASecondAfterTheFirstEndsTheProcessButARepeatAtOnceDoesNot)
{
    EXPECT_EXIT(
        {
            OSHostSetPowerSignalClock(signalClock);
            sSignalClock = 5000000000; // any time but 0, which means "no signal yet"
            OSSetPowerCallback(pressOnly);
            OSHostInstallPowerSignals();
            std::raise(SIGTERM);
            std::raise(SIGINT); // the same press, delivered twice
            sSignalClock += 999999999;
            std::raise(SIGTERM); // still within the second
            std::fprintf(stderr, "still running\n");
            sSignalClock += 1;
            std::raise(SIGTERM);
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::KilledBySignal(SIGTERM), "^still running\n$");
}

// Each way out prints its line (on standard output, OSFatal its text on
// standard error, one line) and exits with a status of its own.
TEST(LeavingDeathTest, EachWayOutSaysWhatHappenedAndHasItsOwnStatus)
{
    const struct
    {
        void (*leave)();
        int status;
        const char* text;
    } cases[] = {
        {[] { OSShutdownSystem(); }, OS_HOST_EXIT_SHUTDOWN, "^power off\n$"},
        {[] { OSRestart(2); }, OS_HOST_EXIT_RESTART, "^restart \\(reset code 2\\)\n$"},
        {[] { OSReturnToMenu(); }, OS_HOST_EXIT_RETURN_TO_MENU, "^return to the system menu\n$"},
        {[] { OSFatal(nullptr, nullptr, "The disc could not be read."); }, OS_HOST_EXIT_FATAL,
         "^fatal: The disc could not be read.\n$"},
        {[] { OSReturnToDataManager(); }, OS_HOST_EXIT_DATA_MANAGER, "^return to data management\n$"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                dup2(2, 1); // the death test reads standard error only
                c.leave();
            },
            ::testing::ExitedWithCode(c.status), c.text);
    }
    EXPECT_EQ(OS_HOST_EXIT_SHUTDOWN, 0);
    // The fatal text is a line of the report channel, with the program's prefix.
    EXPECT_EXIT(
        {
            OSHostSetReportPrefix("game");
            OSFatal(nullptr, nullptr, "The screen's text\nbreaks its lines.");
        },
        ::testing::ExitedWithCode(OS_HOST_EXIT_FATAL),
        "^game: fatal: The screen's text breaks its lines.\n$");
    // The text is Latin-1, as the console's font draws it; the line is UTF-8.
    EXPECT_EXIT(OSFatal(nullptr, nullptr, "Ocurri\xf3 un error."),
                ::testing::ExitedWithCode(OS_HOST_EXIT_FATAL), "^fatal: Ocurri\xc3\xb3 un error.\n$");
    // A test's hook runs instead of leaving.
    static int sHooked = 0;
    OSHostSetReturnToDataManagerHook([] { ++sHooked; });
    OSReturnToDataManager();
    OSHostSetReturnToDataManagerHook(nullptr);
    EXPECT_EQ(sHooked, 1);
    for (std::size_t a = 0; a < std::size(cases); ++a)
        for (std::size_t b = a + 1; b < std::size(cases); ++b)
            EXPECT_NE(cases[a].status, cases[b].status);
}

// The program's fatal-error screen: says on which thread it shows, and what.
void showOnScreen(const char* text)
{
    std::fprintf(stderr, "screen on the %s thread: %s\n", OSHostIsMainThread() ? "main" : "other", text);
}

// The screen shows after the line, on the main thread whichever thread
// raised the error, and the process ends with the fatal status once it is
// done.
ENGINE_TEST_STARTS_THREADS(FatalScreenDeathTest, TheScreenShowsOnTheMainThreadAfterTheLine);
TEST(FatalScreenDeathTest, TheScreenShowsOnTheMainThreadAfterTheLine)
{
    const char* expected = "^fatal: The disc could not be read.\n"
                           "screen on the main thread: The disc could not be read.\n$";
    EXPECT_EXIT(
        {
            OSHostSetFatalHook(showOnScreen);
            OSFatal(nullptr, nullptr, "The disc could not be read.");
        },
        ::testing::ExitedWithCode(OS_HOST_EXIT_FATAL), expected);
    EXPECT_EXIT(
        {
            OSGetCurrentThread();
            OSHostSetFatalHook(showOnScreen);
            std::thread worker([] { OSFatal(nullptr, nullptr, "The disc could not be read."); });
            worker.detach();
            // The main thread's frames, each one piece.
            for (;;)
            {
                OSHostTakingLock();
                OSHostLockReleased();
            }
        },
        ::testing::ExitedWithCode(OS_HOST_EXIT_FATAL), expected);
}

// A fatal error raised while the screen shows adds no line and ends the
// process at once.
TEST(FatalScreenDeathTest, AnotherFatalErrorOnTheScreensThreadEndsAtOnce)
{
    EXPECT_EXIT(
        {
            OSHostSetFatalHook(
                [](const char* text)
                {
                    showOnScreen(text);
                    OSFatal(nullptr, nullptr, "A second error.");
                    std::fprintf(stderr, "not reached\n");
                });
            OSFatal(nullptr, nullptr, "The first error.");
        },
        ::testing::ExitedWithCode(OS_HOST_EXIT_FATAL),
        "^fatal: The first error.\nscreen on the main thread: The first error.\n$");
}

} // namespace
