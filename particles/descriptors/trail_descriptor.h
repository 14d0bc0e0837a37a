/*
 * Defines the trail descriptor type, a TTexturedDescriptor, so its blend mode, shader, technique,
 * parameters and texture come from the shared texture lines. Its own values are ribbon width,
 * point count, wiggle, gravity, fading, links to two other descriptors and a texture frame grid.
 * Reading and writing go through the row table from Rows() and the BeginRead, EndRead, ReadCustom
 * and WriteCustom hooks, and CollectLinks gathers the descriptor pointers.
 */
#pragma once

#include "particles/descriptors/textured_descriptor.h"

// A textured ribbon along the recent positions of a particle.
class CPDTrail : public TTexturedDescriptor<CPDTrail>
{
public:
    int GetID() const override { return 8; }
    const char* GetTypeName() override { return "Trail"; }
    const char* GetShortName() override { return "TRL"; }
    unsigned int PropagateRenderModesFromLeaves() override;
    void forceSortOrderRecursive(int order) override;
    void setRenderInReflectionRecursive() override;

    static std::span<const TFieldRow<CPDTrail>> Rows();
    void BeginRead();
    void EndRead();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);

    float Width = 1.0f;
    float Start_Width = 0.0f;
    int Num_Points = 10;
    // Colour_Range and Impact_Spawnee point at other descriptors rather than holding values, and
    // are null by default.
    CParticleDescriptor* Colour_Range = nullptr;
    float Wiggle_Factor = 0.0f;
    float Disperse_Rate = 0.0f;
    float GravityScalar = 0.0f;
    int Life = -2;
    int Taper_Start = 0;
    int Width_With_Life = 0;
    int Type = 0;
    CParticleDescriptor* Impact_Spawnee = nullptr;
    int Transmit_FoR = 1;
    int Fade_Point = 0;
    int Use_Segment_Length = 0;
    float SegmentLength = 10.0f;
    int Manual_Wiggle_Enabled = 0;
    CNumber Wiggle_Length{0.0f};
    CNumber Yaw_Length{0.0f};
    int Flat = 0;
    int Fade_Tail = 1;
    int Trail_Tile = 0;
    int X_Frame_Num = 4;
    int X_Frame_Start = 0;
    int X_Frame_Count = 1;
    int Y_Frame_Num = 4;
    int Y_Frame_Start = 0;
    int Y_Frame_Count = 1;
    float Anim_Speed = 1.0f;
    // The texture span derived after reading.
    float mUStart = 0.0f;
    // Both defaults, 0.25, equal one cell of the default 4 by 4 frame grid: 1 / X_Frame_Num and 1
    // / Y_Frame_Num.
    float mUEnd = 0.25f;
    float mVStep = 0.25f;
};
