// Particle churn: every iteration creates a pool's worth of particles (4,096,
// an unthrottled type), steps the particle world once and deletes them all,
// oldest first, as particles usually die. Beside it the same work on a plain
// array of records: initialise, move, clear.

#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int kPoolSize = 4096;

// A descriptor that does nothing in the step, so that the step measures the
// pool and the frame, not a test double's records.
class CQuietDescriptor : public CParticleDescriptor
{
public:
    void InitParticle(CParticle*) override {}
    bool ProcessParticle(CParticle*) override { return false; }
    void RenderParticle(CParticle*) override {}
};

void BM_ParticlePoolCreateStepDelete(benchmark::State& state)
{
    CTestParticleInterface pi;
    if (!pi.Init(nullptr))
    {
        state.SkipWithError("particle pool could not start");
        return;
    }
    CQuietDescriptor pd;
    std::vector<CParticle*> made(kPoolSize);
    for (auto _ : state)
    {
        for (CParticle*& p : made)
        {
            p = PARTICLE_MANAGER.AddParticle(&pd, 0, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(pi.Process(1.0f, true));
        for (CParticle* p : made)
        {
            PARTICLE_MANAGER.DeleteParticle(p);
        }
        benchmark::ClobberMemory();
    }
    if (made.back() == nullptr)
    {
        state.SkipWithError("the pool refused a particle");
    }
    state.SetItemsProcessed(state.iterations() * kPoolSize);
}
BENCHMARK(BM_ParticlePoolCreateStepDelete);

struct SPlainParticle
{
    float pos[4];
    float velocity[4];
    float life;
    int dead;
};

void BM_PlainArrayCreateStepDelete(benchmark::State& state)
{
    std::vector<SPlainParticle> records(kPoolSize);
    for (auto _ : state)
    {
        for (SPlainParticle& p : records)
        {
            p = SPlainParticle{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 100.0f, 0};
        }
        for (SPlainParticle& p : records)
        {
            for (int i = 0; i < 3; ++i)
            {
                p.pos[i] += p.velocity[i];
            }
            p.life -= 1.0f;
        }
        benchmark::ClobberMemory();
        for (SPlainParticle& p : records)
        {
            p.dead = 1;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoolSize);
}
BENCHMARK(BM_PlainArrayCreateStepDelete);

} // namespace
