// The light sets that model draws carry. Stand-in: a rig with no lights,
// shared by every copy of a draw context.
#pragma once

class cFxMemoryHeap;

class cHcLightingRig
{
public:
    virtual ~cHcLightingRig() = default;
    // A rig that stays valid for a deferred draw later in the frame.
    virtual cHcLightingRig* makeContextSafeCopy(cFxMemoryHeap&) { return this; }
};
