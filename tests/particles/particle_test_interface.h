#pragma once

// The platform side of the particle library for tests, benchmarks and fuzz
// targets: a counting heap per allocator (blocks outstanding, refusal after a
// number of allocations), cameras, a clock, textures, shaders and primitives
// that record what the library asks of them, and a log of every call in
// order. Descriptors for tests come with it.

#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/render/shader_params.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CTestParticleInterface;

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

// A texture known by its name; selecting it makes it the texture of the next
// draw.
class CTestTexture : public CPSTexture
{
public:
    CTestTexture(CTestParticleInterface& pi, std::string name) : mPI(pi), mName(std::move(name)) {}
    void SelectTexture() override;
    void SetAttachedShader(CPSShader* shader) override;

    CTestParticleInterface& mPI;
    std::string mName;
    CPSShader* mpAttachedShader = nullptr;
};

// A shader that answers parameter ids from the interface's table (-1 for a
// name it does not hold) and logs what it is given.
class CTestShader : public CPSShader
{
public:
    CTestShader(CTestParticleInterface& pi, std::string name) : mPI(pi), mName(std::move(name)) {}
    void SetParam(const char* name, void* values, unsigned int bytes) override;
    void SetTexParam(const char* name, CPSTexture* texture) override;
    void SetTechnique(const char* name) override;
    void SetParam(unsigned int id, void* values, unsigned int bytes) override;
    void SetTexParam(unsigned int id, CPSTexture* texture) override;
    void ResetParams() override;
    void SetTechnique(unsigned int id) override;
    int GetParamId(const char* name) override;
    int GetParamIdBySemantic(const char* semantic, unsigned int index) override;
    int GetTechniqueId(const char* name) override;
    const char* GetTechniqueName() override { return mTechnique.c_str(); }
    const char* GetName() override { return mName.c_str(); }

    CTestParticleInterface& mPI;
    std::string mName;
    std::string mTechnique;
};

// One Render of a primitive: the texture selected and the shader, by name
// ("" for none), and the vertices drawn.
struct STestDraw
{
    std::string mTexture;
    std::string mShader;
    std::vector<SPSVertex> mVertices;
};

// A vertex store of the size last asked for, kept across Resize; Render
// keeps a copy of what it draws in the interface's mDraws.
class CTestPrimitive : public CPSPrimitive
{
public:
    CTestPrimitive(CTestParticleInterface& pi, int vertices);
    SPSVertex* Lock() override;
    void Unlock() override;
    void SetNumVerts(int count) override;
    void Resize(int vertices) override;
    void Render(CPSShader* shader) override;
    bool GetRenderImmediately() const override;

    CTestParticleInterface& mPI;
    std::vector<SPSVertex> mStore;
    int miNumVerts = 0;
    bool mbLocked = false;
};

class CTestMesh : public CPSMesh
{
public:
    explicit CTestMesh(std::string name) : mName(std::move(name)) {}
    const char* GetName() override { return mName.c_str(); }
    float GetRadius() override { return 1.0f; }
    const SPSBaseVector& GetCentre() override { return mCentre; }
    void Render(const SPSBaseVector&, const SPSBaseMatrix&, const CParticle*) override {}
    void Render(const SPSBaseVector&, const SPSBaseMatrix&) override {}

    std::string mName;
    SPSBaseVector mCentre{0.0f, 0.0f, 0.0f, 0.0f};
};

class CTestExtraShaderParams : public CPSExtraShaderParams
{
public:
    CTestExtraShaderParams(CTestParticleInterface& pi, std::string name) : mPI(pi), mName(std::move(name)) {}
    void ApplyToShader(CPSShader* shader) override;

    CTestParticleInterface& mPI;
    std::string mName;
};

// A descriptor for tests of any base type: it counts the library's calls into
// it, sets the flag every descriptor type sets (new particles become children
// of their effect's root), and, with a batch, draws each particle's render
// details as a quad (lit when the particle carries a light) as a sprite does.
template <class Base> class TTestDescriptor : public Base
{
public:
    TTestDescriptor() { this->muFlags |= kPDFlagParentIsRoot; }
    ~TTestDescriptor() override
    {
        if (mpShaderParams != nullptr)
        {
            delete mpShaderParams;
        }
    }

    void InitParticle(CParticle*) override { ++miInitCalls; }
    bool ProcessParticle(CParticle* p) override
    {
        mProcessed.push_back(p);
        if (mOnProcess)
        {
            mOnProcess(p);
        }
        return mbProcessAnswer;
    }
    void RenderParticle(CParticle* p) override
    {
        mRendered.push_back(p);
        if (mOnRender)
        {
            mOnRender(p);
        }
        if (mpBatch != nullptr)
        {
            mpBatch->Render(false, 0);
            if (p->mpLight != nullptr)
            {
                mpBatch->AddLitQuad(p->mRenderDetails, p->mpLight);
            }
            else
            {
                mpBatch->AddQuad(p->mRenderDetails);
            }
        }
    }
    void CheckNeedsToExistAtAll(CParticle*) override { ++miExistChecks; }
    CShaderParams* GetShaderParams() override { return mpShaderParams; }
    CParticleTexture* GetRenderTexture() override
    {
        return mpBatch != nullptr ? mpBatch : Base::GetRenderTexture();
    }

    int miInitCalls = 0;
    int miExistChecks = 0;
    // What ProcessParticle answers (true: the particle is dead).
    bool mbProcessAnswer = false;
    // Run on every processed particle after it is recorded.
    std::function<void(CParticle*)> mOnProcess;
    // Run on every drawn particle before its quad is added.
    std::function<void(CParticle*)> mOnRender;
    std::vector<CParticle*> mProcessed;
    std::vector<CParticle*> mRendered;
    // The batch the descriptor draws through; set before its first particle.
    CParticleTexture* mpBatch = nullptr;
    // Owned, as a textured descriptor owns its set.
    CShaderParams* mpShaderParams = nullptr;
};

// A descriptor answering any type number. A type number of 1 promises a
// CPDSimpleSprite: use CTestSprite for particles that the frame steps.
class CTestParticleDescriptor : public TTestDescriptor<CParticleDescriptor>
{
public:
    explicit CTestParticleDescriptor(int id = 0) : miId(id) {}
    int GetID() const override { return miId; }

    int miId;
};

// A sprite whose own behaviour is replaced by the counting descriptor's: the
// frame's tests see the base batch loops call ProcessParticle and
// RenderParticle per particle.
class CTestSprite : public TTestDescriptor<CPDSimpleSprite>
{
public:
    void BatchProcessParticles() override { CParticleDescriptor::BatchProcessParticles(); }
    void BatchRenderParticles(bool living) override { CParticleDescriptor::BatchRenderParticles(living); }
    void BatchRenderParticles(bool living, CParticle* start, CParticle*& stop) override
    {
        CParticleDescriptor::BatchRenderParticles(living, start, stop);
    }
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
    void prepareRenderParticles() override { Record("prepareRenderParticles"); }
    void completeRenderParticles() override { Record("completeRenderParticles"); }
    void prepareRenderMeshes() override { Record("prepareRenderMeshes"); }
    void completeRenderMeshes() override { Record("completeRenderMeshes"); }
    void increaseFrameNumber() override;
    void sortParticles() override;
    void PreCacheData() override { Record("PreCacheData"); }
    // A new texture object for every name but those in mMissingTextures.
    CPSTexture* GetTexture(const char* name) override;
    // A mesh that answers its name; kept until the interface goes.
    CPSMesh* GetMesh(const char* name) override;
    void ReloadTexture(const char*) override {}
    void ReleaseTexture(CPSTexture* texture) override;
    void ReleaseMesh(CPSMesh*) override {}
    CPSPrimitive* CreatePrimitive(int vertices) override;
    void ReleasePrimitive(CPSPrimitive* primitive) override;
    CPSShader* CreateShader(const char* name) override;
    void SetAdditive() override { Record("SetAdditive"); }
    void SetSubtractive() override { Record("SetSubtractive"); }
    void SetModulate() override { Record("SetModulate"); }
    void SetPostProcessedFX(int effect) override { Record("SetPostProcessedFX " + std::to_string(effect)); }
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
    // Writes the ground height, normal and colour set below into the
    // out-pointers given, and logs the query as "GroundCheck x z hnc param"
    // with a - for each out-pointer not given.
    void GroundCheck(float x, float z, float* height, SPSBaseVector* normal, unsigned int* colour,
                     unsigned int param) override;
    float Collide(const SPSBaseVector&) override { return mCollideLimit; }
    // Opens the entry of mFiles named exactly name; false for none or when a
    // file is open.
    bool OpenFileForReading(const char* name) override;
    bool OpenFileForWriting(const char*) override { return false; }
    // As the game's: white space skipped, one line without its end.
    bool ReadString(char* buffer, int size) override;
    void WriteString(const char*) override {}
    void CloseFile() override { mpOpenFile = nullptr; }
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

    // Definition files by path, as OpenFileForReading is asked for them.
    std::map<std::string, std::string> mFiles;
    // Every path OpenFileForReading was asked for.
    std::vector<std::string> mOpened;
    const std::string* mpOpenFile = nullptr;
    std::size_t mReadPos = 0;
    // Every mesh name GetMesh was asked for.
    std::vector<std::string> mMeshNames;

    // Every logged call, in order: the hooks by name, the platform objects'
    // calls with their arguments ("SetNumVerts 6", "Render 6 fx", ...).
    std::vector<std::string> mCalls;
    // The tick of every Process(step, tick) call.
    std::vector<bool> mTicks;
    std::vector<std::string> mErrors;
    std::vector<std::string> mWarnings;
    // Every primitive Render, when mbKeepDraws is set.
    std::vector<STestDraw> mDraws;
    bool mbKeepDraws = true;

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
    bool mbGroundWritesHeight = true;
    SPSBaseVector mGroundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    unsigned int muGroundColour = 0xFFFFFFFFu;
    bool mbNoParticles = false;
    // What the primitives answer to GetRenderImmediately.
    bool mbRenderImmediately = true;
    // Names GetTexture has no texture for.
    std::set<std::string> mMissingTextures;
    // The ids the shaders give parameter names.
    std::map<std::string, int> mParamIds;
    // The texture of the next draw.
    CTestTexture* mpSelectedTexture = nullptr;
    int miLivePrimitives = 0;

    int CountCalls(const std::string& name) const;
    void Record(std::string call) { mCalls.push_back(std::move(call)); }

    // Descriptors for tests that live as long as this interface: the
    // shut-down in the destructor still finds the descriptors of the
    // particles it returns to the pool.
    CTestParticleDescriptor& MakeDescriptor(int id = 0) { return mDescriptors.emplace_back(id); }
    CTestSprite& MakeSprite() { return mSprites.emplace_back(); }

private:
    bool mbInitialised = false;
    std::deque<CTestTexture> mTextures;
    std::deque<CTestMesh> mMeshes;
    std::deque<CTestShader> mShaders;
    // Destroyed after the destructor's body has shut the library down.
    std::deque<CTestParticleDescriptor> mDescriptors;
    std::deque<CTestSprite> mSprites;
};

// A pool of pages x size records with the default limits.
SPSInit TestParticleInit(int pages, int size);
