// One frame's drawing of 100 copies of the sample disc's cube, small and far
// away so that the graphics processor stand-in's fill plays little part: as
// one collection of 100 instances (one walk of the model, one material
// apply) beside 100 basic models of the same shared model (a draw each).
// The references are the same frame without the cubes and a plain loop over
// 100 world matrices. Target: the collection at least 3 times faster than
// the basic models.
//
// Both send the processor the same 1,200 triangles, and the software
// processor's vertex and pixel work for them is most of either figure, the
// same for both. The "Sent" pair measures the frame with the draws dropped
// by the processor (GXHostSetDrawsDropped): what the CPU spends sending it,
// where the console's graphics processor drew alongside; that is where the
// collection saves.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/entity.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "entities/models/basic_model.h"
#include "entities/models/basic_model_coll.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader.h"
#include "render/viewports/view_port.h"
#include "services/refcount/ref_count.h"
#include "bench/support/sample_disc_draw.h"

namespace
{

constexpr int kCopies = 100;

// Tables c0 ... c99 of the cube, in a 10 × 10 grid 60 units away.
std::string tables(bool groupable)
{
    std::string chunk = "g_level = { data = { creationOrder = {} } }\n";
    for (int i = 0; i < kCopies; ++i)
    {
        const std::string name = "c" + std::to_string(i);
        chunk += "table.insert(g_level.data.creationOrder, { name = '" + name + "' })\n";
        chunk += "g_level." + name + " = { cppType = 'basicModel', model = '@app:Models/cube', " +
                 "loadTextureGroup = false, isGroupable = " + (groupable ? "true" : "false") +
                 ", position = { x = " + std::to_string((i % 10) * 3 - 15) + ", y = " +
                 std::to_string((i / 10) * 3 - 15) + ", z = 60 }, scale = { x = 0.3, y = 0.3, z = 0.3 } }\n";
    }
    return chunk;
}

class cBenchLevel : public Entity::iLevelContext
{
public:
    explicit cBenchLevel(Entity::iEntityOwner& list) : mList(list) {}
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 1; }
    Entity::iEntityOwner* getEntityOwner(int) const override { return &mList; }

private:
    Entity::iEntityOwner& mList;
};

enum class eDrawn
{
    nothing,
    collection,
    basicModels,
};

void drawList(benchmark::State& state, eDrawn drawn, bool dropDraws = false)
{
    const bool groupable = drawn == eDrawn::collection;
    benchSetUpSampleDiscDrawing();
    Entity::cEntityMngr manager;
    Script::cScript script("bench");
    luaL_dostring(script.getLuaState(), tables(groupable).c_str());
    Entity::iEntityOwner owner(manager, kCopies, "g_level");
    Entity::luaFactory_createAllEntitiesInTable(owner, script, "g_level", nullptr);
    std::vector<Entity::iEntity*> entities;
    Entity::cIterator it(owner);
    while (it.next())
    {
        (*it)->loadAssets(*Mem::luaBasicModel);
        entities.push_back(*it);
    }
    cBenchLevel level(owner);
    Entity::cLuaBasicModelColl::initContexts(level);
    for (auto _ : state)
    {
        benchDrawDroppedFrame(
            [&]
            {
                // Each frame ends in GXHostReset, which turns the switch off.
                GXHostSetDrawsDropped(dropDraws);
                if (drawn != eDrawn::nothing)
                    for (Entity::iEntity* entity : entities)
                        entity->render();
            });
    }
    Entity::cLuaBasicModelColl::deinitContexts(level);
    for (Entity::iEntity* entity : entities)
    {
        entity->unloadAssets();
        entity->destroy();
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
}

void BM_CollectionOf100Cubes(benchmark::State& state)
{
    drawList(state, eDrawn::collection);
}
BENCHMARK(BM_CollectionOf100Cubes);

void BM_100BasicModelCubes(benchmark::State& state)
{
    drawList(state, eDrawn::basicModels);
}
BENCHMARK(BM_100BasicModelCubes);

void BM_CollectionOf100CubesSent(benchmark::State& state)
{
    drawList(state, eDrawn::collection, true);
}
BENCHMARK(BM_CollectionOf100CubesSent);

void BM_100BasicModelCubesSent(benchmark::State& state)
{
    drawList(state, eDrawn::basicModels, true);
}
BENCHMARK(BM_100BasicModelCubesSent);

// The frame without the cubes: what both figures above share.
void BM_EmptyFrame(benchmark::State& state)
{
    drawList(state, eDrawn::nothing);
}
BENCHMARK(BM_EmptyFrame);

void BM_PlainLoopOver100Matrices(benchmark::State& state)
{
    std::vector<cFxMatrix4x4> matrices(kCopies);
    for (cFxMatrix4x4& m : matrices)
        m.setIdentity();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const cFxMatrix4x4& m : matrices)
            sum += m.m[12] + m.m[13] + m.m[14];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_PlainLoopOver100Matrices);

} // namespace
