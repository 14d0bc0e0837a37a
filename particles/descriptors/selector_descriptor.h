/*
 * Type 4 descriptor whose four descriptor references and four integer weights are read and written
 * through the field table. Choice gives a writable reference to any one of the four, so callers
 * can index them. CollectLinks supplies the links that the base class's GetLink and
 * DeleteReferences walk.
 */
#pragma once

#include "particles/descriptors/linked_descriptor.h"

// One of four descriptors, chosen by weight.
class CPDSelector : public TLinkedDescriptor<CPDSelector>
{
public:
    static constexpr int kChoices = 4;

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
