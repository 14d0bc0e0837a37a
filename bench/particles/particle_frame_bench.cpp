// One frame of the particle world with 2,000 live sprites, 20 born and 20
// dying a frame: the step (Process), the depth sort of the render lists and
// the unsorted render pass into a primitive that only counts what it draws
// (12,000 vertices). Beside it the same frame done naively on a plain array:
// age and move, erase the dead, add the new, std::stable_sort by distance and
// write six vertices a particle.

#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include "bench/support/counting_primitive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kLive = 2000;
constexpr int kBornPerFrame = 20;
// Born before the step of its frame, a particle of life 100 lives 101 frames.
constexpr float kLifeAtBirth = 100.0f;

// A sprite as the frame sees it: nothing to do in its own step, one quad a
// particle when drawn.
class CBenchSprite : public CPDSimpleSprite
{
public:
    bool ProcessParticle(CParticle*) override { return false; }
    void RenderParticle(CParticle* p) override
    {
        mpBatch->Render(false, 0);
        mpBatch->AddQuad(p->mRenderDetails);
    }
    CParticleTexture* GetRenderTexture() override { return mpBatch; }
    void BatchProcessParticles() override { CParticleDescriptor::BatchProcessParticles(); }
    void BatchRenderParticles(bool living, CParticle* start, CParticle*& stop) override
    {
        CParticleDescriptor::BatchRenderParticles(living, start, stop);
    }

    CParticleTexture* mpBatch = nullptr;
};

class CBenchInterface : public CTestParticleInterface
{
public:
    CPSPrimitive* CreatePrimitive(int vertices) override { return new CCountingPrimitive(vertices, mDrawn); }
    void ReleasePrimitive(CPSPrimitive* primitive) override { delete primitive; }
    void SetAdditive() override {}

    long mDrawn = 0;
};

// A cheap, repeatable spread of positions and velocities.
struct SSpread
{
    std::uint32_t mState = 12345;
    float Next(float range)
    {
        mState = mState * 1664525u + 1013904223u;
        return (static_cast<float>(mState >> 8) / 16777216.0f - 0.5f) * range;
    }
};

void place(CParticle* p, SSpread& spread, float life)
{
    p->mLife = life;
    p->mPos = FTVector(spread.Next(200.0f), spread.Next(50.0f), spread.Next(200.0f), 0.0f);
    p->mVelocity = FTVector(spread.Next(0.2f), spread.Next(0.2f), spread.Next(0.2f), 0.0f);
    SParticleRenderDetails& d = p->mRenderDetails;
    d.mSpriteAxes[0] = p->mPos;
    d.mSpriteAxes[1] = FTVector(0.5f, 0.0f, 0.0f, 0.0f);
    d.mSpriteAxes[2] = FTVector(0.0f, 0.5f, 0.0f, 0.0f);
    d.mSpin = FTVector(0.0f, 0.0f, 1.0f, 1.0f);
    d.mMeshColour = FTColour{200, 180, 160, 255};
}

void BM_ParticleFrame(benchmark::State& state)
{
    CBenchInterface pi;
    pi.mbKeepDraws = false;
    pi.mCameras = {SPSBaseVector(0.0f, 10.0f, -150.0f, 1.0f)};
    // A pool four times the live count keeps sprites under the throttle.
    const SPSInit init = TestParticleInit(16, 512);
    if (!pi.Init(&init))
    {
        state.SkipWithError("particle pool could not start");
        return;
    }
    CBenchSprite sprite;
    sprite.mpBatch = CParticleTexture::GetTextureByName("spark.tga", eAlphaAdditive, "[NONE]", "");
    SSpread spread;
    // Lives 0 to 99, twenty of each: twenty die every frame.
    for (int i = 0; i < kLive; ++i)
    {
        place(PARTICLE_MANAGER.AddParticle(&sprite, 0, nullptr, nullptr), spread,
              static_cast<float>(i / kBornPerFrame));
    }
    long frames = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBornPerFrame; ++i)
        {
            CParticle* p = PARTICLE_MANAGER.AddParticle(&sprite, 0, nullptr, nullptr);
            if (p == nullptr)
            {
                state.SkipWithError("a birth was refused");
                break;
            }
            place(p, spread, kLifeAtBirth);
        }
        PARTICLE_MANAGER.Process(1.0f, 1);
        PARTICLE_MANAGER.sortParticles();
        PARTICLE_MANAGER.RenderOther();
        ++frames;
        pi.mCalls.clear();
    }
    if (PARTICLE_MANAGER.miNumLive != kLive || (frames > 0 && pi.mDrawn != frames * kLive * 6))
    {
        state.SkipWithError("the frame did not keep 2,000 sprites or did not draw 12,000 vertices");
    }
    state.counters["live"] = PARTICLE_MANAGER.miNumLive;
    state.counters["vertices"] = frames > 0 ? static_cast<double>(pi.mDrawn / frames) : 0.0;
    pi.Shutdown();
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

struct SNaiveParticle
{
    FTVector pos;
    FTVector velocity;
    float life;
    float key;
};

void BM_NaiveFrame(benchmark::State& state)
{
    SSpread spread;
    auto make = [&](float life)
    {
        SNaiveParticle p;
        p.pos = FTVector(spread.Next(200.0f), spread.Next(50.0f), spread.Next(200.0f), 0.0f);
        p.velocity = FTVector(spread.Next(0.2f), spread.Next(0.2f), spread.Next(0.2f), 0.0f);
        p.life = life;
        p.key = 0.0f;
        return p;
    };
    std::vector<SNaiveParticle> live;
    for (int i = 0; i < kLive; ++i)
    {
        live.push_back(make(static_cast<float>(i / kBornPerFrame)));
    }
    std::vector<SPSVertex> vertices(static_cast<std::size_t>(kLive) * 6);
    const FTVector camera(0.0f, 10.0f, -150.0f, 1.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kBornPerFrame; ++i)
        {
            live.push_back(make(kLifeAtBirth));
        }
        for (SNaiveParticle& p : live)
        {
            p.life = std::max(p.life - 1.0f, -1.0f);
            FTVector move = p.velocity;
            p.pos += move;
        }
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [](const SNaiveParticle& p) { return p.life <= -0.001f; }),
                   live.end());
        for (SNaiveParticle& p : live)
        {
            FTVector d;
            d.SetSub(p.pos, camera);
            p.key = d.x * d.x + d.y * d.y + d.z * d.z;
        }
        std::stable_sort(live.begin(), live.end(),
                         [](const SNaiveParticle& a, const SNaiveParticle& b) { return a.key > b.key; });
        std::size_t n = 0;
        for (const SNaiveParticle& p : live)
        {
            const float xs[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f};
            const float ys[6] = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f};
            for (int k = 0; k < 6 && n < vertices.size(); ++k)
            {
                vertices[n++] = SPSVertex{p.pos.x + xs[k], p.pos.y + ys[k], p.pos.z,
                                          0xFFA0B4C8u,     xs[k] + 0.5f,    0.5f - ys[k]};
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.counters["live"] = static_cast<double>(live.size());
}
BENCHMARK(BM_NaiveFrame)->Unit(benchmark::kMillisecond);

} // namespace
