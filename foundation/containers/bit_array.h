#pragma once

// A set of bits over 32-bit words that the owner provides (for example a
// static buffer); the array never allocates or frees them. Bit i is the
// value 1 << (i mod 32) of word i / 32.

#include "foundation/debug/debug_stream.h"

#include <cstdint>

class cFxBitArray
{
public:
    cFxBitArray() = default;
    cFxBitArray(std::uint32_t numBits, std::uint32_t* words) : mNumBits(numBits), mWords(words) {}
    ~cFxBitArray()
    {
        mNumBits = 0;
        mWords = nullptr;
    }

    void init(std::uint32_t numBits, std::uint32_t* words)
    {
        mNumBits = numBits;
        mWords = words;
    }

    void setBit(std::uint32_t i)
    {
        FxAssertMsg(i < mNumBits, "Bit %u outside a bit array of %u bits", i, mNumBits);
        if (i >= mNumBits)
            return; // an assertion hook let execution go on
        mWords[i / 32] |= 1u << (i % 32);
    }

    void clearBit(std::uint32_t i)
    {
        FxAssertMsg(i < mNumBits, "Bit %u outside a bit array of %u bits", i, mNumBits);
        if (i >= mNumBits)
            return; // an assertion hook let execution go on
        mWords[i / 32] &= ~(1u << (i % 32));
    }

    bool isBitSet(std::uint32_t i) const { return i < mNumBits && (mWords[i / 32] & (1u << (i % 32))) != 0; }

    // Clears every word that holds a bit of the array, from the last down; a
    // partly used last word is cleared too.
    void clearAll()
    {
        for (std::uint32_t word = getWordCount(); word > 0; --word)
            mWords[word - 1] = 0;
    }

    std::uint32_t getNumBits() const { return mNumBits; }
    std::uint32_t* getWords() const { return mWords; }
    std::uint32_t getWordCount() const { return mNumBits / 32 + (mNumBits % 32 != 0 ? 1 : 0); }

private:
    std::uint32_t mNumBits = 0;
    std::uint32_t* mWords = nullptr;
};
