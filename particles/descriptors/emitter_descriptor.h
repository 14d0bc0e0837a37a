#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Emits particles of its "Particle_Descriptor" from a shape, with a velocity.
// An emitter particle is never drawn itself; it keeps its emission scale (the
// level of detail, 0.2 to 1) in mScale and mRenderScale, the fraction of a
// particle carried to the next frame in mAccumulator and the countdown to the
// next level-of-detail measure in miCount.
class CPDEmitter : public TLinkedDescriptor<CPDEmitter>
{
public:
    void InitParticle(CParticle* p) override;
    // Makes this tick's children; never asks for the particle's death.
    bool ProcessParticle(CParticle* p) override;
    // Draws the particle's children, each through its own descriptor.
    void RenderParticle(CParticle* p) override;

    int GetID() const override { return 2; }
    const char* GetTypeName() override { return "Emitter"; }
    const char* GetShortName() override { return "EMIT"; }
    unsigned int PropagateRenderModesFromLeaves() override;
    // Only the emitted descriptor takes the order; the emitter keeps its own.
    void forceSortOrderRecursive(int order) override;
    void setRenderInReflectionRecursive() override;
    void ConvertFromV1ToV2() override;

    static std::span<const TFieldRow<CPDEmitter>> Rows();
    void EndRead();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);

    CNumber Emit_Per_Turn{10.0f};
    int Life = 10;
    CParticleDescriptor* Particle_Descriptor = nullptr;
    CNumber Initial_Velocity_X{0.0f};
    CNumber Initial_Velocity_Y{0.0f};
    CNumber Initial_Velocity_Z{-0.1f};
    CNumber Velocity_Randomness{0.1f};
    int Transmit_Life = 0;
    int Transmit_FoR = 0;
    CNumber Transmit_Velocity{0.0f};
    int Interpolated_Emission = 0;
    CNumber Transmit_FoR_Velocity{0.0f};
    CParticleDescriptor* Shape = nullptr;
    int Pass_Num_Particles = 0;
    CNumber Outward_Velocity{0.0f};
    CParticleDescriptor* Mover = nullptr;
    float Emit_Per_Metre = -1.0f;
    int Snap_To_Water = 0;
    int Use_FoR_At_Creation = 0;
};
