#pragma once

#include "particles/descriptors/linked_descriptor.h"

// A number that sprites name as their "Modifier"; no file line sets it.
class CPDModifier : public TLinkedDescriptor<CPDModifier>
{
public:
    int GetID() const override { return 3; }
    const char* GetTypeName() override { return "Modifier"; }
    const char* GetShortName() override { return "MOD"; }

    static std::span<const TFieldRow<CPDModifier>> Rows();
    void CollectLinks(SLinks& links) { links.Add(mNumber); }

    CNumber mNumber{0.0f};
};
