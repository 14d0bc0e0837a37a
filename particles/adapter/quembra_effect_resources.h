#pragma once

#include "foundation/text/string.h"
#include "particles/render/platform_resources.h"
#include "platform/gx/gx.h"

#include <cstdint>

class cHcExplicitStateMaterial;
class cHcGeometry;
class cHcShader;
class cHcTexture;
class cQuembraEffectSystem;

// A particle texture: the engine texture named by the text after the last
// backslash, cut at its first full stop, drawn with the shader "PrelitSingle"
// through a material of its own.
class cQuembraEffectTexture : public CPSTexture
{
public:
    static constexpr int kNameSize = 256;

    explicit cQuembraEffectTexture(const char* name);
    ~cQuembraEffectTexture() override;
    cQuembraEffectTexture(const cQuembraEffectTexture&) = delete;
    cQuembraEffectTexture& operator=(const cQuembraEffectTexture&) = delete;
    void SelectTexture() override;
    // Makes the material; the shader given is not looked at.
    void SetAttachedShader(CPSShader* shader) override;

    cHcTexture* GetTexture() const { return mpTexture; }
    const char* GetName() const { return mName; }
    cHcExplicitStateMaterial* GetMaterial() const { return mpMaterial; }

    // The material of the texture selected last.
    static cHcExplicitStateMaterial* mCurrentMaterial;

private:
    char mName[kNameSize];
    cHcExplicitStateMaterial* mpMaterial = nullptr;
    cHcTexture* mpTexture = nullptr;
};

// The library's named shaders are placeholders: every particle draws with
// "PrelitSingle".
class cQuembraEffectShader : public CPSShader
{
public:
    static constexpr int kNameSize = 200;

    explicit cQuembraEffectShader(const char* name);
    ~cQuembraEffectShader() override;
    void SetParam(const char*, void*, unsigned int) override {}
    void SetTexParam(const char*, CPSTexture*) override {}
    void SetTechnique(const char*) override {}
    void SetParam(unsigned int, void*, unsigned int) override {}
    void SetTexParam(unsigned int, CPSTexture*) override {}
    void ResetParams() override {}
    // Stops the program: "Not implemented yet".
    void SetTechnique(unsigned int id) override;
    int GetParamId(const char*) override { return 0; }
    int GetParamIdBySemantic(const char*, unsigned int) override { return -1; }
    // Stops the program: "Not implemented yet".
    int GetTechniqueId(const char* name) override;
    const char* GetTechniqueName() override { return mTechnique; }
    const char* GetName() override { return mName; }

    cHcShader* GetEngineShader() const { return mpEngineShader; }

private:
    char mName[kNameSize];
    char mTechnique[kNameSize];
    cHcShader* mpEngineShader = nullptr;
};

// A primitive drawn through the system's shared set. Every primitive locks
// the same staging storage, so one is written and drawn before the next is
// locked; the storage grows (with the shared set) to what a primitive asks of
// Resize, and Lock answers null when it cannot.
class cQuembraEffectPrimitive : public CPSPrimitive
{
public:
    explicit cQuembraEffectPrimitive(cQuembraEffectSystem& system) : mSystem(system) {}
    SPSVertex* Lock() override;
    void Unlock() override { mbLocked = false; }
    void SetNumVerts(int count) override { miNumVerts = count; }
    void Resize(int vertices) override;
    // Draws the vertices held (never more than the storage holds) with the
    // current material, the system's blend mode and depth test.
    void Render(CPSShader* shader) override;
    bool GetRenderImmediately() const override { return true; }

    int GetNumVerts() const { return miNumVerts; }
    bool IsLocked() const { return mbLocked; }

private:
    cQuembraEffectSystem& mSystem;
    int miNumVerts = 0;
    int miSize = 0;
    bool mbLocked = false;
};

// A mesh loaded from the mesh root followed by the base name of the name given.
class cQuembraEffectMesh : public CPSMesh
{
public:
    cQuembraEffectMesh(const char* root, const char* name);
    ~cQuembraEffectMesh() override;
    cQuembraEffectMesh(const cQuembraEffectMesh&) = delete;
    cQuembraEffectMesh& operator=(const cQuembraEffectMesh&) = delete;
    const char* GetName() override { return nullptr; }
    float GetRadius() override { return 1.0f; }
    const SPSBaseVector& GetCentre() override { return mCentre; }
    void Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation, const CParticle*) override
    {
        Render(pos, orientation);
    }
    void Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation) override;

    // The path the geometry was loaded from, and the geometry (null when it
    // did not load).
    const cFxString<char>& GetLoadedPath() const { return mLoadedPath; }
    cHcGeometry* GetGeometry() const { return mpGeometry; }

private:
    cFxString<char> mLoadedPath;
    cHcGeometry* mpGeometry = nullptr;
    SPSBaseVector mCentre{0.0f, 0.0f, 0.0f, 0.0f};
};
