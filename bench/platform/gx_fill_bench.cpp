// Fill rate of the software graphics processor: a 640 × 448 frame of eight
// full-screen quads, each textured (bilinear RGBA8) and alpha-blended over
// the last, on one core. The reference is a memset of the same frame-buffer
// bytes (eight frames' worth of 32-bit pixels). Both report pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 448;
constexpr int kQuads = 8;
// 640 × 448 × 8 = 2,293,760 pixels shaded per frame; it is held as int64 so products with the
// iteration count stay 64-bit.
constexpr int64_t kPixelsPerFrame = int64_t{kWidth} * kHeight * kQuads;

std::vector<uint8_t> makeTexture()
{
    // 64 × 64 RGBA8 in 4 × 4 blocks: alpha-red pairs, then green-blue pairs.
    std::vector<uint8_t> image(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Each 4 × 4 block is 64 bytes (16 texels × 4), and the blocks sit 16 to a row. For
            // example, x 5, y 6 gives block (1 × 16 + 1) × 64 = 1,088 and k = 9; alpha-red goes at
            // byte 1,106 and green-blue 32 bytes later.
            const size_t block = static_cast<size_t>((y / 4) * 16 + x / 4) * 64;
            const int k = (y % 4) * 4 + x % 4;
            image[block + k * 2] = 255;
            image[block + k * 2 + 1] = static_cast<uint8_t>(x * 4);
            image[block + 32 + k * 2] = static_cast<uint8_t>(y * 4);
            image[block + 32 + k * 2 + 1] = static_cast<uint8_t>((x ^ y) * 4);
        }
    return image;
}

void setUpFrame(GXTexObj& texture)
{
    GXHostReset();
    GXSetViewport(0, 0, kWidth, kHeight, 0, 1);
    GXSetScissor(0, 0, kWidth, kHeight);
    Mtx44 ortho;
    // With top 0 and bottom kHeight, vertex positions are pixel coordinates with the origin at the
    // top left.
    C_MTXOrtho(ortho, 0, kHeight, 0, kWidth, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetNumChans(1);
    // With lighting off, the material colour comes from the vertex colour.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Modulate multiplies each texel by the vertex colour. The texels' alpha of 255 times the
    // vertex alpha of 128 gives about half coverage for the blend.
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // With the depth test and depth writes off, every quad blends over the previous one whatever
    // its depth.
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetCullMode(GX_CULL_NONE);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

void drawFrame()
{
    for (int q = 0; q < kQuads; ++q)
    {
        const float xs[4] = {0, 0, kWidth, kWidth};
        const float ys[4] = {0, kHeight, kHeight, 0};
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (int i = 0; i < 4; ++i)
        {
            GXPosition3f32(xs[i], ys[i], -0.5f);
            // Green falls by 16 per quad, from 255 down to 143, so the layers differ.
            GXColor4u8(255, static_cast<uint8_t>(255 - q * 16), 255, 128);
            // One texture repeat per 64 pixels (REPEAT wrap), shifted 0.1 per quad so that the
            // quads do not sample identically.
            GXTexCoord2f32(xs[i] / 64.0f + static_cast<float>(q) * 0.1f, ys[i] / 64.0f);
        }
        GXEnd();
    }
    // Waiting for completion keeps the rasterising inside the iteration's time.
    GXDrawDone();
}

void BM_GXTexturedBlendedQuads(benchmark::State& state)
{
    const std::vector<uint8_t> image = makeTexture();
    GXTexObj texture;
    GXInitTexObj(&texture, image.data(), 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
    // Linear filtering for both minification and magnification gives the bilinear sampling.
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    setUpFrame(texture);
    for (auto _ : state)
        drawFrame();
    state.SetItemsProcessed(state.iterations() * kPixelsPerFrame);
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by time.
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(kPixelsPerFrame) / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GXTexturedBlendedQuads)->Unit(benchmark::kMillisecond);

void BM_MemsetSameBytes(benchmark::State& state)
{
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state)
    {
        for (int q = 0; q < kQuads; ++q)
        {
            // The ClobberMemory after each pass keeps all eight fills from being merged or
            // dropped.
            std::memset(frame.data(), q, frame.size() * sizeof(uint32_t));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPixelsPerFrame);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(kPixelsPerFrame) / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemsetSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
