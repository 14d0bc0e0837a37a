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

// The block format of the stack and dynamic heaps: a size word (the data
// size, | 1 while in use), the data, and a footer word repeating the size.
// Whether the size word read at `block` heads a whole block that ends by
// `end`: no stray bit, and the footer agrees.
inline bool isWholeBlock(const signed char* block, const signed char* end, uint32_t sizeWord)
{
    constexpr int kWord = 4;
    const int64_t n = sizeWord & ~3u;
    return (sizeWord & 2u) == 0 && n + 2 * kWord <= end - block &&
           loadWord(block + kWord + n) == static_cast<uint32_t>(n);
}

} // namespace HeapWords
