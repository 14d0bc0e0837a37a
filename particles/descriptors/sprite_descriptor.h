#pragma once

#include "particles/descriptors/textured_descriptor.h"

// A camera-facing textured quad per particle. Fields are named after their
// file tokens; the defaults are a new sprite's.
class CPDSimpleSprite : public TTexturedDescriptor<CPDSimpleSprite>
{
public:
    ~CPDSimpleSprite() override;
    int GetID() const override { return 1; }
    const char* GetTypeName() override { return "Simple Sprite"; }
    const char* GetShortName() override { return "SPR"; }
    void ConvertFromV1ToV2() override;

    // Turns a newly placed particle to face its way; nothing yet.
    void OrientateSprite(CParticle*) {}
    // Picks the texture cells of the animation; the cells come with the
    // sprite's drawing.
    void EvaluateUVs(int textureNumber, int textureSize);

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
    // What the last EvaluateUVs was given.
    int miUVTextureNumber = 0;
    int miUVTextureSize = 2;
};
