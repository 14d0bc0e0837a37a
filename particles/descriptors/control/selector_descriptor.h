#pragma once

#include "particles/descriptors/linked_descriptor.h"

// One of four descriptors, chosen by weight afresh for every particle that
// would be made of the selector; a selector owns no particles of its own.
class CPDSelector : public TLinkedDescriptor<CPDSelector>
{
public:
    static constexpr int kChoices = 4;

    // Child k with probability weight k / the sum of the weights above 0
    // (summed in 64 bits); null when no weight is above 0, or for a null
    // child. Draws one rand() when some weight is.
    CParticleDescriptor* GetSpawnee() override;

    int GetID() const override { return 4; }
    const char* GetTypeName() override { return "Selector"; }
    const char* GetShortName() override { return "SEL"; }
    unsigned int PropagateRenderModesFromLeaves() override;
    void forceSortOrderRecursive(int order) override;
    void setRenderInReflectionRecursive() override;

    static std::span<const TFieldRow<CPDSelector>> Rows();
    void CollectLinks(SLinks& links);

    // The choice k, 0 to 3.
    CParticleDescriptor*& Choice(int k);

    CParticleDescriptor* Particle_Descriptor_0 = nullptr;
    CParticleDescriptor* Particle_Descriptor_1 = nullptr;
    CParticleDescriptor* Particle_Descriptor_2 = nullptr;
    CParticleDescriptor* Particle_Descriptor_3 = nullptr;
    int Probability_0 = 0;
    int Probability_1 = 0;
    int Probability_2 = 0;
    int Probability_3 = 0;
};

// pd with every selector in front of it resolved by its GetSpawnee: what a
// node that spawns pd makes. Null when a selector yields null, and for a chain
// of selectors too long to be anything but a circle.
CParticleDescriptor* ResolveSpawnee(CParticleDescriptor* pd);
