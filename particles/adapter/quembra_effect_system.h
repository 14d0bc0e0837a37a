#pragma once

#include "foundation/files/file.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_interface.h"
#include "render/materials/explicit_state_material.h"

#include <cstdint>

class cFxMatrix4x4;
class cFxMemoryHeapBinned;
class cFxVector4;
class cHcPrimitiveSetDynamic;

// The game's side of the particle library: its memory (the main heap and the
// "QuembraMemory" heap), its one definition file at a time, the camera it
// faces sprites against, a flat world for ground and collision queries, its
// reports (a warning refuses the definition file being read, in one line;
// an error, a broken invariant of the library, stops the program) and the
// render resources of quembra_effect_resources.h. One instance, held by mIt
// and by the library's mPI; the game derives its own class, which names the
// two directory roots.
class cQuembraEffectSystem : public CParticleInterface
{
public:
    // The instance from construction to destruction. Set in the constructor's
    // body rather than by a singleton base: a base constructed after the
    // polymorphic interface part would cast this to a class not yet built.
    static inline cQuembraEffectSystem* mIt = nullptr;

    // The staging storage and the shared primitive set start with room for
    // this many vertices and grow together when a batch needs more.
    static constexpr int kSharedVertices = 16384;
    static constexpr int kDefaultHeapSize = 262144;
    // The "@app:" path of a definition file, terminator included.
    static constexpr int kPathSize = 256;
    static constexpr int kReadBufferSize = 1024;
    // Bytes in front of every Malloc block: its size, and room to keep the
    // caller's memory 16-byte aligned.
    static constexpr unsigned long kMallocHeader = 16;

    // heapSize -1 takes kDefaultHeapSize; a thread-safe heap serves the
    // dynamic allocations of levels built on the worker.
    cQuembraEffectSystem(int heapSize, bool threadSafe);
    ~cQuembraEffectSystem() override;

    // The shared primitive set and the staging storage; false when memory runs
    // out.
    bool create();
    // Destroys the shared set; the particles are the caller's to clear.
    void Shutdown() override;

    virtual bool IsMultiplayer() { return false; }
    virtual bool GetRenderImmediately() const { return true; }

    void PreCacheData() override {}
    CPSTexture* GetTexture(const char* name) override;
    CPSMesh* GetMesh(const char* name) override;
    void ReloadTexture(const char*) override {}
    void ReleaseTexture(CPSTexture* texture) override;
    void ReleaseMesh(CPSMesh* mesh) override;
    CPSPrimitive* CreatePrimitive(int vertices) override;
    void ReleasePrimitive(CPSPrimitive* primitive) override;
    CPSShader* CreateShader(const char* name) override;
    void SetAdditive() override { mBlendMode = cHcExplicitStateMaterial::ALPHA_MODE_ADD_NO_ALPHA; }
    void SetSubtractive() override { mBlendMode = cHcExplicitStateMaterial::ALPHA_MODE_SUBTRACT; }
    void SetModulate() override { mBlendMode = cHcExplicitStateMaterial::ALPHA_MODE_BLEND; }
    void SetPostProcessedFX(int) override { mBlendMode = cHcExplicitStateMaterial::ALPHA_MODE_BLEND; }
    const SPSBaseVector& GetCurrentCameraPos() const override { return mCameraPosition; }
    const SPSBaseMatrix& GetCurrentCameraOrientation() const override { return mCameraOrientation; }
    const SPSBaseMatrix& GetCurrentInverseCameraOrientation() const override { return mInverseCameraOrientation; }
    int GetCameraCount() const override { return 1; }
    const SPSBaseVector& GetCameraPos(int) const override { return mCameraPosition; }
    void* GetCurrentViewport() override { return nullptr; }
    float GetWaterHeight() override { return 50.0f; }
    // A flat plane at height 0: height 0, normal up, colour word 1.
    void GroundCheck(float x, float z, float* height, SPSBaseVector* normal, unsigned int* colour,
                     unsigned int param) override;
    float Collide(const SPSBaseVector&) override { return -999999.0f; }
    // A second open stops the program; a path that does not fit is refused.
    bool OpenFileForReading(const char* name) override;
    bool OpenFileForWriting(const char* name) override;
    bool ReadString(char* buffer, int size) override;
    void WriteString(const char* text) override;
    void CloseFile() override;
    const char* GetParticleSetDirectoryRoot() override { return "data\\ParticleSets\\"; }
    const char* GetMeshDirectoryRoot() override { return "@app:data\\Shapes\\Particles\\"; }
    float GetTime() override;
    float GetRenderFraction() override { return 1.0f; }
    void* Malloc(unsigned long size) override;
    void Free(void* p) override;
    void* DynamicMalloc(unsigned long size) override;
    void DynamicFree(void* p) override;
    void Prefetch(void*) override {}
    // Commits the block's pages in one call.
    void PrepareToFill(void* p, unsigned long size) override;
    // Stops the program: the library reports its own misuse here.
    void ReportError(const char* message) override;
    // A fault of the definition file being read: the file is refused in one
    // line, naming it, the set's reason and the line the reader stopped at,
    // when it closes. Outside a read, the message is that line.
    void ReportWarning(const char* message) override;
    bool NoParticles() override { return false; }

    // Before every draw: the main view's camera matrix and its translation.
    void setCameraOrientationAndPosition(const cFxMatrix4x4& m, const cFxVector4& pos);
    void setZTestType(eHcZTestType type) { mZTestType = type; }
    void setFoRPos(CValidatedFoR* handle, cFxVector4* p);
    // An orientation whose third axis is d (unnormalised).
    void setFoRDirection(CValidatedFoR& handle, const cFxVector4& d);

    // The staging storage that every primitive's Lock answers, and its room.
    SPSVertex* GetStaging() { return mpStaging; }
    int GetStagingCapacity() const { return miCapacity; }
    // Grows the staging storage and the shared set to hold count vertices;
    // false (both unchanged) when memory runs out.
    bool Reserve(int count);
    cHcPrimitiveSetDynamic* GetSharedSet() { return mpSharedSet; }
    eHcZTestType GetZTestType() const { return mZTestType; }
    bool GetDepthWrite() const { return mbDepthWrite; }
    cHcExplicitStateMaterial::eAlphaMode GetBlendMode() const { return mBlendMode; }
    cFxMemoryHeapBinned* GetDynamicHeap() { return mpDynamicHeap; }

private:
    cHcPrimitiveSetDynamic* mpSharedSet = nullptr;
    // The shared set's own buffer, in the engine's vertex layout.
    std::uint8_t* mpSetVertices = nullptr;
    SPSVertex* mpStaging = nullptr;
    int miCapacity = 0;
    float mCameraTransform[16] = {};
    SPSBaseMatrix mCameraOrientation{};
    SPSBaseMatrix mInverseCameraOrientation{};
    SPSBaseVector mCameraPosition{0.0f, 0.0f, 0.0f, 0.0f};
    cFxMemoryHeapBinned* mpDynamicHeap = nullptr;
    cFxFile mFile;
    // The open file's path, and where its reading is: the newlines read and
    // the line of the last text read (0 before any).
    char mFilePath[kPathSize] = {};
    int miNewlinesRead = 0;
    int miTextLine = 0;
    bool mbFileRefused = false;
    cHcExplicitStateMaterial::eAlphaMode mBlendMode = cHcExplicitStateMaterial::ALPHA_MODE_BLEND;
    bool mFileIsOpen = false;
    eHcZTestType mZTestType = HC_ZTEST_LESSEQUAL;
    bool mbDepthWrite = false;
};
