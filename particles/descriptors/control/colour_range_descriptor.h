#pragma once

#include "particles/descriptors/linked_descriptor.h"

// A colour table that sprites and meshes name in their colour fields,
// evaluated by CParticleDescriptor::GetColour: start, end and transition
// colours, each channel an animated number.
class CPDColourRange : public TLinkedDescriptor<CPDColourRange>
{
public:
    CPDColourRange() { UpdateConstantColours(); }
    int GetID() const override { return 5; }
    const char* GetTypeName() override { return "ColourRange"; }
    const char* GetShortName() override { return "COL"; }
    unsigned int PropagateRenderModesFromLeaves() override { return 0; }
    // The constant colours are computed again before the answer.
    CParticleDescriptor* GetLink(int index, float& weight) override;
    void DeleteReferences(CParticleDescriptor* d) override;
    // The constant colours and the colour mode.
    void onDataReady() override;

    static std::span<const TFieldRow<CPDColourRange>> Rows();
    void CollectLinks(SLinks& links);
    // For each colour whose four numbers have no function: its packed bytes
    // (255 times each value) and its constant flag.
    void UpdateConstantColours();

    CNumber Start_Red{1.0f};
    CNumber Start_Green{1.0f};
    CNumber Start_Blue{1.0f};
    CNumber Start_Alpha{1.0f};
    CNumber End_Red{0.0f};
    CNumber End_Green{0.0f};
    CNumber End_Blue{0.0f};
    CNumber End_Alpha{1.0f};
    CNumber Transition_Red{1.0f};
    CNumber Transition_Green{0.0f};
    CNumber Transition_Blue{0.0f};
    CNumber Transition_Alpha{1.0f};
    int Use_End = 1;
    int Use_Transition = 0;
    float Transition_Point = 0.5f;

    // The packed forms of the three colours when they are constant.
    FTColour mStartColour{255, 255, 255, 255};
    FTColour mEndColour{0, 0, 0, 255};
    FTColour mTransitionColour{255, 0, 0, 255};
    bool mbStartConstant = false;
    bool mbEndConstant = false;
    bool mbTransitionConstant = false;
    // 0: some channel animated; 1: the fixed colour; 2: start to end; 3 or
    // more: start to transition to end.
    int miColourMode = 0;
    FTColour mFixedColour{255, 255, 255, 255};
};
