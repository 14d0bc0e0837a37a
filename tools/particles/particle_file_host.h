#pragma once

#include "particles/runtime/particle_interface.h"

#include <cstdio>
#include <string>
#include <vector>

// The particle library's platform for tools: definition files read from the
// host's file system (the set's root is empty, so a name is a host path),
// memory from the C heap, and render resources that draw nothing. Warnings
// and errors are kept for the tool to print; nothing stops the program.
class CParticleFileHost : public CParticleInterface
{
public:
    CParticleFileHost() = default;
    // Shuts the library down when Init succeeded.
    ~CParticleFileHost() override;
    CParticleFileHost(const CParticleFileHost&) = delete;
    CParticleFileHost& operator=(const CParticleFileHost&) = delete;

    bool Init(const SPSInit* init) override;
    void PreCacheData() override {}
    CPSTexture* GetTexture(const char* name) override;
    CPSMesh* GetMesh(const char* name) override;
    void ReloadTexture(const char*) override {}
    void ReleaseTexture(CPSTexture* texture) override;
    void ReleaseMesh(CPSMesh* mesh) override;
    CPSPrimitive* CreatePrimitive(int vertices) override;
    void ReleasePrimitive(CPSPrimitive* primitive) override;
    CPSShader* CreateShader(const char* name) override;
    void SetAdditive() override {}
    void SetSubtractive() override {}
    void SetModulate() override {}
    void SetPostProcessedFX(int) override {}
    const SPSBaseVector& GetCurrentCameraPos() const override { return mOrigin; }
    const SPSBaseMatrix& GetCurrentCameraOrientation() const override { return mIdentity; }
    const SPSBaseMatrix& GetCurrentInverseCameraOrientation() const override { return mIdentity; }
    int GetCameraCount() const override { return 1; }
    const SPSBaseVector& GetCameraPos(int) const override { return mOrigin; }
    void* GetCurrentViewport() override { return nullptr; }
    float GetWaterHeight() override { return 0.0f; }
    void GroundCheck(float x, float z, float* height, SPSBaseVector* normal, unsigned int* colour,
                     unsigned int param) override;
    float Collide(const SPSBaseVector&) override { return -999999.0f; }
    bool OpenFileForReading(const char* name) override;
    bool OpenFileForWriting(const char*) override { return false; }
    bool ReadString(char* buffer, int size) override;
    void WriteString(const char*) override {}
    void CloseFile() override;
    const char* GetParticleSetDirectoryRoot() override { return ""; }
    const char* GetMeshDirectoryRoot() override { return ""; }
    float GetTime() override { return 0.0f; }
    float GetRenderFraction() override { return 1.0f; }
    void* Malloc(unsigned long size) override;
    void Free(void* p) override;
    void* DynamicMalloc(unsigned long size) override { return Malloc(size); }
    void DynamicFree(void* p) override { Free(p); }
    void Prefetch(void*) override {}
    void ReportError(const char* message) override { mReports.emplace_back(message); }
    void ReportWarning(const char* message) override { mReports.emplace_back(message); }
    bool NoParticles() override { return true; }

    // Every warning and error, in order.
    std::vector<std::string> mReports;

    // A line whose first word is no token, which the library passes over
    // without a word (as the game does) and the rewritten file leaves out.
    // Of a file that reads, these are the lines of descriptor bodies.
    struct SSkippedLine
    {
        int miLine; // counted from 1
        std::string mToken;
    };
    std::vector<SSkippedLine> mSkippedLines;

private:
    void NoteLine(int line, const char* text);

    std::FILE* mpFile = nullptr;
    int miLineEnds = 0;          // read so far in the open file
    int miNumberLinesToCome = 0; // of a number in the second form
    bool mbInitialised = false;
    SPSBaseVector mOrigin{0.0f, 0.0f, 0.0f, 1.0f};
    SPSBaseMatrix mIdentity{FTMatrix::Identity};
};
