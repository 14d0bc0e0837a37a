#pragma once

#include "particles/descriptors/linked_descriptor.h"

class CPSMesh;

// A platform mesh drawn at each particle.
class CPDMesh : public TLinkedDescriptor<CPDMesh>
{
public:
    // Hands the mesh back to the platform.
    ~CPDMesh() override;
    int GetID() const override { return 11; }
    void InitParticle(CParticle* p) override;
    // Spins, falls and, with Bounce, comes to rest at the first hit; never
    // asks to die.
    bool ProcessParticle(CParticle* p) override;
    // Culled by size on screen; drawn by the mesh itself.
    void RenderParticle(CParticle* p) override;
    const char* GetTypeName() override { return "Mesh"; }
    const char* GetShortName() override { return "MESH"; }

    static std::span<const TFieldRow<CPDMesh>> Rows();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links) { links.Add(Impact_Spawnee); }

    // From the platform's GetMesh; released with the descriptor.
    CPSMesh* mpMesh = nullptr;
    int Gravity = 0;
    int Life = 100;
    int Bounce = 0;
    float Angular_Momentum = 0.0f;
    CParticleDescriptor* Impact_Spawnee = nullptr;
    int Transmit_FoR = 0;
    int Auto_Centre = 1;
};
