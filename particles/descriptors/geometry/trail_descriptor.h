#pragma once

#include "particles/descriptors/textured_descriptor.h"

// One point of a trail: 60 bytes, after the block's 32-bit count of active
// points (a block of 4 + 60 n bytes for n slots).
struct STrailPoint
{
    FTVector mPosition;
    // Given by the caller; replaces the computed side vector when set.
    FTVector mDirection;
    // Added to the position every step (x, y and z).
    FTVector mDrift;
    // Width factor, and alpha factor in a fading tail.
    float mValue;
    std::int32_t mbActive;
    std::int32_t mbHasDirection;
};

static_assert(sizeof(STrailPoint) == 60 && alignof(STrailPoint) == 4, "trail points are 60-byte records");

// A textured ribbon through a ring of recent points. Type 0 records the
// particle's position every whole step and shrinks point by point when it
// dies; type 1 is a beam laid every step from the particle to its frame's end
// point. The particle keeps its slot count in mAuxWord, the newest slot in
// miCount (head) and miAuxCount, and its texture row in mAccumulator.
class CPDTrail : public TTexturedDescriptor<CPDTrail>
{
public:
    int GetID() const override { return 8; }
    void InitParticle(CParticle* p) override;
    // Makes the point block (a type-1 trail once it has a frame).
    void InitialiseTrail(CParticle* p);
    // True when a beam has lost its frame.
    bool ProcessParticle(CParticle* p) override;
    void AddTrailPoint(CParticle* p, const FTVector& pos, const FTVector* direction, float value) override;
    void AddNoTrailPoint(CParticle* p) override;
    // Type 0 lives on for as many steps as it has points, losing one a step.
    void DieInYourOwnTime(CParticle* p) override;
    // The colour of the point of that age (0 the newest).
    void GetTrailCol(int age, float value, CParticle* p, FTColour& colour);
    void RenderParticle(CParticle* p) override;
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
    float mUEnd = 0.25f;
    float mVStep = 0.25f;
};
