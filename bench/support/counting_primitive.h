#pragma once

// A particle primitive that keeps its vertices in plain memory and, when
// drawn, only adds its vertex count to a caller's tally: benchmarks of the
// particle frame measure the library's own work, not a renderer's.

#include "particles/render/platform_resources.h"

#include <cstddef>
#include <vector>

class CCountingPrimitive : public CPSPrimitive
{
public:
    CCountingPrimitive(int vertices, long& drawn) : mStore(static_cast<std::size_t>(vertices)), mDrawn(drawn)
    {
    }
    SPSVertex* Lock() override { return mStore.data(); }
    void Unlock() override {}
    void SetNumVerts(int count) override { mCount = count; }
    void Resize(int vertices) override { mStore.resize(static_cast<std::size_t>(vertices)); }
    void Render(CPSShader*) override { mDrawn += mCount; }
    bool GetRenderImmediately() const override { return true; }

private:
    std::vector<SPSVertex> mStore;
    int mCount = 0;
    long& mDrawn;
};
