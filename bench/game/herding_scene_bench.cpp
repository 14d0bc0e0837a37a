// CPU time per frame of the full herding scene: the game on a copy of the
// sample disc whose first gamestate is the herding game, with the most
// chickens the chickenRun entity allows (256), four dogs at four remotes'
// pointers circling the field and an emitter keeping 2,000 sprites alive
// (tests/game/scene/herding_scene.h builds it). Each iteration is one turn
// of the frame loop: update, draw, retrace. BM_HerdingSceneFrame draws
// through the software graphics processor into the 640 x 448 frame buffer;
// BM_HerdingSceneFrameNoRaster drops its draws (every state command and
// every vertex still goes through the FIFO), which measures what the CPU
// spends sending the frame. CPU time is the process's (the worker, the
// drive and the mixer threads included). Beside them in the same run: an
// empty loop of as many turns and a malloc and free of 256 bytes.
//
// Targets, one core: 2 ms a frame without the raster, 8 ms with it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/frame_loop.h"
#include "platform/gx/gx_host.h"
#include "tests/game/scene/herding_scene.h"

namespace
{

bool sceneUp()
{
    static int state = 0; // 0 not tried, 1 up, 2 failed
    if (state == 0)
    {
        std::string error;
        static std::string folder;
        folder = HerdingScene::makeSceneDisc(ENGINE_SAMPLE_DISC, error);
        state = !folder.empty() && HerdingScene::startScene(folder, error) ? 1 : 2;
        if (state == 2)
            std::fprintf(stderr, "herding scene: %s\n", error.c_str());
        // The copy goes at exit; the game's files stay open until then.
        std::atexit([] { HerdingScene::removeSceneDisc(folder); });
    }
    return state == 1;
}

void reportScene(benchmark::State& state)
{
    const HerdingScene::sSceneFigures figures = HerdingScene::sceneFigures();
    state.counters["chickens"] = figures.mChickensInPlay;
    state.counters["dogs"] = figures.mActiveDogs;
    state.counters["particles"] = figures.mLiveParticles;
    state.SetItemsProcessed(state.iterations());
}

void runScene(benchmark::State& state, bool raster)
{
    if (!sceneUp())
    {
        state.SkipWithError("the herding scene did not start");
        return;
    }
    GXHostSetDrawsDropped(!raster);
    for (auto _ : state)
        HerdingScene::runFrame();
    GXHostSetDrawsDropped(false);
    reportScene(state);
}

void BM_HerdingSceneFrameNoRaster(benchmark::State& state)
{
    runScene(state, false);
}
BENCHMARK(BM_HerdingSceneFrameNoRaster)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_HerdingSceneFrame(benchmark::State& state)
{
    runScene(state, true);
}
BENCHMARK(BM_HerdingSceneFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The frame loop with nothing to update or draw, in the same game: the
// display pass, the clear, the copy out and the retrace alone.
void BM_EmptyFrameLoopTurn(benchmark::State& state)
{
    if (!sceneUp())
    {
        state.SkipWithError("the herding scene did not start");
        return;
    }
    const tGameLoopFunction update = gGameLoopUpdateFunction;
    const tGameLoopFunction draw = gGameLoopDrawFunction;
    gGameLoopUpdateFunction = nullptr;
    gGameLoopDrawFunction = nullptr;
    for (auto _ : state)
        gameLoopTurn();
    gGameLoopUpdateFunction = update;
    gGameLoopDrawFunction = draw;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrameLoopTurn)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The loop alone, as many turns as frames.
void BM_EmptyLoop(benchmark::State& state)
{
    int turns = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(++turns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyLoop)->MeasureProcessCPUTime();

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
BENCHMARK(BM_MallocFree256)->MeasureProcessCPUTime();

} // namespace
