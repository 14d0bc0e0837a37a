// Frames per second of the headless frame loop on the sample disc: every turn
// updates the gamestates, draws the disc's frame through the null display
// and waits one retrace of the deterministic video clock. Beside it, in the
// same run, an empty loop of the same number of turns and the costs the loop
// is meant to be small next to: a malloc and free of 256 bytes, a 4 KiB
// memcpy and a plain read of 4 KiB.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "game/app.h"
#include "game/frame_loop.h"
#include "game/start_up.h"
#include "platform/vi/vi.h"
#include "render/draw_start_up.h"

namespace
{

void startTheGameOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    VIHostSetClock(eVIHostClock::deterministic);
    char program[] = "game";
    char* argv[] = {program, nullptr};
    startUp(1, argv);
    appInit();
    hcDrawBeginFirstFrame();
}

void BM_HeadlessFrame(benchmark::State& state)
{
    startTheGameOnce();
    for (auto _ : state)
        gameLoopTurn();
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessFrame);

// The loop alone, as many turns as frames: what a frame costs beyond it.
void BM_EmptyLoop(benchmark::State& state)
{
    int turns = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(++turns);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyLoop);

void BM_MallocFree256(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = std::malloc(256);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFree256);

void BM_Memcpy4K(benchmark::State& state)
{
    std::vector<char> from(4096, 1);
    std::vector<char> to(4096);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Memcpy4K);

void BM_PlainRead4K(benchmark::State& state)
{
    std::vector<int> data(1024, 3);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::accumulate(data.begin(), data.end(), 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRead4K);

} // namespace
