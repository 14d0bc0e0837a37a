// The Asan build's look for leaks after each test (test_main.cpp): each case
// runs one disabled test of this program in a program of its own and reads
// how it ended.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_this_program.h"

namespace
{
// Memory held from before a test, which the test that leaks as much frees.
char* volatile gHeldFromBefore = new char[256];
// Memory a test holds on to after it.
char* volatile gHeldAfter = nullptr;

// Loses a block the size of the one held from before: only the pointer
// named here ever pointed at it.
[[gnu::noinline]] void leakABlock()
{
    char* volatile lost = new char[256];
    lost[0] = 1;
    lost = nullptr;
}
} // namespace

TEST(LeakCheckProbe, DISABLED_Leaks)
{
    leakABlock();
}

TEST(LeakCheckProbe, DISABLED_LeaksAsMuchAsItFrees)
{
    delete[] gHeldFromBefore;
    gHeldFromBefore = nullptr;
    leakABlock();
}

TEST(LeakCheckProbe, DISABLED_HoldsMoreAndLeaksNothing)
{
    gHeldAfter = new char[256];
}

// Only the Asan build looks for leaks: the others have no such test, rather
// than one that always skips.
#if defined(__SANITIZE_ADDRESS__)
TEST(LeakCheckTest, ALeakFailsItsTestOrTheProgramsExit)
{
    const std::string named = "leaked memory (the report above)";
    const std::string report = "ERROR: LeakSanitizer: detected memory leaks";

    // A test that ends holding more than it started with is looked at at
    // once: the leak names it, and the program stops there.
    sProgramRun run =
        runThisProgram("LeakCheckProbe.DISABLED_Leaks:LeakCheckProbe.DISABLED_HoldsMoreAndLeaksNothing");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("LeakCheckProbe.DISABLED_Leaks " + named), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(report), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[ RUN      ] LeakCheckProbe.DISABLED_HoldsMoreAndLeaksNothing"),
              std::string::npos)
        << "the program stops at the leak\n"
        << run.output;

    // One that freed as much as it leaked is not looked at after it; the
    // look at the program's exit finds the leak and fails the program.
    run = runThisProgram("LeakCheckProbe.DISABLED_LeaksAsMuchAsItFrees");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(report), std::string::npos) << run.output;

    // Memory still held is no leak.
    run = runThisProgram("LeakCheckProbe.DISABLED_HoldsMoreAndLeaksNothing");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
}
#endif
