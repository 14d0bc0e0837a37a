// CPU skinning of 10,000 interleaved vertices (position and normal, big-endian
// as a model file holds them) with four blending matrices, as a skinned set
// draws: batches of 96 through the locked cache into the write-gather pipe
// (`BM_SkinInterleaved4Matrices`; `…1Matrix` blends one). Beside them, in the
// same run: a `memcpy` of the 240,000 bytes of vertices (`BM_MemcpyVertices`)
// and a plain loop turning the same vertices, host-order, by one matrix
// (`BM_PlainOneMatrixLoop`). All report vertices per second; the target is
// 10 million with four matrices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/big_endian_floats.h"

namespace
{

// Each vertex is six floats, 24 bytes, so the set is 240,000 bytes.
constexpr unsigned int kVertices = 10000;
using weightArray = cHcDrawInterfaceWii::weightArray;

// The vertices in host order: a grid of positions, normals leaning in turn.
std::vector<float> hostVertices()
{
    // Six floats per vertex: position x, y, z, then normal x, y, z.
    std::vector<float> v(kVertices * 6);
    for (unsigned int i = 0; i < kVertices; ++i)
    {
        float* p = &v[i * 6];
        // Positions form a grid 100 wide: vertex 250 sits at (50, 2, 0.5).
        p[0] = static_cast<float>(i % 100);
        p[1] = static_cast<float>(i / 100);
        p[2] = 0.5f;
        p[3] = 0.0f;
        // Odd vertices get normal (0, 0.6, −0.8), even ones (0, 0, −1); both are unit length.
        p[4] = (i % 2) != 0 ? 0.6f : 0.0f;
        p[5] = (i % 2) != 0 ? -0.8f : -1.0f;
    }
    return v;
}

// Identity turned about Y by 0.1·(k+1) radians and moved to (k, 1, 2); bone 0 turns by 0.1 and
// moves to (0, 1, 2).
cFxMatrix4x4 boneMatrix(int k)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.rotateY(0.1f * static_cast<float>(k + 1));
    m.setTranslation(cFxVector4(static_cast<float>(k), 1, 2, 1));
    return m;
}

void skin(benchmark::State& state, unsigned int matrices)
{
    // Host video and graphics state start clean with a deterministic clock, so each run skins
    // under the same state.
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    display.init(nullptr, 640, 448, "bench", false, cHcDisplayManager::eAntialias_None, nullptr);
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.init();

    const std::vector<float> host = hostVertices();
    // Static, so the 240,000 vertex bytes and the weights are not on the stack; both are rewritten
    // on every call.
    alignas(32) static uint8_t vertices[kVertices * 24];
    alignas(32) static uint8_t weights[kVertices * sizeof(weightArray)];
    // Each of the 60,000 floats is stored big-endian at its 4-byte offset, as a model file holds
    // them.
    for (unsigned int i = 0; i < kVertices * 6; ++i)
        hcStoreBigEndianFloat(vertices + 4 * i, host[i]);
    // Zeroed first so every weight slot past the used matrices reads as 0.
    std::memset(weights, 0, sizeof weights);
    for (unsigned int i = 0; i < kVertices; ++i)
        for (unsigned int k = 0; k < matrices; ++k)
            hcStoreBigEndianFloat(weights + i * sizeof(weightArray) + 4 * k, 1.0f / static_cast<float>(matrices));

    std::vector<cFxMatrix4x4> bones;
    for (unsigned int k = 0; k < matrices; ++k)
        bones.push_back(boneMatrix(static_cast<int>(k)));
    cHcDrawContext context;
    // The transform set points into bones, which must stay alive until clearDrawContext below.
    context.mTransformSet.mCount = matrices;
    context.mTransformSet.mMatrices = bones.data();
    draw.setDrawContext(context, false);
    draw.setNumBlendingTransforms(matrices);
    for (unsigned int k = 0; k < matrices; ++k)
        draw.setBlendingTransform(k, k);

    // 24 bytes out per vertex, plus 64 bytes of room beyond them.
    std::vector<uint8_t> out(kVertices * 24 + 64);
    cHcDrawInterfaceWii& wii = draw.mWii;
    for (auto _ : state)
    {
        // The pipe's start and cursor are put at the start of out on each iteration, so every pass
        // writes from the start of out again.
        wii.mPipeStart = wii.mPipeCursor = out.data();
        wii.skinInterleavedVertexArrayWithCaching(reinterpret_cast<const float*>(vertices),
                                                  reinterpret_cast<const weightArray*>(weights), kVertices);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Cleared before out is freed, so the interface keeps no pointer into it.
    wii.mPipeStart = wii.mPipeCursor = nullptr;
    state.SetItemsProcessed(state.iterations() * kVertices);
    // Teardown runs in the reverse order of the set-up.
    draw.clearDrawContext(context, false);
    draw.setNumBlendingTransforms(0);
    draw.shutdown();
    display.shutdown();
    VIHostReset();
}

void BM_SkinInterleaved4Matrices(benchmark::State& state)
{
    skin(state, 4);
}
BENCHMARK(BM_SkinInterleaved4Matrices);

void BM_SkinInterleaved1Matrix(benchmark::State& state)
{
    skin(state, 1);
}
BENCHMARK(BM_SkinInterleaved1Matrix);

void BM_MemcpyVertices(benchmark::State& state)
{
    const std::vector<float> in = hostVertices();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_MemcpyVertices);

void BM_PlainOneMatrixLoop(benchmark::State& state)
{
    const std::vector<float> in = hostVertices();
    std::vector<float> out(in.size());
    const cFxMatrix4x4 bone = boneMatrix(0);
    // Row-vector convention: the translation lives in m[12] to m[14].
    const float* m = bone.m;
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < kVertices; ++i)
        {
            const float* p = &in[i * 6];
            float* o = &out[i * 6];
            for (int j = 0; j < 3; ++j)
            {
                o[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
                // Normals take the rotation only, without the translation.
                o[3 + j] = p[3] * m[j] + p[4] * m[4 + j] + p[5] * m[8 + j];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Vertices per second, the same unit as the skinning benchmarks.
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainOneMatrixLoop);

} // namespace
