#pragma once

#include "particles/runtime/memory_base.h"

#include <cstdint>

class CParticleDescriptor;
class CPSExtraShaderParams;
class CPSLight;
class CPSPrimitive;
class CPSShader;
class CPSTexture;
class CShaderParams;
struct SParticleRenderDetails;
struct SPSVertex;

inline constexpr int kTextureNameSize = 200;

// The four corners of a quad in strip order (P - A + B, P + A + B, P - A - B,
// P + A - B, with u0 or u1 and v0 or v1 to match); colours left unset.
void QuadCorners(const SParticleRenderDetails& details, SPSVertex (&corner)[4]);

// The blend mode of a batch, set before each draw. Descriptors store their
// "Blend_Mode" plus one.
enum EAlphaType : int
{
    eAlphaNone = 0,
    eAlphaAdditive = 1,
    eAlphaModulate = 2,
    eAlphaModulate2 = 3,
    eAlphaPostProcessed = 4,
    eAlphaSubtractive = 5,
};

// A render batch: one combination of texture name, blend mode, shader and
// technique. It gathers quads and strips into one triangle strip, joined by
// doubled vertices, in a primitive that grows and never shrinks, and draws it
// with one call when flushed. It also keeps the descriptors that have live
// particles and draw through it (its active descriptors). All batches hang on
// one list, the dummy batch (no texture) last; batches live from InitAll to
// ShutdownAll.
class CParticleTexture : public CMemoryBase
{
public:
    // Frees every batch, then makes the dummy batch; mDummyTexture stays null
    // when it cannot be allocated.
    static void InitAll();
    // Releases every batch's primitive and texture and frees the batches.
    static void ShutdownAll();
    // The batch of this combination, made when there is none; null only when
    // memory runs out. Names are cut to 199 characters before comparing, and
    // compared without regard to case; the shader name "[NONE]" means none.
    static CParticleTexture* GetTextureByName(const char* name, EAlphaType alphaType, const char* shaderName,
                                              const char* techniqueName);
    // Ends the per-particle path: draws the current batch with extra as its
    // particles' parameters and leaves no batch current.
    static void FlushRendering(CPSExtraShaderParams* extra);
    // Draws every batch that holds vertices and has a texture and a primitive.
    static void DrawAllTextures();
    // Exchanges bytes 0 and 2.
    static std::uint32_t SwizzleABGR2ARGB(std::uint32_t word);
    // Rotates right by one byte.
    static std::uint32_t SwizzleRGBA2ARGB(std::uint32_t word);
    // 0 within 1.24726e-37 squared of the light.
    static float VertDistToLight(const SPSVertex& vertex, const CPSLight& light);

    // Makes this batch the current one of the per-particle path, drawing the
    // one that was current before; the arguments are not used.
    void Render(bool, int);
    // The next vertex opens a new strip.
    void StartStrip();
    void AddVertex(const SPSVertex* vertex);
    // Closes the strip by repeating its last vertex; nothing on an empty batch.
    void EndStrip();
    // One quad as a strip of four corners, six vertices in all.
    void AddQuad(const SParticleRenderDetails& details);
    // One quad with its corners lit by the light, nearest corner first.
    void AddLitQuad(const SParticleRenderDetails& details, const CPSLight* light);
    // Draws at once when the platform renders immediately.
    void OnEndOfTriStrip();

    // Links d as the last active descriptor; d must be off every list.
    void Activate(CParticleDescriptor* d);
    // Unlinks d and clears its links.
    void Deactivate(CParticleDescriptor* d);

    char mName[kTextureNameSize];
    char mShortName[kTextureNameSize];
    CParticleTexture* mpNext;
    CParticleDescriptor* mpFirstActiveDescriptor;
    CParticleDescriptor* mpLastActiveDescriptor;
    // The head of the copy of the active list taken at the start of a
    // processing pass.
    CParticleDescriptor* mpFirstProcessDescriptor;
    CPSPrimitive* mpPrimitive;
    std::int32_t mbPrimitiveLocked;
    int mNumVertsAllocated;
    SPSVertex* mpLockedVerts;
    int mNumVerts;
    CPSTexture* mpTexture;
    CPSShader* mpShader;
    // Borrowed from the code that draws.
    CShaderParams* mpShaderParams;
    CPSExtraShaderParams* mpExtraShaderParams;
    EAlphaType mAlphaType;
    std::int32_t mbStartingStrip;

    static CParticleTexture* mFirstParticleTexture;
    static CParticleTexture* mDummyTexture;
    static CParticleTexture* mpCurrentTexture;

private:
    // Draws the vertices with the texture, blend mode and shader, and empties
    // the batch.
    void flush();
    // Room for one more vertex in locked storage; false when the platform
    // gives none.
    bool prepareAppend();
    void append(const SPSVertex& vertex);
};
