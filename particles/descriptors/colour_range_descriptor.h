#pragma once

#include "particles/runtime/number.h"
#include "particles/runtime/particle_descriptor.h"

// A colour table that sprites and meshes name in their colour fields,
// evaluated by CParticleDescriptor::GetColour. Only the fields that evaluation
// reads, with their defaults; the file fields, the derived colour state and
// the graph operations come with the descriptor types.
class CPDColourRange : public CParticleDescriptor
{
public:
    int GetID() const override { return 5; }
    const char* GetTypeName() override { return "ColourRange"; }
    const char* GetShortName() override { return "COL"; }
    void InitParticle(CParticle*) override {}
    void RenderParticle(CParticle*) override {}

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
    // 0: some channel animated; 1: the fixed colour; 2: start to end; 3 or
    // more: start to transition to end.
    int miColourMode = 0;
    FTColour mFixedColour{255, 255, 255, 255};
};
