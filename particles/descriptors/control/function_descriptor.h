#pragma once

#include "particles/descriptors/linked_descriptor.h"

// A curve that animated numbers refer to (evaluated by CNumber::GetVal).
class CPDFunction : public TLinkedDescriptor<CPDFunction>
{
public:
    int GetID() const override { return 10; }
    const char* GetTypeName() override { return "Function"; }
    const char* GetShortName() override { return "FN"; }

    static std::span<const TFieldRow<CPDFunction>> Rows();
    void CollectLinks(SLinks& links);

    CNumber Param_A{1.0f};
    CNumber Param_B{1.0f};
    CNumber Param_C{0.0f};
    CNumber Param_D{0.0f};
    // The curve kind, 0 to 8.
    int Param_Function = 1;
    // 0 clamp, 1 wrap, other none.
    int Clip = 0;
};
