#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Starts up to ten descriptors at set times. A timeline particle counts ticks
// from 0 in miCount (signed 16 bits: entries past tick 32,767 never fire)
// with the next entry's index in mAuxWord, fires each entry whose time equals
// the count, and dies on the tick its last entry fires. Its life is kept out
// of the way; an entry behind the count (entries out of order) never fires
// and holds back those after it until that life runs out.
class CPDTimeline : public TLinkedDescriptor<CPDTimeline>
{
public:
    static constexpr int kMaxEntries = 10;
    static constexpr float kTimelineLife = 9999999.0f;

    struct SEntry
    {
        CParticleDescriptor* mpPD = nullptr;
        int miTime = -1;
        int miTransmitFoR = 1;
    };

    void InitParticle(CParticle* p) override;
    bool ProcessParticle(CParticle* p) override;
    int GetID() const override { return 6; }
    // Draws the particle's children but meshes, which the mesh pass draws.
    void RenderParticle(CParticle* p) override;
    const char* GetTypeName() override { return "Timeline"; }
    const char* GetShortName() override { return "TIME"; }
    unsigned int PropagateRenderModesFromLeaves() override;
    void forceSortOrderRecursive(int order) override;
    void setRenderInReflectionRecursive() override;
    void onDataReady() override;

    static std::span<const TFieldRow<CPDTimeline>> Rows();
    void BeginRead();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);
    // Entries in use, within the ten held.
    int EntriesInUse() const;

    int Num_Entries = 0;
    int RenderInReflection = 0;
    SEntry mEntries[kMaxEntries];
    // Lines of each per-entry token read so far in this body.
    int miDescriptorLines = 0;
    int miTimeLines = 0;
    int miTransmitLines = 0;
};
