#pragma once

#include "particles/runtime/particle_maths.h"

#include <cstdint>

class CParticle;
class CParticleDescriptor;
class CValidatedFoR;
class CPSTexture;
class CPSMesh;
class CPSPrimitive;
class CPSShader;
class CPSLight;
class CPSExtraShaderParams;
struct SPSVertex;

// The start-up parameters. The limits are per mille of the pool; Init copies the
// block in force into the particle manager.
struct SPSInit
{
    std::int32_t miMaxParticlePages;
    std::int32_t miParticlePageSize;
    std::int32_t miSpriteHardLimit;
    std::int32_t miSpriteSoftLimit;
    std::int32_t miSpriteDropoutPeriod;
    std::int32_t miSpriteDropoutBase;
    std::int32_t miTrailHardLimit;
    std::int32_t miTrailSoftLimit;
    std::int32_t miTrailDropoutPeriod;
    std::int32_t miTrailDropoutBase;
    std::int32_t miEmitterHardLimit;
    std::int32_t miEmitterSoftLimit;
    std::int32_t miEmitterDropoutPeriod;
    std::int32_t miEmitterDropoutBase;
};

// The block Init uses when it is given none.
inline constexpr SPSInit kDefaultParticleInit{8,   512, 700, 400, 300, 400, 800,
                                              600, 200, 600, 900, 800, 100, 101};

// Level-of-detail settings read by trail and procedural-mesh drawing.
struct SParticleLODParameters
{
    bool mbForceLowestLOD;
    float mParams[5];
};

// The shader name that means no shader.
inline constexpr char kNoShaderString[] = "[NONE]";

// The particle library's one door to the platform, and the platform's one door
// to the library. Exactly one object of a derived class exists at a time; mPI
// holds it. Operations without a library body are supplied by the platform
// adapter. Everything here runs on one thread; the library takes no lock.
class CParticleInterface
{
public:
    CParticleInterface();
    virtual ~CParticleInterface();

    virtual bool Init(const SPSInit* init);
    virtual void Shutdown();
    virtual bool Process(float step, float scale);
    virtual void Render();
    virtual void prepareRenderParticles() {}
    virtual void completeRenderParticles() {}
    virtual void prepareRenderMeshes() {}
    virtual void completeRenderMeshes() {}
    virtual void increaseFrameNumber();
    virtual void sortParticles();
    virtual void PreCacheData() = 0;
    virtual CPSTexture* GetTexture(const char* name) = 0;
    virtual CPSMesh* GetMesh(const char* name) = 0;
    virtual void ReloadTexture(const char* name) = 0;
    virtual void ReleaseTexture(CPSTexture* texture) = 0;
    virtual void ReleaseMesh(CPSMesh* mesh) = 0;
    virtual CPSPrimitive* CreatePrimitive(int vertices) = 0;
    virtual void ReleasePrimitive(CPSPrimitive* primitive) = 0;
    virtual unsigned int GetDefaultPrimitiveVertexSize() const { return 100; }
    virtual CPSShader* CreateShader(const char* name) = 0;
    virtual void SetAdditive() = 0;
    virtual void SetSubtractive() = 0;
    virtual void SetModulate() = 0;
    virtual void SetPostProcessedFX(int effect) = 0;
    virtual const SPSBaseVector& GetCurrentCameraPos() const = 0;
    virtual const SPSBaseMatrix& GetCurrentCameraOrientation() const = 0;
    virtual const SPSBaseMatrix& GetCurrentInverseCameraOrientation() const = 0;
    virtual int GetCameraCount() const = 0;
    virtual const SPSBaseVector& GetCameraPos(int index) const = 0;
    // The smallest squared distance (x, y, z) from p to any camera; 0 without one.
    virtual float getSquareDistanceToClosestCamera(const SPSBaseVector& p) const;
    virtual void* GetCurrentViewport() = 0;
    virtual float GetWaterHeight() = 0;
    // Each out-pointer may be null and is then not written.
    virtual void GroundCheck(float x, float z, float* height, SPSBaseVector* normal, unsigned int* colour,
                             unsigned int param) = 0;
    virtual float Collide(const SPSBaseVector& pos) = 0;
    virtual bool OpenFileForReading(const char* name) = 0;
    virtual bool OpenFileForWriting(const char* name) = 0;
    // Reads one line.
    virtual bool ReadString(char* buffer, int size) = 0;
    virtual void WriteString(const char* text) = 0;
    virtual void CloseFile() = 0;
    virtual const char* GetParticleSetDirectoryRoot() { return "ParticleSets\\"; }
    virtual const char* GetMeshDirectoryRoot() { return "Meshes\\"; }
    // -1: no cached token.
    virtual int CacheCommandToken(const char* command);
    virtual int HandleCommand(const char* command, const SPSBaseVector& pos,
                              const SPSBaseMatrix& orientation);
    virtual int HandleCommand(int token, const SPSBaseVector& pos, const SPSBaseMatrix& orientation);
    virtual void CommandDeath(int) {}
    virtual void RenderDebugSphere(const SPSBaseVector&) {}
    virtual float GetTime() = 0;
    // In [0, 1].
    virtual float GetRenderFraction() = 0;
    // Memory aligned for any object; null when refused.
    virtual void* Malloc(unsigned long size) = 0;
    virtual void Free(void* p) = 0;
    virtual void* DynamicMalloc(unsigned long size) = 0;
    virtual void DynamicFree(void* p) = 0;
    // A hint; may do nothing.
    virtual void Prefetch(void* p) = 0;
    // A hint that the size bytes at p are about to be written whole; may do
    // nothing.
    virtual void PrepareToFill(void*, unsigned long) {}
    virtual unsigned int GetParticlePageSize() const { return muParticlePageSize; }
    virtual unsigned int GetMaxParticlePages() const { return muMaxParticlePages; }
    virtual void SetParticlePageSize(unsigned int size) { muParticlePageSize = size; }
    virtual void SetMaxParticlePages(unsigned int pages) { muMaxParticlePages = pages; }
    virtual void ReportError(const char*) {}
    virtual void ReportWarning(const char* message) = 0;
    // True refuses every particle made through the frame-of-reference form of
    // AddParticle.
    virtual bool NoParticles() = 0;
    virtual bool HasBeedInitialised() { return true; }
    virtual unsigned int GetTemporaryVertexBufferSize() const { return 50; }
    // One step of the particle world; true while any particle is alive.
    virtual bool Process(float step, bool tick);

    // The game's way to start an effect. A particle added to an empty system
    // restarts the interface time at 0.
    CParticle* AddParticle(CParticleDescriptor* pd, CValidatedFoR* handle, const SPSBaseVector& pos,
                           bool trackTime, bool important, CPSLight* light);
    void DoInterpolation();
    bool LoadAll(const char* name, bool append);
    CParticleDescriptor* GetPD(const char* space, const char* name);
    // Refreshes the ground light samples.
    void CheckParticleLighting(float elapsed);

    static CParticleInterface* GetPI() { return mPI; }

    static CParticleInterface* mPI;
    static SParticleLODParameters mDefaultParticleLODParameters;

    bool mbSortedRendering;
    bool mbIncreaseFrameOnRender;
    bool mbSortOnRender;
    // Two scratch buffers of GetTemporaryVertexBufferSize() vertices each.
    SPSVertex* mpTempVertices[2];
    float mPrevTime;
    float mTime;
    bool mbTimeReset;
    CPSExtraShaderParams* mpExtraShaderParams;
    unsigned int muMaxParticlePages;
    unsigned int muParticlePageSize;
};
