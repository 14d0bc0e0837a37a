/*
 * Starts this executable again, found through /proc/self/exe, with a test filter, and collects its
 * standard output and error along with its exit status for a test to check.
 */
#include "tests/support/run_this_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

sProgramRun runThisProgram(const std::string& filter)
{
    char self[PATH_MAX] = {};
    // The zeroed buffer and the size less one leave a terminating null, which readlink itself does
    // not write.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    // Without the inherited count: the run counts its own threads.
    const std::string command = "env -u ENGINE_TEST_THREAD_COUNT_FD '" + std::string(self) +
                                "' --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' 2>&1";
    sProgramRun run;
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
