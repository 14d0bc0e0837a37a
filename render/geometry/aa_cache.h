// The antialiasing cache: skinned vertices and reflection coordinates that
// the first pass of a two-pass antialiased frame computes and the second
// reuses. A model draw passes it down through the draw context.
//
// Stand-in: only the two positions a draw from instance data rewinds; the
// skinning code adds its buffers.
#pragma once

#include <cstdint>

class cHcAACacheWii
{
public:
    // The next skinned and reflective primitive set of the model to fill or
    // reuse.
    uint32_t mSkinnedSetIndex = 0;
    uint32_t mReflectiveSetIndex = 0;
};
