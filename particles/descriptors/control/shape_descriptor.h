#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Where an emitter's children start: evenly round a ring (Type 0, in the
// plane across Ring_Axis), in or on a sphere (1), in a box (2), or nowhere
// else (other types); then the common offset Pos_X, Pos_Y, Pos_Z is added.
// It also gives the emitter its per-tick count. It keeps no particle state.
class CPDShape : public TLinkedDescriptor<CPDShape>
{
public:
    int GetID() const override { return 7; }
    const char* GetTypeName() override { return "Shape"; }
    const char* GetShortName() override { return "SHP"; }
    int GetNumParticlesToEmit() override { return Num_Particles; }
    // Sets x, y and z of p's position for child index of a batch of count
    // (-1: Num_Particles), the numbers evaluated at t.
    void ShapeParticle(CParticle* p, float t, int index, int count) override;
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
