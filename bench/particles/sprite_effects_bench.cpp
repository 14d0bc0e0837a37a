// One frame of sprite effects through the game's particle adapter (its heaps,
// camera and flat world): four emitters keep 2,000 sprites alive, 20 born and
// 20 dying a frame, which are stepped (Process), placed (DoInterpolation) and
// drawn by the batch path (Render) into primitives that only count their
// vertices (12,000 a frame). Beside it, the plain reference: writing the same
// 12,000 vertices with memcpy.

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/memory_config.h"
#include "particles/adapter/quembra_effect_system.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include "bench/support/counting_primitive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

void hcConfigureMemory();

namespace
{

constexpr int kEmitters = 4;
constexpr int kSpriteLife = 100;
constexpr int kBornPerFrame = 20;
constexpr int kVerticesPerFrame = kBornPerFrame * kSpriteLife * 6;

class CCountingTexture : public CPSTexture
{
public:
    void SelectTexture() override {}
    void SetAttachedShader(CPSShader*) override {}
};

// The adapter with a draw side that counts: its primitives and textures.
class CCountingEffectSystem : public cQuembraEffectSystem
{
public:
    CCountingEffectSystem() : cQuembraEffectSystem(-1, false) {}
    CPSTexture* GetTexture(const char*) override { return new CCountingTexture; }
    void ReleaseTexture(CPSTexture* texture) override { delete texture; }
    CPSPrimitive* CreatePrimitive(int vertices) override { return new CCountingPrimitive(vertices, mDrawn); }
    void ReleasePrimitive(CPSPrimitive* primitive) override { delete primitive; }

    long mDrawn = 0;
};

// Four emitters of five sprites a tick, each sprite living 100 steps: after
// the first 100 frames 2,000 live and 20 die every frame.
// Each emitter in a frame of reference of its own, as the game places them;
// the sprites start at the frame's origin.
struct SEffect
{
    CPDSimpleSprite* mpSprite = nullptr;
    CPDEmitter* mpEmitters[kEmitters] = {};
    CValidatedFoR mHandles[kEmitters];
};

void buildEffect(CCountingEffectSystem& system, SEffect& effect)
{
    CPDSimpleSprite* sprite = new CPDSimpleSprite;
    effect.mpSprite = sprite;
    sprite->Life = kSpriteLife;
    sprite->Blend_Mode = 0;
    sprite->Final_RadiusX = sprite->Final_RadiusY = 0.5f;
    sprite->GravityScalar = 0.01f;
    sprite->Fade_Col = 0;
    sprite->mpTexture = CParticleTexture::GetTextureByName("spark", eAlphaAdditive, kNoShaderString, "");
    for (int i = 0; i < kEmitters; ++i)
    {
        CPDEmitter* emitter = new CPDEmitter;
        effect.mpEmitters[i] = emitter;
        emitter->Particle_Descriptor = sprite;
        emitter->Emit_Per_Turn = CNumber(static_cast<float>(kBornPerFrame / kEmitters));
        emitter->Life = 1 << 30;
        emitter->Initial_Velocity_Y = CNumber(0.05f);
        SPSBaseVector at(static_cast<float>(i) * 4.0f, 0.0f, 30.0f, 0.0f);
        system.AddParticle(emitter, &effect.mHandles[i], at, false, false, nullptr);
        effect.mHandles[i].SetPos(at);
    }
}

void BM_SpriteEffectsFrame(benchmark::State& state)
{
    hcConfigureMemory();
    CCountingEffectSystem system;
    if (!system.create())
    {
        state.SkipWithError("the adapter's shared set was refused");
        return;
    }
    SPSInit init = kDefaultParticleInit;
    // Room for 2,000 sprites below the throttle's soft limit.
    init.miMaxParticlePages = 16;
    if (!system.Init(&init))
    {
        state.SkipWithError("the particle library did not start");
        return;
    }
    cFxMatrix4x4 camera;
    camera.setIdentity();
    system.setCameraOrientationAndPosition(camera, cFxVector4(0.0f, 0.0f, 0.0f, 1.0f));
    SEffect effect;
    buildEffect(system, effect);
    auto frame = [&system]()
    {
        system.Process(1.0f, 1.0f / 60.0f);
        system.DoInterpolation();
        system.Render();
    };
    for (int i = 0; i <= kSpriteLife + 10; ++i)
    {
        frame();
    }
    long drawn = 0;
    for (auto _ : state)
    {
        system.mDrawn = 0;
        frame();
        drawn += system.mDrawn;
    }
    state.counters["sprites"] = static_cast<double>(PARTICLE_MANAGER.CountParticles(1));
    state.counters["vertices_per_frame"] =
        static_cast<double>(drawn) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    // The library lets go of the particles before their descriptors go.
    system.CParticleInterface::Shutdown();
    for (CPDEmitter* emitter : effect.mpEmitters)
    {
        delete emitter;
    }
    delete effect.mpSprite;
}
BENCHMARK(BM_SpriteEffectsFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameVertices(benchmark::State& state)
{
    std::vector<SPSVertex> from(kVerticesPerFrame);
    std::vector<SPSVertex> to(kVerticesPerFrame);
    for (std::size_t i = 0; i < from.size(); ++i)
    {
        from[i] = SPSVertex{static_cast<float>(i), 1.0f, 2.0f, 0xFF808080u, 0.0f, 1.0f};
    }
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(SPSVertex));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size() * sizeof(SPSVertex)));
}
BENCHMARK(BM_MemcpyFrameVertices)->Unit(benchmark::kMillisecond);

} // namespace
