// Start-up to exit of the built game program: one headless run of one frame
// on the sample disc (start-up, one frame, power, exit), started with
// fork and exec and waited for. Beside it, in the same run, fork and exec of
// /bin/true: what starting any program costs on this host.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// Runs the program to its end with standard output and error discarded;
// false when it cannot be started or does not exit with 0.
bool runToEnd(const char* path, char* const argv[])
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(path, argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runEach(benchmark::State& state, const char* path, char* const argv[])
{
    for (auto _ : state)
    {
        if (!runToEnd(path, argv))
        {
            state.SkipWithError("the program did not run to a clean exit");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GameStartOneFrameExit(benchmark::State& state)
{
    char program[] = ENGINE_GAME_PROGRAM;
    char headless[] = "--headless";
    char frames[] = "--frames";
    char one[] = "1";
    char disc[] = "--disc";
    char root[] = ENGINE_SAMPLE_DISC;
    char* const argv[] = {program, headless, frames, one, disc, root, nullptr};
    runEach(state, program, argv);
}
BENCHMARK(BM_GameStartOneFrameExit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrueStartExit(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* const argv[] = {program, nullptr};
    runEach(state, program, argv);
}
BENCHMARK(BM_TrueStartExit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
