// No allocation in the frames of the full herding scene once its level has
// loaded: neither from the engine's heaps (every heap of the game's table
// but the Lua states' two) nor from the C library on any thread (the
// counter of malloc_count.c, linked into this program). The scene runs 360
// frames (six seconds of game time: chickens penned and dropping back in,
// the coops' bursts, 2,000 particles born and dying) after it came up. Exit
// status 0 when both counts stay.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/memory_configuration.h"
#include "tests/game/scene/herding_scene.h"

extern "C" unsigned long mallocCountNow(void);

namespace
{

constexpr int kFrames = 360;

struct sCounts
{
    uint64_t mHeaps[Mem::sMem::kHeapSlots];
    uint64_t mRoots[2];
};

sCounts heapCounts()
{
    sCounts counts{};
    for (int slot = 0; slot < Mem::sMem::kHeapSlots; ++slot)
        counts.mHeaps[slot] = Mem::gMem->mHeaps[slot].getAllocRequests();
    counts.mRoots[0] = Mem::gMem->mMem1.getAllocRequests();
    counts.mRoots[1] = Mem::gMem->mMem2.getAllocRequests();
    return counts;
}

// Names every heap but the Lua states' whose count moved.
void reportHeaps(const sCounts& before, const sCounts& after)
{
    for (int slot = 0; slot < Mem::sMem::kHeapSlots; ++slot)
    {
        const Mem::cQelBinnedHeap& heap = Mem::gMem->mHeaps[slot];
        if (after.mHeaps[slot] != before.mHeaps[slot] && !Mem::isLuaHeap(heap))
            std::printf("  heap %s: %" PRIu64 " requests\n", heap.getName(),
                        after.mHeaps[slot] - before.mHeaps[slot]);
    }
    if (after.mRoots[0] != before.mRoots[0])
        std::printf("  heap Mem (1): %" PRIu64 " requests\n", after.mRoots[0] - before.mRoots[0]);
    if (after.mRoots[1] != before.mRoots[1])
        std::printf("  heap Mem (2): %" PRIu64 " requests\n", after.mRoots[1] - before.mRoots[1]);
}

} // namespace

int main()
{
    // The program's own buffer, as the game's main gives it: the C library
    // would allocate one at the first line a script prints.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    std::string error;
    const std::string folder = HerdingScene::makeSceneDisc(ENGINE_SAMPLE_DISC, error);
    if (folder.empty() || !HerdingScene::startScene(folder, error))
    {
        std::printf("FAIL: %s\n", error.c_str());
        std::fflush(stdout);
        HerdingScene::removeSceneDisc(folder);
        std::_Exit(1);
    }
    const HerdingScene::sSceneFigures up = HerdingScene::sceneFigures();
    const uint64_t engineBefore = Mem::engineAllocRequests();
    const sCounts heapsBefore = heapCounts();
    const unsigned long cBefore = mallocCountNow();
    for (int frame = 0; frame < kFrames; ++frame)
        HerdingScene::runFrame();
    const unsigned long cAfter = mallocCountNow();
    const uint64_t engineAfter = Mem::engineAllocRequests();
    const sCounts heapsAfter = heapCounts();
    const HerdingScene::sSceneFigures end = HerdingScene::sceneFigures();

    std::printf(
        "herding scene: %d chickens in play of %d, %d dogs, %d live particles when it came up; %d, %d, %d "
        "after %d frames\n",
        up.mChickensInPlay, up.mChickenSlots, up.mActiveDogs, up.mLiveParticles, end.mChickensInPlay,
        end.mActiveDogs, end.mLiveParticles, kFrames);
    std::printf("allocations in those frames: %" PRIu64 " from the engine's heaps, %lu from the C library\n",
                engineAfter - engineBefore, cAfter - cBefore);
    bool pass = true;
    // Counted once the figures above are out: the copy and the report
    // allocate as they like.
    if (up.mChickenSlots == 0 || up.mActiveDogs != 4 ||
        up.mLiveParticles < HerdingScene::kLiveParticles * 8 / 10)
    {
        std::printf("FAIL: the scene is not the full one\n");
        pass = false;
    }
    if (engineAfter != engineBefore)
    {
        reportHeaps(heapsBefore, heapsAfter);
        std::printf("FAIL: the engine's heaps were asked for memory\n");
        pass = false;
    }
    if (cAfter != cBefore)
    {
        std::printf("FAIL: the C library was asked for memory\n");
        pass = false;
    }
    std::printf("%s\n", pass ? "PASS" : "");
    std::fflush(stdout);
    HerdingScene::removeSceneDisc(folder);
    // Without the game's tidy-up: the worker and the drive keep running.
    std::_Exit(pass ? 0 : 1);
}
