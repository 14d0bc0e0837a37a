#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Drives the fall, damping, position and orientation of the one particle an
// emitter or a frame-of-reference node applies it to, each frame, from
// animated numbers evaluated at the caller's t. Named as a sprite's
// "Modifier" it does nothing.
class CPDMover : public TLinkedDescriptor<CPDMover>
{
public:
    int GetID() const override { return 9; }
    const char* GetTypeName() override { return "Mover"; }
    const char* GetShortName() override { return "MOV"; }
    unsigned int PropagateRenderModesFromLeaves() override { return 0; }
    using CParticleDescriptor::ApplyToParticle;
    // Gravity, then damping (per step), then the position when Pos_Active,
    // then the orientation when Orientation_Active: composed onto the
    // particle's with Orientation_Add, else replacing its rotation part (so
    // the defaults reset the rotation to the identity).
    void ApplyToParticle(CParticle* p, float t) override;

    static std::span<const TFieldRow<CPDMover>> Rows();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void CollectLinks(SLinks& links);

    CNumber GravityPC{0.0f};
    CNumber MoverVelocityDamp{1.0f};
    int Orientation_Active = 1;
    int Orientation_Add = 0;
    CNumber Yaw_Num{0.0f};
    CNumber Pitch_Num{0.0f};
    CNumber Roll_Num{0.0f};
    int Pos_Active = 0;
    CNumber Pos_X{0.0f};
    CNumber Pos_Y{0.0f};
    CNumber Pos_Z{0.0f};
};
