#include "tests/particles/particle_test_interface.h"

#include <algorithm>
#include <new>

void* STestHeap::Allocate(unsigned long size)
{
    if (mAllowance == 0)
    {
        ++miRefused;
        return nullptr;
    }
    // Aligned for any object, as the platform's Malloc promises.
    void* p = ::operator new (size == 0 ? 1 : size, std::align_val_t{16}, std::nothrow);
    if (p == nullptr)
    {
        ++miRefused;
        return nullptr;
    }
    if (mAllowance > 0)
    {
        --mAllowance;
    }
    ++miGranted;
    mBlocks.emplace(p, size);
    mGrantedSizes.push_back(size);
    return p;
}

void STestHeap::Release(void* p)
{
    if (p == nullptr)
    {
        return;
    }
    auto found = mBlocks.find(p);
    if (found == mBlocks.end())
    {
        ++miBadFrees;
        return;
    }
    mBlocks.erase(found);
    ::operator delete (p, std::align_val_t{16});
}

unsigned long STestHeap::OutstandingBytes() const
{
    unsigned long bytes = 0;
    for (const auto& block : mBlocks)
    {
        bytes += block.second;
    }
    return bytes;
}

CTestParticleInterface::~CTestParticleInterface()
{
    if (mbInitialised)
    {
        CParticleInterface::Shutdown();
    }
}

bool CTestParticleInterface::Init(const SPSInit* init)
{
    record("Init");
    mbInitialised = CParticleInterface::Init(init);
    return mbInitialised;
}

void CTestParticleInterface::Shutdown()
{
    record("Shutdown");
    CParticleInterface::Shutdown();
    mbInitialised = false;
}

bool CTestParticleInterface::Process(float step, bool tick)
{
    record("Process(step, tick)");
    mTicks.push_back(tick);
    return CParticleInterface::Process(step, tick);
}

void CTestParticleInterface::increaseFrameNumber()
{
    record("increaseFrameNumber");
    CParticleInterface::increaseFrameNumber();
}

void CTestParticleInterface::sortParticles()
{
    record("sortParticles");
    CParticleInterface::sortParticles();
}

CPSPrimitive* CTestParticleInterface::CreatePrimitive(int)
{
    record("CreatePrimitive");
    return nullptr;
}

void CTestParticleInterface::GroundCheck(float, float, float* height, SPSBaseVector* normal,
                                         unsigned int* colour, unsigned int)
{
    record("GroundCheck");
    if (height != nullptr)
    {
        *height = mGroundHeight;
    }
    if (normal != nullptr)
    {
        *normal = mGroundNormal;
    }
    if (colour != nullptr)
    {
        *colour = muGroundColour;
    }
}

int CTestParticleInterface::CountCalls(const std::string& name) const
{
    return static_cast<int>(std::count(mCalls.begin(), mCalls.end(), name));
}

SPSInit TestParticleInit(int pages, int size)
{
    SPSInit init = kDefaultParticleInit;
    init.miMaxParticlePages = pages;
    init.miParticlePageSize = size;
    return init;
}

bool CTestParticleDescriptor::ProcessParticle(CParticle* p)
{
    mProcessed.push_back(p);
    if (mOnProcess)
    {
        mOnProcess(p);
    }
    return mbProcessAnswer;
}
