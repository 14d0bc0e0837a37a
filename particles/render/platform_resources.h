#pragma once

#include "particles/runtime/particle_maths.h"

#include <cstdint>

// The platform objects that texture batches draw with. The library only
// declares them; the game's adapter implements them.

class CPSShader;
class CParticle;

// One vertex handed to a platform primitive. The colour is a value, never
// memory read as a word: A * 2^24 + B * 2^16 + G * 2^8 + R of the particle's
// colour, so red is its low byte.
struct SPSVertex
{
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

static_assert(sizeof(SPSVertex) == 24, "vertex buffers are sized at 24 bytes a vertex");

// The vertex colour of a particle colour: its bytes as a word, reversed.
inline std::uint32_t VertexColour(const FTColour& c)
{
    return static_cast<std::uint32_t>(c.a) << 24 | static_cast<std::uint32_t>(c.b) << 16 |
           static_cast<std::uint32_t>(c.g) << 8 | c.r;
}

// A growable vertex store drawn as one triangle strip.
class CPSPrimitive
{
public:
    virtual ~CPSPrimitive() = default;
    // Storage for at least as many vertices as the last Resize (or the
    // creation) asked for, keeping what was written before.
    virtual SPSVertex* Lock() = 0;
    virtual void Unlock() = 0;
    // How many vertices the next Render draws.
    virtual void SetNumVerts(int count) = 0;
    virtual void Resize(int vertices) = 0;
    // Draws the stored vertices as one triangle strip with the selected
    // texture, the current blend mode and the shader (none when null).
    virtual void Render(CPSShader* shader) = 0;
    // True when a platform's primitives share one vertex store: batches are
    // then drawn as soon as a strip ends.
    virtual bool GetRenderImmediately() const = 0;
};

class CPSTexture
{
public:
    virtual ~CPSTexture() = default;
    virtual void SelectTexture() = 0;
    virtual void SetAttachedShader(CPSShader* shader) = 0;
    virtual int GetWidth() { return 0; }
    virtual int GetHeight() { return 0; }
};

class CPSShader
{
public:
    virtual ~CPSShader() = default;
    virtual void SetParam(const char* name, void* values, unsigned int bytes) = 0;
    virtual void SetTexParam(const char* name, CPSTexture* texture) = 0;
    virtual void SetTechnique(const char* name) = 0;
    virtual void SetParam(unsigned int id, void* values, unsigned int bytes) = 0;
    virtual void SetTexParam(unsigned int id, CPSTexture* texture) = 0;
    virtual void ResetParams() = 0;
    virtual void SetTechnique(unsigned int id) = 0;
    virtual int GetParamId(const char* name) = 0;
    virtual int GetParamIdBySemantic(const char* semantic, unsigned int index) = 0;
    virtual int GetTechniqueId(const char* name) = 0;
    virtual const char* GetTechniqueName() = 0;
    virtual const char* GetName() = 0;
};

// Per-particle shader values that the game attaches to an effect; a batch
// applies them to its shader when it draws. Nothing deletes them through this
// interface.
class CPSExtraShaderParams
{
public:
    virtual void ApplyToShader(CPSShader* shader) = 0;

protected:
    ~CPSExtraShaderParams() = default;
};

// A mesh that mesh descriptors draw at a particle.
class CPSMesh
{
public:
    virtual ~CPSMesh() = default;
    virtual const char* GetName() = 0;
    virtual float GetRadius() = 0;
    virtual const SPSBaseVector& GetCentre() = 0;
    virtual void Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation, const CParticle* p) = 0;
    virtual void Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation) = 0;
};

// A light a particle may carry; only lit quads read it.
class CPSLight
{
public:
    // 0 a point light, 1 a directional light.
    std::int32_t miType;
    FTVector mPos;
    FTVector mDirection;
    // Red in bits 16 to 23, green 8 to 15, blue 0 to 7; the top byte is not read.
    std::uint32_t muAmbient;
    std::uint32_t muDiffuse;
    float mRange;
    // Attenuation c0 + c1 * t + c2 * t^2 of a point light.
    float mC0, mC1, mC2;
};
