// One update of the herding game with four active dogs circling the field:
// every chicken flocks over its neighbours, flees, avoids the edges and two
// locked coops (so none is penned and all stay in play), moves, collides and
// writes its feather values into Lua. Counts 256 (every slot the 8-bit index
// allows) and 8 (the sample disc's). Beside it, the reference: a naive
// O(n²) loop over the same positions (pairwise squared distances and an
// inverse-square separation sum). Target: under 1 ms for 256.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "bench/support/lua_heap.h"
#include "entities/entity.h"
#include "entities/herding/chicken_run.h"
#include "foundation/base.h"
#include "foundation/maths/random.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"

namespace
{

std::string table(int chickens)
{
    const std::string n = std::to_string(chickens);
    return R"(
g_level = { run = {
    maxNumChickens = )" + n + ", startNumChickens = " + n + R"(,
    numFramesInWalkCycle = 4, lengthOfEachWalkCycleFrame = 0.1, walkCycleImageCommonName = "walk",
    walkCycleIdleFrame = 1, numFramesInScaredWalkCycle = 3, lengthOfEachScaredWalkCycleFrame = 0.05,
    scaredWalkCycleImageCommonName = "scared", shadowTextureName = "shadow",
    lockLevel = 0, drawDebugInfo = false, respawnBaseTime = 2, respawnRandomTime = 2,
    maxFlockDist = 40, maxThreatDist = 90,
    bounds = { x = 0, y = 0, w = 640, h = 448 },
    spawnArea = { x = 200, y = 250, w = 200, h = 120 }, percentageChanceToSpawnInPriorityArea = 50,
    texName = "ref", numCoops = 2, numPlayers = 1, coopBaseX = 12, coopBaseY = 12,
    intoCoopParticleName = "coopFeathers", running = true, visible = true, padMask = 30,
} }
for k = 1, 2 do
    g_level.run["coop" .. k] = {
        x = 300 * (k - 1), y = 0,
        hutBox = { x = 80, y = 40, w = 32, h = 60 }, ramp = { x = 80, y = 100, w = 32, h = 30 },
        entranceCircle = { x = 96, y = 140, r = 14 },
        entranceAttractPoint = { x = 96, y = 115 }, hutAttractPoint = { x = 96, y = 60 },
        finishPoint = { x = 96, y = 70 }, coopBounds = { x = 0, y = 0, w = 258, h = 141 },
        entranceDirection = { x = 0, y = -1 },
    }
end
)";
}

// The four pointers circle the field's middle, a quarter turn apart.
int gFrame = 0;
bool circlingPointer(unsigned int channel, int& x, bool& xValid, int& y, bool& yValid)
{
    const double angle = gFrame * 0.05 + channel * M_PI / 2;
    x = 320 + static_cast<int>(150.0 * std::cos(angle));
    y = 260 + static_cast<int>(120.0 * std::sin(angle));
    xValid = yValid = true;
    return true;
}

void BM_ChickenRunUpdate(benchmark::State& state)
{
    benchGiveLuaHeap();
    FxSRand(1);
    const int chickens = static_cast<int>(state.range(0));
    Entity::cEntityMngr manager;
    Script::cScript script("bench");
    luaL_dostring(script.getLuaState(), table(chickens).c_str());
    Entity::cChickenRun::setPointerSource(circlingPointer);
    {
        Entity::iEntityOwner owner(manager, 1, "g_level");
        auto* run = Entity::iEntity::create<Entity::cChickenRun>(nullptr, owner, Entity::cChickenRun::Type,
                                                                 cFxString<char16_t>(u"g_level/run"), script);
        gFrame = 0;
        for (auto _ : state)
        {
            ++gFrame;
            run->update(gFrame / 60.0f, 1.0f / 60.0f);
        }
        int inPlay = 0;
        for (int i = 0; i < run->getMaxNumChickens(); ++i)
            inPlay += run->getChicken(i).mPenState != Entity::cChickenRun::kPenned;
        state.counters["inPlay"] = inPlay;
        run->destroy();
    }
    Entity::cChickenRun::setPointerSource(nullptr);
}
BENCHMARK(BM_ChickenRunUpdate)->Arg(256)->Arg(8)->Unit(benchmark::kMicrosecond);

// The reference: the same number of points, every pair's squared distance
// and an inverse-square separation sum.
void BM_NaivePairwiseSeparation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x(static_cast<size_t>(n));
    std::vector<float> y(static_cast<size_t>(n));
    FxSRand(1);
    for (int i = 0; i < n; ++i)
    {
        x[static_cast<size_t>(i)] = 616.0f * static_cast<float>(FxRand()) / kFxRandMax;
        y[static_cast<size_t>(i)] = 424.0f * static_cast<float>(FxRand()) / kFxRandMax;
    }
    for (auto _ : state)
    {
        float sumX = 0.0f;
        float sumY = 0.0f;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                if (i == j)
                    continue;
                const float dx = x[static_cast<size_t>(j)] - x[static_cast<size_t>(i)];
                const float dy = y[static_cast<size_t>(j)] - y[static_cast<size_t>(i)];
                const float d2 = dx * dx + dy * dy;
                if (d2 > 0.0f)
                {
                    sumX -= dx / d2;
                    sumY -= dy / d2;
                }
            }
        benchmark::DoNotOptimize(sumX);
        benchmark::DoNotOptimize(sumY);
    }
}
BENCHMARK(BM_NaivePairwiseSeparation)->Arg(256)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace
