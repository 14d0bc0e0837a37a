#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Gives its particles a frame of reference of their own, optionally placed
// relative to the camera.
class CPDFoR : public TLinkedDescriptor<CPDFoR>
{
public:
    int GetID() const override { return 12; }
    void InitParticle(CParticle* p) override;
    // Sets the frame up on the first step, places it every step, and makes the
    // Death particle once the frame has gone; true then (the particle never
    // ages).
    bool ProcessParticle(CParticle* p) override;
    // Kills and frees the particle's handle; the data block is not freed again.
    bool DeleteData(CParticle* p) override;
    // Set from the children, not ORed into what the file gave.
    unsigned int PropagateRenderModesFromLeaves() override;
    // Draws the particle's children, each through its own descriptor.
    void RenderParticle(CParticle* p) override;
    const char* GetTypeName() override { return "Frame of Reference"; }
    const char* GetShortName() override { return "FoR"; }
    void forceSortOrderRecursive(int order) override;
    void setRenderInReflectionRecursive() override;

    static std::span<const TFieldRow<CPDFoR>> Rows();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);

    CParticleDescriptor* Initial = nullptr;
    CParticleDescriptor* Death = nullptr;
    CParticleDescriptor* Mover = nullptr;
    // "Which_Relative_Cam:" 1 sets the first, 2 the second.
    bool mbRelativeToCamera = false;
    bool mbRelativeToCameraAlt = false;
    float Offset_X = 0.0f;
    float Offset_Y = 0.0f;
    float Offset_Z = 0.0f;

private:
    // With a parent frame, pins it to the camera as "Which_Relative_Cam:" asks.
    void placeAtCamera(CParticle* p) const;
};
