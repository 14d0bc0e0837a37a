#pragma once

#include "particles/descriptors/linked_descriptor.h"

// A row of particles strung along one axis of the pompom particle's frame. The
// pompom particle keeps its count of live children in mBirthTime (-1 before
// they are made) and dies on the step after the last has gone.
class CPDPomPom : public TLinkedDescriptor<CPDPomPom>
{
public:
    int GetID() const override { return 15; }
    void InitParticle(CParticle* p) override;
    bool ProcessParticle(CParticle* p) override;
    const char* GetTypeName() override { return "PomPom"; }
    const char* GetShortName() override { return "POM"; }
    // The spawned descriptor clears its links to d as well.
    void DeleteReferences(CParticleDescriptor* d) override;

    static std::span<const TFieldRow<CPDPomPom>> Rows();
    void BeginRead() { muRenderModes = 1; }
    void CollectLinks(SLinks& links);

    CNumber pom_pom_len{1.0f};
    CNumber pom_pom_radius{1.0f};
    int pom_pom_num_particles = 6;
    int pom_pom_axis = 0;
    int pom_pom_life = -2;
    CParticleDescriptor* pom_pom_colour_range = nullptr;
    CParticleDescriptor* pom_pom_spawn_pd = nullptr;
};
