#pragma once

#include "particles/descriptors/linked_descriptor.h"

// What sprites name as their "Modifier": each step it lifts their particles a
// little and makes them wobble with their height. No file line sets it; its
// one number takes no part in the behaviour.
class CPDModifier : public TLinkedDescriptor<CPDModifier>
{
public:
    int GetID() const override { return 3; }
    const char* GetTypeName() override { return "Modifier"; }
    const char* GetShortName() override { return "MOD"; }
    using CParticleDescriptor::ApplyToParticle;
    // Velocity y += (0.003 + 0.01 cos(10 y)) times the step; nothing else.
    void ApplyToParticle(CParticle* p) override;

    static std::span<const TFieldRow<CPDModifier>> Rows();
    void CollectLinks(SLinks& links) { links.Add(mNumber); }

    CNumber mNumber{0.0f};
};
