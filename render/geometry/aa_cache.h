// The antialiasing cache: skinned vertices and reflection coordinates that
// the first pass of a two-pass antialiased frame computes and the second
// reuses. A model draw passes it down through the draw context; its owner
// gives it the pointer arrays, one entry per skinned set and per
// reflection-mapped stage of the model (the scene graph counts both).
#pragma once

#include <cstdint>

class cHcAACacheWii
{
public:
    // The next skinned and reflective primitive set of the model to fill or
    // reuse.
    uint32_t mSkinnedSetIndex = 0;
    uint32_t mReflectiveSetIndex = 0;
    // Blocks of the dynamic geometry buffer by set index; an index at or
    // beyond a capacity is not cached (the second pass computes it again).
    uint32_t mSkinnedCapacity = 0;
    void** mSkinnedBuffers = nullptr;
    void** mSkinnedSecondBuffers = nullptr;
    uint32_t mReflectiveCapacity = 0;
    void** mReflectionBuffers = nullptr;
};
