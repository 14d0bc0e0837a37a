/*
 * Type 7 descriptor read and written through its field table. GetNumParticlesToEmit hands back
 * Num_Particles unchanged, and CollectLinks supplies the links that the base class's GetLink and
 * DeleteReferences walk. Radius and the Pos numbers are CNumber values, defaulting to 1 and 0.
 */
#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Where an emitter's particles start.
class CPDShape : public TLinkedDescriptor<CPDShape>
{
public:
    int GetID() const override { return 7; }
    const char* GetTypeName() override { return "Shape"; }
    const char* GetShortName() override { return "SHP"; }
    int GetNumParticlesToEmit() override { return Num_Particles; }
    void ConvertFromV1ToV2() override;

    static std::span<const TFieldRow<CPDShape>> Rows();
    void CollectLinks(SLinks& links);

    int Type = 0;
    int Ring_Axis = 2;
    int Hemisphere = 0;
    int Num_Particles = 10;
    CNumber Radius{1.0f};
    int Hollow = 1;
    float RandomSX = 1.0f;
    float RandomSY = 1.0f;
    float RandomSZ = 1.0f;
    CNumber Pos_X{0.0f};
    CNumber Pos_Y{0.0f};
    CNumber Pos_Z{0.0f};
};
