#pragma once

#include <bit>
#include <cstdint>

// A linear congruential generator with 15-bit outputs. Every generator starts
// from state 0 and so replays the same sequence unless its owner writes a seed
// into mSeed.
class cFxFastRandomNumberGenerator
{
public:
    std::uint32_t mSeed;

    constexpr cFxFastRandomNumberGenerator() : mSeed(0) {}

    // A value from 0 to n - 1. A bound that is not positive is a caller error
    // and stops the program (it would otherwise divide by zero).
    int nextInt32(int n);

    // A value from 0 to scale inclusive: the largest step value gives exactly scale.
    float nextFloat32(float scale)
    {
        // The float nearest to 1/32767.
        constexpr float kStepToUnit = std::bit_cast<float>(0x38000100u);
        return scale * (static_cast<float>(step()) * kStepToUnit);
    }

private:
    // Advances the state (modulo 2^32) and returns bits 16..30 of it.
    std::uint32_t step()
    {
        mSeed = mSeed * 214013u + 2531011u;
        return (mSeed >> 16) & 0x7FFFu;
    }
};
