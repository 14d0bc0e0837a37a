// Raw access to the 32-bit words that the stack and dynamic heaps keep in
// their regions (block headers and trailers). Reading and writing through
// memcpy makes no alignment or aliasing assumption about the region.
#pragma once

#include <cstdint>
#include <cstring>

namespace HeapWords
{

inline uint32_t loadWord(const signed char* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

inline void storeWord(signed char* at, uint32_t word)
{
    std::memcpy(at, &word, sizeof(word));
}

// `alignment` is a power of two.
inline bool isAligned(const void* p, int alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & static_cast<uintptr_t>(alignment - 1)) == 0;
}

} // namespace HeapWords
