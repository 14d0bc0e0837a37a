#pragma once

// The platform side of the particle library for tests, benchmarks and fuzz
// targets: a counting heap per allocator (blocks outstanding, refusal after a
// number of allocations), cameras, a clock, and a record of the hooks the
// library calls. Descriptors for tests come with it.

#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// One allocator of the double: every block granted and not yet freed, with its
// size. allowance is the number of further allocations to grant (negative:
// no limit); once it runs out every allocation is refused.
struct STestHeap
{
    std::unordered_map<void*, unsigned long> mBlocks;
    long mAllowance = -1;
    int miGranted = 0;
    int miRefused = 0;
    // Frees of a pointer this heap never granted (or granted and freed).
    int miBadFrees = 0;
    // The size of every granted block, in order.
    std::vector<unsigned long> mGrantedSizes;

    void* Allocate(unsigned long size);
    void Release(void* p);
    std::size_t Outstanding() const { return mBlocks.size(); }
    unsigned long OutstandingBytes() const;
};

// A descriptor of any type number for tests: it counts the library's calls into
// it and sets the flag every descriptor type sets (new particles become
// children of their effect's root).
class CTestParticleDescriptor : public CParticleDescriptor
{
public:
    explicit CTestParticleDescriptor(int id = 0) : miId(id) { muFlags |= kPDFlagParentIsRoot; }

    int GetID() const override { return miId; }
    void InitParticle(CParticle*) override { ++miInitCalls; }
    bool ProcessParticle(CParticle* p) override;
    void RenderParticle(CParticle* p) override { mRendered.push_back(p); }
    void CheckNeedsToExistAtAll(CParticle*) override { ++miExistChecks; }

    int miId;
    int miInitCalls = 0;
    int miExistChecks = 0;
    // What ProcessParticle answers (true: the particle is dead).
    bool mbProcessAnswer = false;
    // Run on every processed particle after it is recorded.
    std::function<void(CParticle*)> mOnProcess;
    std::vector<CParticle*> mProcessed;
    std::vector<CParticle*> mRendered;
};

class CTestParticleInterface : public CParticleInterface
{
public:
    CTestParticleInterface() = default;
    // Shuts the library down when Init succeeded and Shutdown was not called,
    // as the game's adapter does.
    ~CTestParticleInterface() override;

    using CParticleInterface::Process;

    bool Init(const SPSInit* init) override;
    void Shutdown() override;
    bool Process(float step, bool tick) override;
    void prepareRenderParticles() override { record("prepareRenderParticles"); }
    void completeRenderParticles() override { record("completeRenderParticles"); }
    void prepareRenderMeshes() override { record("prepareRenderMeshes"); }
    void completeRenderMeshes() override { record("completeRenderMeshes"); }
    void increaseFrameNumber() override;
    void sortParticles() override;
    void PreCacheData() override { record("PreCacheData"); }
    CPSTexture* GetTexture(const char*) override { return nullptr; }
    CPSMesh* GetMesh(const char*) override { return nullptr; }
    void ReloadTexture(const char*) override {}
    void ReleaseTexture(CPSTexture*) override { record("ReleaseTexture"); }
    void ReleaseMesh(CPSMesh*) override {}
    CPSPrimitive* CreatePrimitive(int) override;
    void ReleasePrimitive(CPSPrimitive*) override { record("ReleasePrimitive"); }
    CPSShader* CreateShader(const char*) override { return nullptr; }
    void SetAdditive() override { record("SetAdditive"); }
    void SetSubtractive() override { record("SetSubtractive"); }
    void SetModulate() override { record("SetModulate"); }
    void SetPostProcessedFX(int) override { record("SetPostProcessedFX"); }
    const SPSBaseVector& GetCurrentCameraPos() const override { return mCurrentCameraPos; }
    const SPSBaseMatrix& GetCurrentCameraOrientation() const override { return mCameraOrientation; }
    const SPSBaseMatrix& GetCurrentInverseCameraOrientation() const override
    {
        return mInverseCameraOrientation;
    }
    int GetCameraCount() const override { return static_cast<int>(mCameras.size()); }
    const SPSBaseVector& GetCameraPos(int index) const override
    {
        return mCameras.at(static_cast<size_t>(index));
    }
    void* GetCurrentViewport() override { return nullptr; }
    float GetWaterHeight() override { return 0.0f; }
    void GroundCheck(float x, float z, float* height, SPSBaseVector* normal, unsigned int* colour,
                     unsigned int param) override;
    float Collide(const SPSBaseVector&) override { return mCollideLimit; }
    bool OpenFileForReading(const char*) override { return false; }
    bool OpenFileForWriting(const char*) override { return false; }
    bool ReadString(char*, int) override { return false; }
    void WriteString(const char*) override {}
    void CloseFile() override {}
    float GetTime() override { return mClock; }
    float GetRenderFraction() override { return mRenderFraction; }
    void* Malloc(unsigned long size) override { return mMain.Allocate(size); }
    void Free(void* p) override { mMain.Release(p); }
    void* DynamicMalloc(unsigned long size) override { return mDynamic.Allocate(size); }
    void DynamicFree(void* p) override { mDynamic.Release(p); }
    void Prefetch(void*) override {}
    void ReportError(const char* message) override { mErrors.emplace_back(message); }
    void ReportWarning(const char* message) override { mWarnings.emplace_back(message); }
    bool NoParticles() override { return mbNoParticles; }

    // Hook calls by name, in order.
    std::vector<std::string> mCalls;
    // The tick of every Process(step, tick) call.
    std::vector<bool> mTicks;
    std::vector<std::string> mErrors;
    std::vector<std::string> mWarnings;

    STestHeap mMain;
    STestHeap mDynamic;

    std::vector<SPSBaseVector> mCameras;
    SPSBaseVector mCurrentCameraPos{0.0f, 0.0f, 0.0f, 1.0f};
    SPSBaseMatrix mCameraOrientation{FTMatrix::Identity};
    SPSBaseMatrix mInverseCameraOrientation{FTMatrix::Identity};
    float mClock = 0.0f;
    float mRenderFraction = 1.0f;
    float mCollideLimit = 0.0f;
    float mGroundHeight = 0.0f;
    SPSBaseVector mGroundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    unsigned int muGroundColour = 0xFFFFFFFFu;
    bool mbNoParticles = false;

    int CountCalls(const std::string& name) const;

    // A descriptor for tests that lives as long as this interface: the
    // shut-down in the destructor still finds the descriptors of the particles
    // it returns to the pool.
    CTestParticleDescriptor& MakeDescriptor(int id = 0) { return mDescriptors.emplace_back(id); }

private:
    void record(const char* name) { mCalls.emplace_back(name); }

    bool mbInitialised = false;
    // Destroyed after the destructor's body has shut the library down.
    std::deque<CTestParticleDescriptor> mDescriptors;
};

// A pool of pages x size records with the default limits.
SPSInit TestParticleInit(int pages, int size);
