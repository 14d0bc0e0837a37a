#pragma once

#include <cstdint>

class CParticle;
class CParticleDescriptor;

// An animated number: a base value, optionally shaped by a function descriptor
// over an input chosen per number (the caller's value, the particle's age in
// cycles, or a channel of its frame of reference).
struct CNumber
{
    constexpr CNumber() = default;
    explicit constexpr CNumber(float value) : mValue(value) {}

    // The value for caller value t and particle p (p may be null).
    float GetVal(float t, CParticle* p) const;
    // Driven by life: t runs from 0 at birth (remaining = total) to 1 at death;
    // a total of 0 evaluates at 0.
    float GetVal(float remaining, float total, CParticle* p) const;

    float mValue = 0.0f;
    // Counts only when it is a function descriptor; any other descriptor
    // leaves the bare value.
    CParticleDescriptor* mpFunction = nullptr;
    // 0: the caller's value, 1: the particle's age in cycles of mPeriod, 2: a
    // channel of the particle's frame; any other value: no function.
    std::int32_t miInput = 0;
    float mPeriod = 100.0f;
    // Input 1: shift the age by mRandom * mPeriod so that particles of one
    // descriptor cycle out of step.
    std::int32_t mbRandomPhase = 0;
    // Kept for the file only.
    float mSpareFloat = 1.0f;
    std::int32_t miChannel = 0;
    // Kept for the file only.
    std::int32_t miSpareInt = 0;
};

// The curve of a function descriptor: y = A * kind(B * x + C) + D, then the
// range mode (0 clamp to [-1, 1], 1 wrap with period 2, other none). Each of A
// to D is itself evaluated at x.
float ParticleFunction(float x, const CNumber& A, const CNumber& B, const CNumber& C, const CNumber& D,
                       int kind, int range, CParticle* p);

// Uniform in [-x, x) in steps of x / 8192: -x is possible, x is not.
float FRAND(float x);
