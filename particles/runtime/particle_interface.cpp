/*
 * Implements the shared core of the platform interface: one instance registered in mPI, the
 * building and tearing down of pools, lists, textures and two scratch vertex buffers, and the
 * per-frame clock. Process advances mTime, works out whether the frame is a tick and hands the
 * step to the particle manager. Render runs the mesh pass and then either the sorted or the
 * unsorted particle pass. Init must succeed before Process, Render or AddParticle are used, and
 * Shutdown undoes Init. Many hooks here are defaults that do nothing or return fixed answers.
 */
#include "particles/runtime/particle_interface.h"

#include "particles/format/particle_set.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/particle_list.h"
#include "particles/runtime/particle_manager.h"

#include <cmath>
#include <cstdint>

constinit CParticleInterface* CParticleInterface::mPI = nullptr;
constinit SParticleLODParameters CParticleInterface::mDefaultParticleLODParameters{
    false, {1.0f, 30.0f, 300.0f, 30.0f, 300.0f}};

namespace
{
// Bytes of one SPSVertex: x, y, z, colour, u, v.
constexpr unsigned long kVertexBytes = 24;
// A step of this size or less only moves the clock.
constexpr float kSmallestStep = 0.0001f;
} // namespace

CParticleInterface::CParticleInterface()
    : mbSortedRendering(false), mbIncreaseFrameOnRender(true),
      mbSortOnRender(true), mpTempVertices{nullptr, nullptr}, mPrevTime(0.0f), mTime(0.0f),
      mbTimeReset(false), mpExtraShaderParams(nullptr), muMaxParticlePages(0), muParticlePageSize(0)
{
    if (mPI != nullptr)
    {
        // While this object is being built the call reaches the interface's
        // own ReportError, which does nothing; the new instance replaces the
        // old one either way.
        ReportError("Particle Interface instantiated multiple times");
    }
    mPI = this;
}

CParticleInterface::~CParticleInterface()
{
    mPI = nullptr;
}

bool CParticleInterface::Init(const SPSInit* init)
{
    // A given init with a page count or page size of zero or less is refused before anything is
    // built. A null init takes kDefaultParticleInit.
    if (init != nullptr && (init->miMaxParticlePages <= 0 || init->miParticlePageSize <= 0))
    {
        return false;
    }
    CParticleTexture::InitAll();
    PARTICLE_MANAGER.ResetPool();
    if (init != nullptr)
    {
        SetParticlePageSize(static_cast<unsigned int>(init->miParticlePageSize));
        SetMaxParticlePages(static_cast<unsigned int>(init->miMaxParticlePages));
        PARTICLE_MANAGER.mInit = *init;
    }
    else
    {
        SetParticlePageSize(static_cast<unsigned int>(kDefaultParticleInit.miParticlePageSize));
        SetMaxParticlePages(static_cast<unsigned int>(kDefaultParticleInit.miMaxParticlePages));
        PARTICLE_MANAGER.mInit = kDefaultParticleInit;
        // The stored init records what the getters report after the setters ran.
        PARTICLE_MANAGER.mInit.miMaxParticlePages = static_cast<std::int32_t>(GetMaxParticlePages());
        PARTICLE_MANAGER.mInit.miParticlePageSize = static_cast<std::int32_t>(GetParticlePageSize());
    }

    // The product is computed in 64 bits. For example, 1000 pages of 5000 records give 5,000,000,
    // and any product above UINT32_MAX is refused instead of being truncated for
    // CParticleList::Init.
    const std::uint64_t records =
        static_cast<std::uint64_t>(GetMaxParticlePages()) * static_cast<std::uint64_t>(GetParticlePageSize());
    // The steps are chained with &&, so a failure skips the later ones. The dummy texture must
    // exist once InitAll has run.
    bool built = CParticleTexture::mDummyTexture != nullptr && records <= UINT32_MAX &&
                 PARTICLE_MANAGER.BuildPages(GetMaxParticlePages()) &&
                 CParticleList::Init(static_cast<unsigned int>(records));
    // This runs whether or not the build succeeded.
    PARTICLE_SET.SetEmpty();
    if (built)
    {
        for (SPSVertex*& buffer : mpTempVertices)
        {
            // Each buffer holds GetTemporaryVertexBufferSize vertices of 24 bytes. Both
            // allocations are attempted even when the first fails, and Shutdown frees whichever
            // one exists.
            buffer = static_cast<SPSVertex*>(Malloc(GetTemporaryVertexBufferSize() * kVertexBytes));
            built = built && buffer != nullptr;
        }
    }
    if (!built)
    {
        // The interface's own shut-down, not an override: it frees exactly
        // what was built so far.
        CParticleInterface::Shutdown();
        return false;
    }
    // The clock restarts only after a complete build.
    mPrevTime = 0.0f;
    mTime = 0.0f;
    mbTimeReset = false;
    return true;
}

void CParticleInterface::Shutdown()
{
    PARTICLE_MANAGER.ClearAllParticles();
    PARTICLE_MANAGER.DestroyPages();
    CParticleList::Term();
    PARTICLE_SET.ClearAllPDs();
    CParticleTexture::ShutdownAll();
    PARTICLE_SET.SetEmpty();
    CParticleTexture::ShutdownAll();
    for (SPSVertex*& buffer : mpTempVertices)
    {
        // Null buffers are skipped, so Shutdown also works after a partial Init.
        if (buffer != nullptr)
        {
            Free(buffer);
        }
        buffer = nullptr;
    }
}

bool CParticleInterface::Process(float step, float scale)
{
    PreCacheData();
    CheckParticleLighting(step * scale);
    // Tick example: going from 2.9 to 3.1 compares fmod 0.9 >= 0.1 and ticks; going from 2.2 to
    // 2.5 compares 0.2 >= 0.5 and does not.
    mPrevTime = mTime;
    // After a reset by AddParticle on an empty pool, the clock stays at 0 for this frame instead
    // of adding the step.
    if (mbTimeReset)
    {
        mbTimeReset = false;
    }
    else
    {
        mTime += step;
    }
    // A tick is a frame in which the time reached or crossed a whole number, or
    // did not move.
    const bool tick =
        std::fmod(static_cast<double>(mPrevTime), 1.0) >= std::fmod(static_cast<double>(mTime), 1.0);
    // A step of zero or below also ends here, returning false after lighting and the clock were
    // updated.
    if (step <= kSmallestStep)
    {
        return false;
    }
    return Process(step, tick);
}

bool CParticleInterface::Process(float step, bool tick)
{
    return PARTICLE_MANAGER.Process(step, tick ? 1 : 0);
}

void CParticleInterface::Render()
{
    if (mbIncreaseFrameOnRender)
    {
        increaseFrameNumber();
    }
    PreCacheData();
    prepareRenderMeshes();
    PARTICLE_MANAGER.RenderMeshes();
    completeRenderMeshes();
    prepareRenderParticles();
    // Meshes are always drawn first. Particles then take the sorted pass, sorted here only when
    // mbSortOnRender is set, or else RenderOther.
    if (mbSortedRendering)
    {
        if (mbSortOnRender)
        {
            sortParticles();
        }
        PARTICLE_MANAGER.RenderSortedParticles();
    }
    else
    {
        PARTICLE_MANAGER.RenderOther();
    }
    completeRenderParticles();
}

void CParticleInterface::increaseFrameNumber()
{
    ++PARTICLE_MANAGER.miFrameNumber;
}

void CParticleInterface::sortParticles()
{
    PARTICLE_MANAGER.sortParticles();
}

float CParticleInterface::getSquareDistanceToClosestCamera(const SPSBaseVector& p) const
{
    const int count = GetCameraCount();
    float closest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const SPSBaseVector& camera = GetCameraPos(i);
        const float dx = p.x - camera.x;
        const float dy = p.y - camera.y;
        const float dz = p.z - camera.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        // The first camera sets the starting minimum, and with no cameras the answer is 0.
        if (i == 0 || distance < closest)
        {
            closest = distance;
        }
    }
    return closest;
}

int CParticleInterface::CacheCommandToken(const char*)
{
    return -1;
}

int CParticleInterface::HandleCommand(const char*, const SPSBaseVector&, const SPSBaseMatrix&)
{
    return 0;
}

int CParticleInterface::HandleCommand(int, const SPSBaseVector&, const SPSBaseMatrix&)
{
    return 0;
}

CParticle* CParticleInterface::AddParticle(CParticleDescriptor* pd, CValidatedFoR* handle,
                                           const SPSBaseVector& pos, bool trackTime, bool important,
                                           CPSLight* light)
{
    // An empty pool restarts the clock: mTime goes to 0, and the next Process keeps it there
    // instead of adding its step.
    if (PARTICLE_MANAGER.CountParticles(-1) == 0)
    {
        mTime = 0.0f;
        mbTimeReset = true;
    }
    return PARTICLE_MANAGER.AddParticle(pd, handle, pos, trackTime ? 1 : 0, important ? 1 : 0, nullptr,
                                        light);
}

void CParticleInterface::DoInterpolation()
{
    PreCacheData();
    PARTICLE_MANAGER.DoInterpolation();
}

bool CParticleInterface::LoadAll(const char* name, bool append)
{
    // Any nonzero result from the set counts as success.
    return PARTICLE_SET.LoadAllFromDisk(name, append ? 1 : 0) != 0;
}

CParticleDescriptor* CParticleInterface::GetPD(const char* space, const char* name)
{
    return PARTICLE_SET.GetPD(space, name);
}
