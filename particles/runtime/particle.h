#pragma once

#include "particles/runtime/particle_maths.h"

#include <cstdint>

class CParticleDescriptor;
class CParticleFoR;
class CParticleList;
class CPSMesh;
class CPSLight;
class CPSExtraShaderParams;

// What sprite drawing hands to a texture batch for one quad: the centre and
// two half-axes, the texture rectangle, the colour and the drawn half sizes.
struct SParticleRenderDetails
{
    // Centre, first half-axis, second half-axis.
    FTVector mSpriteAxes[3];
    // Sprites: the texture rectangle u0, v0, u1, v1; meshes: rotation rates.
    FTVector mSpin;
    // Sprites: the quad's colour; meshes: the particle's colour.
    FTColour mMeshColour;
    float mSpriteAux[2];
};

// One pooled particle. Life counts down one step's worth per step and never
// below -1 by ageing; a life in (-2, -0.001] dies at the next tick; -2 or less
// neither ages nor dies. The per-type fields (mScale to mAuxWord, the pompom
// fields, mpMesh, mRenderDetails) belong to the descriptor type that owns the
// particle; the pool only clears them at creation.
class CParticle
{
public:
    CParticle() = default;
    ~CParticle();
    CParticle(const CParticle&) = delete;
    CParticle& operator=(const CParticle&) = delete;

    // Releases what the particle holds: its data block, its place in a pompom's
    // count, its child list and its place in its descriptor's list.
    void ShutDown();
    void SetDescriptor(CParticleDescriptor* pd);
    CParticleDescriptor* GetDescriptor() const { return mpDescriptor; }
    // The descriptor's render-mode mask; 1 without a descriptor or for mask 0.
    unsigned int getRenderModes() const;
    // Replaces the data block by a fresh one of size bytes; false when refused.
    bool AllocateDataMemory(int size);
    // The position in world space (w of out untouched when in a frame).
    void GetWorldPos(FTVector& out) const;
    // Creates an empty child list when there is none; the size is not used.
    void InitChildList(unsigned int size);
    // The nearest extra shader parameters up the parent chain, or null.
    CPSExtraShaderParams* GetExtraShaderParams() const;

    CParticle* mpPrev = nullptr;
    CParticle* mpNext = nullptr;
    FTMatrix mOrientation{FTMatrix::Identity};
    FTVector mPos{ZERO_FTVector};
    FTVector mVelocity{ZERO_FTVector};
    CParticleFoR* mpFoR = nullptr;
    CParticleDescriptor* mpDescriptor = nullptr;
    CParticle* mpPomPomSource = nullptr;
    CParticleList* mpChildList = nullptr;
    CParticle* mpParent = nullptr;
    float mLife = 0.0f;
    std::int32_t mbDead = 0;
    std::int32_t mbSortChildren = 0;
    CParticle* mpManagerNext = nullptr;
    CParticle* mpManagerPrev = nullptr;
    float mScale = 0.0f;
    float mRenderScale = 0.0f;
    float mAccumulator = 0.0f;
    float mCameraDistSq = 0.0f;
    std::int16_t miAuxCount = 0;
    std::int16_t miCount = 0;
    std::uint32_t mAuxWord = 0;
    float mRandom = 0.0f;
    float mPomPomColourPos = 0.0f;
    void* mpData = nullptr;
    CPSMesh* mpMesh = nullptr;
    // Written by every descriptor type's InitParticle, never by the pool; a
    // pompom keeps its count of live children here.
    float mBirthTime = 0.0f;
    SParticleRenderDetails mRenderDetails{};
    // Null means: ask the parent.
    CPSExtraShaderParams* mpExtraShaderParams = nullptr;
    std::uint32_t muLightColour = 0;
    float mLightTimer = 0.0f;
    std::uint32_t muLightPeriod = 0;
    CPSLight* mpLight = nullptr;
};
