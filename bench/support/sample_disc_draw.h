#pragma once

// The drawing benchmarks' world, once per run: the sample disc (its shaders,
// models and scripts), Lua and entity heaps, the shared model tables, the
// display and the one draw interface under a 640 × 448 main view port; and
// one frame drawn and dropped.

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader.h"
#include "render/viewports/view_port.h"
#include "services/refcount/ref_count.h"

inline cFxMemoryHeapPassThru* benchNewHeap(const char* name)
{
    auto* heap = new cFxMemoryHeapPassThru();
    heap->init(name, 1 << 28);
    return heap;
}

inline void benchSetUpSampleDiscDrawing()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    DVDSetDiscRoot(ENGINE_SAMPLE_DISC);
    hcBaseInit(0, nullptr, false, false);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = benchNewHeap("BenchLua");
    Mem::luaEntities = Mem::luaTxtResource = Mem::luaAnimModel = Mem::luaBasicModel = benchNewHeap("BenchEntities");
    gHcDynamicMemory = benchNewHeap("HcDynamicMemory");
    gHcMem2Memory = benchNewHeap("HcMem2Memory");
    cHcShader::mRegistryShadersHeap = benchNewHeap("Shaders");
    cHcShader::initRegistry();
    cHcShader::loadGroup("Data/shaders", "StandardWii");
    RefCount::init();
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager::mSingleInstance.init(nullptr, 640, 448, "bench", false, cHcDisplayManager::eAntialias_None,
                                            nullptr);
    cHcDrawInterface::mSingleInstance.init();
    gHcMainViewPort = new cHcViewPort(640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f);
}

// One frame through the main view port with `draw` inside; the frame is
// dropped, not shown: only the drawing is measured.
template <class tDraw> void benchDrawDroppedFrame(tDraw draw)
{
    cHcDrawInterface& drawInterface = cHcDrawInterface::mSingleInstance;
    drawInterface.beginScene();
    cHcDisplayManager::mSingleInstance.beginPass();
    gHcMainViewPort->apply(drawInterface, true);
    draw();
    drawInterface.endScene();
    GXHostReset();
}
