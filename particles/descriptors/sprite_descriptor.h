#pragma once

#include "particles/descriptors/textured_descriptor.h"

class CParticleFoR;

// A textured quad per particle. Fields are named after their file tokens; the
// defaults are a new sprite's.
//
// How a sprite uses the per-type fields of its particles: mScale and
// mRenderScale are the current radii along the quad's two axes, mAccumulator
// the animation frame counted from Texture_Number, miCount the visibility
// word (bits 0 to 3 the stagger slot, 16 visible in the main view, 32 in
// another view, 64 test on the next chance), and the render details the quad
// as last drawn (centre and half-axes, texture rectangle, colour, radii).
class CPDSimpleSprite : public TTexturedDescriptor<CPDSimpleSprite>
{
public:
    ~CPDSimpleSprite() override;
    int GetID() const override { return 1; }
    const char* GetTypeName() override { return "Simple Sprite"; }
    const char* GetShortName() override { return "SPR"; }
    void ConvertFromV1ToV2() override;

    void InitParticle(CParticle* p) override;
    // One step of one particle (its first, in the frame it is made); never asks
    // for its death.
    bool ProcessParticle(CParticle* p) override;
    // The per-particle drawing path; nothing unless sorted rendering is on.
    void RenderParticle(CParticle* p) override;
    // Marks a new particle too small to be seen to die.
    void CheckNeedsToExistAtAll(CParticle* p) override;
    // What this step's update does to the particle's vertical velocity.
    float GetVerticalAcceleration(CParticle* p) override;
    // Pushes every particle within radius of centre by strength times its
    // offset from centre.
    void DynamicParticleForce(const SPSBaseVector& centre, float strength, float radius) override;
    // One step of every particle; unlike ProcessParticle it also applies the
    // impulses and a pompom's scale.
    void BatchProcessParticles() override;
    // Appends every visible particle as a strip of its own.
    void BatchRenderParticles(bool living) override;
    // Appends the visible particles from first while their extra shader
    // parameters equal first's; resume gets the first particle not looked at,
    // null at the end of the list.
    void BatchRenderParticles(bool living, CParticle* first, CParticle*& resume) override;
    // The alpha factor, 0 to 255, of a particle large on screen.
    virtual int FadeLargeParticles(CParticle* p);

    void BatchRenderParticles2(bool living);
    // Sets the texture rectangle of new particles to the atlas cell of the
    // layout code; the whole texture without a batch or for cell -1.
    void EvaluateUVs(int cell, int layout);
    // Moves the particle back into the wrap-around box.
    void DoParticleWrap(CParticle* p);
    // Axis_Aligned 7 only: turns a new particle to lie on the ground below it.
    void OrientateSprite(CParticle* p);
    // Non-zero when the particle is to be drawn in this view.
    int DetermineVisibility(CParticle* p, CParticleFoR* frame, int slot, int mask, const FTVector* camPos,
                            const FTVector& frameOffset);
    void CalcParticleColour(CParticle* p, int frameRotates, float lifeFraction,
                            const FTMatrix* frameOrientation, const FTVector& viewDir);
    // Writes the quad's half-axes as unit-size directions (mode 6 also moves
    // the centre).
    void CalcParticleGeometry(CParticle* p, float lifeFraction, const FTVector* camPos,
                              const FTVector& viewDir, const FTVector& screenX, const FTVector& screenY,
                              int frameRotates, const FTMatrix* frameOrientation);
    // The alpha factor, 0 to 255, near the faces of the wrap-around box.
    int CalculateWrapAlpha(CParticle* p);

    static std::span<const TFieldRow<CPDSimpleSprite>> Rows();
    void BeginRead();
    void EndRead();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);

    // The radii read as one "Radius": written back that way.
    bool mbUniformRadius = true;
    CNumber RadiusX{0.5f};
    CNumber RadiusY{0.5f};
    float Final_RadiusX = 0.0f;
    float Final_RadiusY = 0.0f;
    CNumber TexUGenMin{0.0f};
    CNumber TexVGenMin{0.0f};
    CNumber TexUGenMax{1.0f};
    CNumber TexVGenMax{1.0f};
    // Life in steps; the step varies each particle's life by up to Life_Pct
    // steps either way.
    int Life = 100;
    float Life_Pct = 0.0f;
    float GravityScalar = 0.0f;
    int Bounce = 0;
    int Fade_Col = 1;
    float View_Fade_Dist = 0.0f;
    CParticleDescriptor* Modifier = nullptr;
    CParticleDescriptor* Colour_Range = nullptr;
    int Texture_Number = 0;
    int Texture_Size = 2;
    float Velocity_Damp = 1.0f;
    int Axis_Aligned = 0;
    int Anim_Type = 0;
    int End_Frame = 0;
    float Anim_Speed = 1.0f;
    int Random_Start_Frame = 0;
    CNumber Length{1.0f};
    int Two_D = 0;
    CNumber Rotation{0.0f};
    int Position_From_Bottom = 0;
    float LOD_Bias = 1.0f;
    int Fade_Large_Particles = 1;
    float Min_Fade_Out = 0.3f;
    float Max_Fade_Out = 0.5f;
    float Wrapping_Box = -1.0f;
    float Wrapping_Box_Alpha_Band = 0.0f;
    // Made (with the library's fixed memory) only for a non-zero value.
    CNumber* X_Impulse = nullptr;
    CNumber* Y_Impulse = nullptr;
    // The texture rectangle u0, v0, u1, v1 of new particles.
    FTVector mUVs{0.0f, 0.0f, 1.0f, 1.0f};
};

// The blend class a sprite's colour is prepared for: 1 for Blend_Mode 3,
// else the mode itself.
inline int ParticleBlendTypeRenderAs(int m)
{
    return m == 3 ? 1 : m;
}

// The texture rectangle of cell of the atlas layout code (0 to 4 from a table
// filled on first use; other cells and codes by the same formula).
void AnimatedCellUVs(long long cell, int layout, FTVector& out);

// Cells 0 to 63 of the layouts 0 to 4, as u0, v0, u1, v1.
extern float animating_uvs[5][64][4];
extern bool animating_uvs_initialised;
void init_animating_uvs();
