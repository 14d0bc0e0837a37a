// Base of the objects that a draw context refers to and that a deferred draw
// may need beyond the frame's draw call (lighting rigs).
#pragma once

#include <cstdint>

class cHcContextElement
{
public:
    // Bit 1: the object's own data is shared, a copy need not duplicate it.
    static constexpr uint16_t kSharesData = 0x2;
    // Bits 0 and 1: the object may be used as it is by a deferred draw.
    static constexpr uint16_t kUsableAsIs = 0x3;

    bool isUsableAsIs() const { return (mContextFlags & kUsableAsIs) == kUsableAsIs; }
    bool sharesData() const { return (mContextFlags & kSharesData) != 0; }

    uint16_t mContextFlags = 0;
};
