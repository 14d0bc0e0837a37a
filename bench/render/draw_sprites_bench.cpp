// CPU cost of one frame of 200 textured 16 × 16 sprites through the draw
// interface: state set-up, immediate-mode vertices and the graphics
// processor's work. "Offscreen" places every sprite outside the frame, so the
// processor clips them and nothing is rasterised; "Onscreen" rasterises them.
// The reference copies one 640 × 448 frame of 32-bit pixels with memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"

namespace
{

constexpr int kSprites = 200;

void drawSprites(benchmark::State& state, float offset)
{
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    display.init(nullptr, 640, 448, "bench", false, cHcDisplayManager::eAntialias_None, nullptr);
    display.mMinRetracesPerFrame = 0;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.init();
    draw.mWii.setPrimitiveProjection(0.0f, -1.0f);

    std::vector<uint8_t> pixels(16 * 16 * 4, 0xC0);
    cHcTexture texture;
    cHcTextureData* data = new cHcTextureData();
    data->setMipCount(1);
    data->getPlatformData().mImageData = pixels.data();
    data->getPlatformData().mImageFormat = HC_IMAGE_FORMAT_COLA8888;
    texture.setData(*data);
    texture.setWidth(16);
    texture.setHeight(16);

    for (auto _ : state)
    {
        draw.beginScene();
        display.beginPass();
        draw.setSingleStageDefaultShader();
        draw.mWii.startDrawPrimitives();
        draw.setTexture(&texture, 0);
        for (int i = 0; i < kSprites; ++i)
        {
            const float x = static_cast<float>((i % 20) * 30) + offset;
            const float y = static_cast<float>((i / 20) * 40);
            draw.drawPrimitive(cHcSprite({x, y}, {16, 16}, cHcColour(1, 1, 1, 1), {0, 0}, {1, 1}), 0.0f);
        }
        draw.mWii.endDrawPrimitives();
        draw.endScene();
        // Frames retire at once; one retrace per frame shows them. The frame
        // cost includes the display copy of the whole frame.
        draw.submitScene();
        VIHostStepRetrace();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    display.shutdown();
    VIHostReset();
}

void BM_SpriteFrameOffscreen(benchmark::State& state)
{
    drawSprites(state, -10000.0f);
}
BENCHMARK(BM_SpriteFrameOffscreen);

void BM_SpriteFrameOnscreen(benchmark::State& state)
{
    drawSprites(state, 0.0f);
}
BENCHMARK(BM_SpriteFrameOnscreen);

void BM_ReferenceFrameMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(640 * 448 * 4, 1), to(640 * 448 * 4);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceFrameMemcpy);

} // namespace
