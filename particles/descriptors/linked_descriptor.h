#pragma once

#include "particles/descriptors/descriptor_fields.h"

// The links of one descriptor, in GetLink order: reference fields and the
// function references of animated numbers.
struct SLinks
{
    static constexpr int kCapacity = 24;

    void Add(CParticleDescriptor*& link) { mLinks[miCount++] = &link; }
    void Add(CNumber& number) { Add(number.mpFunction); }

    CParticleDescriptor* Nth(int index) const
    {
        for (int k = 0; k < miCount; ++k)
        {
            if (*mLinks[k] != nullptr && index-- == 0)
            {
                return *mLinks[k];
            }
        }
        return nullptr;
    }
    void Clear(const CParticleDescriptor* d)
    {
        for (int k = 0; k < miCount; ++k)
        {
            ClearLink(*mLinks[k], d);
        }
    }

    CParticleDescriptor** mLinks[kCapacity];
    int miCount = 0;
};

// What the fifteen descriptor types share: Read and Write over the type's field
// table (Self::Rows()), and GetLink and DeleteReferences over its links
// (Self::CollectLinks). A type hides BeginRead, EndRead, ReadCustom,
// WriteCustom and CollectLinks where it has its own. Per-particle behaviour is
// none until each type's own comes.
template <class Self> class TLinkedDescriptor : public CParticleDescriptor
{
public:
    void InitParticle(CParticle*) override {}
    void RenderParticle(CParticle*) override {}

    int Read(CTokenArchive& archive) override
    {
        Self& self = static_cast<Self&>(*this);
        self.BeginRead();
        if (ReadFields<Self>(self, archive, Self::Rows()) == 0)
        {
            return 0;
        }
        self.EndRead();
        return 1;
    }
    int Write(CTokenArchive& archive) override
    {
        return WriteFields<Self>(static_cast<Self&>(*this), archive, Self::Rows());
    }
    CParticleDescriptor* GetLink(int index, float&) override
    {
        SLinks links;
        static_cast<Self&>(*this).CollectLinks(links);
        return links.Nth(index);
    }
    void DeleteReferences(CParticleDescriptor* d) override
    {
        SLinks links;
        static_cast<Self&>(*this).CollectLinks(links);
        links.Clear(d);
    }

    void BeginRead() {}
    void EndRead() {}
    bool ReadCustom(EArchiveToken, SReadScratch&, CTokenArchive&) { return false; }
    void WriteCustom(CTokenArchive&, EArchiveToken) {}
    void CollectLinks(SLinks&) {}
};

// Sets the sort order of pd and below; nothing for none.
inline void ForceSortOrder(CParticleDescriptor* pd, int order)
{
    if (pd != nullptr)
    {
        pd->forceSortOrderRecursive(order);
    }
}

inline void SetRenderInReflection(CParticleDescriptor* pd)
{
    if (pd != nullptr)
    {
        pd->setRenderInReflectionRecursive();
    }
}

// The render modes of pd and below; 0 for none.
inline unsigned int RenderModesOf(CParticleDescriptor* pd)
{
    return pd != nullptr ? pd->PropagateRenderModesFromLeaves() : 0u;
}
