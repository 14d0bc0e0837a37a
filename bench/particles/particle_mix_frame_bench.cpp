// One frame of 2,000 live particles of mixed types through the game's particle
// adapter into the graphics stand-in at 640 × 448: 1,700 sprites, 200 trails
// of ten points and 100 cube meshes (the sample disc's "chip"), kept alive by
// emitters that make and lose the same number every frame. A frame is the
// library's step (Process), placement (DoInterpolation), the depth sort when
// sorted rendering is on, and Render through the adapter and the draw
// interface down to the graphics commands: the CPU's time per frame. The
// commands are held at a break point meanwhile and then run on their own, so
// the same frame's raster time is measured beside it in the same run
// (cpu_ms and raster_ms; process_ms and render_ms split the library's part
// of cpu_ms). Holding the commands costs the stand-in a copy of each (the
// long particle strips excepted, whose buffers it takes over), as the
// game's own frames held by the display manager do. Times are the thread's
// own processor time. Target: at most 1.5 ms of CPU per frame.

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "particles/adapter/quembra_effect_system.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/mesh_descriptor.h"
#include "particles/descriptors/geometry/trail_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "services/graphics/graphics_2d.h"

#include "bench/support/sample_disc_draw.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace
{

constexpr int kMixLife = 100;
constexpr int kMixTrailPoints = 10;

struct sMixKind
{
    int mBornPerFrame;
    float mX;
};
// 17 sprites, 2 trails and 1 mesh a frame, each living 100 frames.
constexpr sMixKind kMixSprites{17, -8.0f};
constexpr int kMixSpriteEmitters = 4;
constexpr sMixKind kMixTrails{2, 6.0f};
constexpr sMixKind kMixMeshes{1, 10.0f};
constexpr float kMixDepth = 40.0f;

// The adapter, its meshes read from the sample disc's particle meshes.
class cMixEffectSystem : public cQuembraEffectSystem
{
public:
    cMixEffectSystem() : cQuembraEffectSystem(-1, false) {}
    const char* GetMeshDirectoryRoot() override { return "@app:Data/ParticleMeshes/"; }
};

struct sMixEffect
{
    CPDSimpleSprite mSprite;
    CPDTrail mTrail;
    CPDMesh mMesh;
    CPDEmitter mEmitters[kMixSpriteEmitters + 2];
    CValidatedFoR mHandles[kMixSpriteEmitters + 2];
};

void mixEmit(cMixEffectSystem& system, sMixEffect& effect, int slot, CParticleDescriptor* child, float perFrame,
             float x, float velocity)
{
    CPDEmitter& emitter = effect.mEmitters[slot];
    emitter.Particle_Descriptor = child;
    emitter.Emit_Per_Turn = CNumber(perFrame);
    emitter.Life = 1 << 30;
    emitter.Initial_Velocity_X = CNumber(0.0f);
    emitter.Initial_Velocity_Y = CNumber(velocity);
    emitter.Initial_Velocity_Z = CNumber(0.0f);
    emitter.Velocity_Randomness = CNumber(0.05f);
    SPSBaseVector at(x, -6.0f, kMixDepth, 0.0f);
    system.AddParticle(&emitter, &effect.mHandles[slot], at, false, false, nullptr);
    effect.mHandles[slot].SetPos(at);
}

void mixBuild(cMixEffectSystem& system, sMixEffect& effect)
{
    CPDSimpleSprite& sprite = effect.mSprite;
    sprite.Life = kMixLife;
    sprite.Blend_Mode = 0;
    sprite.Final_RadiusX = sprite.Final_RadiusY = 0.4f;
    sprite.GravityScalar = 0.002f;
    sprite.Fade_Col = 0;
    sprite.mpTexture = CParticleTexture::GetTextureByName("spark", eAlphaAdditive, kNoShaderString, "");

    CPDTrail& trail = effect.mTrail;
    trail.Life = kMixLife;
    trail.Num_Points = kMixTrailPoints;
    trail.Width = trail.Start_Width = 0.2f;
    trail.Blend_Mode = 0;
    trail.mpTexture = CParticleTexture::GetTextureByName("spark", eAlphaAdditive, kNoShaderString, "");

    CPDMesh& mesh = effect.mMesh;
    mesh.Life = kMixLife;
    mesh.Angular_Momentum = 0.05f;
    mesh.mpMesh = system.GetMesh("chip");

    const float spritesEach = static_cast<float>(kMixSprites.mBornPerFrame) / kMixSpriteEmitters;
    for (int i = 0; i < kMixSpriteEmitters; ++i)
    {
        mixEmit(system, effect, i, &sprite, spritesEach, kMixSprites.mX + static_cast<float>(i) * 3.0f, 0.12f);
    }
    mixEmit(system, effect, kMixSpriteEmitters, &trail, static_cast<float>(kMixTrails.mBornPerFrame), kMixTrails.mX,
            0.12f);
    mixEmit(system, effect, kMixSpriteEmitters + 1, &mesh, static_cast<float>(kMixMeshes.mBornPerFrame),
            kMixMeshes.mX, 0.1f);
}

// The thread's own processor time: a machine shared with other work does
// not count against either figure.
struct sMixThreadClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<sMixThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

double mixMs(sMixThreadClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The frame ends as the game's does, with the display copy that clears the
// embedded frame buffer for the next one.
constexpr int kMixWidth = 640;
constexpr int kMixHeight = 448;
alignas(32) std::uint8_t gMixFrameBuffer[kMixWidth * kMixHeight * 2];

void mixCopyOut()
{
    GXSetDispCopySrc(0, 0, kMixWidth, kMixHeight);
    GXSetDispCopyDst(kMixWidth, kMixHeight);
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    GXCopyDisp(gMixFrameBuffer, GX_TRUE);
}

// The frame's step and its draw, within the CPU's time.
sMixThreadClock::duration gMixProcess{};
sMixThreadClock::duration gMixRender{};

// One frame, its commands held at a break point; answers the CPU's time.
sMixThreadClock::duration mixHeldFrame(cMixEffectSystem& system)
{
    const auto start = sMixThreadClock::now();
    void* writeAt = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writeAt);
    GXEnableBreakPt(writeAt);
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.beginScene();
    cHcDisplayManager::mSingleInstance.beginPass();
    gHcMainViewPort->apply(draw, true);
    system.setCameraOrientationAndPosition(gHcMainViewPort->mCameraMatrix, cFxVector4(0.0f, 0.0f, 0.0f, 1.0f));
    const auto stepped = sMixThreadClock::now();
    system.Process(1.0f, 1.0f / 60.0f);
    const auto drawn = sMixThreadClock::now();
    system.DoInterpolation();
    system.Render();
    const auto end = sMixThreadClock::now();
    gMixProcess += drawn - stepped;
    gMixRender += end - drawn;
    draw.endScene();
    mixCopyOut();
    return sMixThreadClock::now() - start;
}

// The held commands run: the frame's raster time.
sMixThreadClock::duration mixRaster()
{
    const auto start = sMixThreadClock::now();
    GXDisableBreakPt();
    GXDrawDone();
    return sMixThreadClock::now() - start;
}

void BM_MixedParticleFrame(benchmark::State& state)
{
    benchSetUpSampleDiscDrawing();
    static bool texturesLoaded = false;
    if (!texturesLoaded)
    {
        texturesLoaded = Graphics::loadTexGroup("@app:Textures/Particles/particles", *gHcDynamicMemory) != nullptr;
    }
    cMixEffectSystem system;
    SPSInit init = kDefaultParticleInit;
    init.miMaxParticlePages = 16;
    if (!texturesLoaded || !system.create() || !system.Init(&init))
    {
        state.SkipWithError("the particle textures or the particle library did not start");
        return;
    }
    system.mbSortedRendering = state.range(0) != 0;
    sMixEffect effect;
    mixBuild(system, effect);
    // The display manager's break-point callback would let the held frame
    // run; the frames here are dropped, not shown.
    const GXBreakPtCallback displayCallback = GXSetBreakPtCallback(nullptr);
    // Until the particles live and die at their steady rate the frames are
    // stepped and drawn but their commands dropped, not run; then one copy
    // clears the embedded frame buffer as a shown frame's would.
    for (int i = 0; i <= kMixLife + 20; ++i)
    {
        mixHeldFrame(system);
        GXHostReset();
    }
    mixCopyOut();
    mixRaster();
    gMixProcess = gMixRender = {};
    sMixThreadClock::duration cpu{};
    sMixThreadClock::duration raster{};
    for (auto _ : state)
    {
        cpu += mixHeldFrame(system);
        state.PauseTiming();
        raster += mixRaster();
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["process_ms"] = mixMs(gMixProcess) / frames;
    state.counters["render_ms"] = mixMs(gMixRender) / frames;
    state.counters["cpu_ms"] = mixMs(cpu) / frames;
    state.counters["raster_ms"] = mixMs(raster) / frames;
    state.counters["sprites"] = PARTICLE_MANAGER.CountParticles(effect.mSprite.GetID());
    state.counters["trails"] = PARTICLE_MANAGER.CountParticles(effect.mTrail.GetID());
    state.counters["meshes"] = PARTICLE_MANAGER.CountParticles(effect.mMesh.GetID());
    // The library lets go of the particles before their descriptors go.
    system.CParticleInterface::Shutdown();
    GXSetBreakPtCallback(displayCallback);
}
BENCHMARK(BM_MixedParticleFrame)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
