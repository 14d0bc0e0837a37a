/*
 * Evaluates animated numbers. GetVal starts a budget of function applications and calls evaluate.
 * evaluate picks an input (the caller's value, the cycle position of the particle's age, or a
 * frame channel), spends one application and hands the input to curve. curve evaluates the four
 * parameter numbers at that input through evaluate again, so nested functions draw on one shared
 * budget. The result is the number's base value times the curve.
 */
#include "particles/runtime/number.h"

#include "particles/descriptors/control/function_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_manager.h"

#include "foundation/maths/random.h"

#include <cmath>

namespace
{
// Only a descriptor answering this ID is cast to CPDFunction; any other leaves the bare value.
constexpr int kFunctionDescriptorId = 10;

// Functions may refer to functions, and a file may make them refer to one
// another in a circle. One evaluation applies at most this many functions;
// numbers met after that count as bare values, so a circle costs a bounded
// amount of work instead of recursing without end.
constexpr int kMaxFunctionsPerEvaluation = 64;

float evaluate(const CNumber& n, float t, CParticle* p, int& budget);

float curve(float x, const CNumber& A, const CNumber& B, const CNumber& C, const CNumber& D, int kind,
            int range, CParticle* p, int& budget)
{
    const float a = evaluate(A, x, p, budget);
    const float b = evaluate(B, x, p, budget);
    const float c = evaluate(C, x, p, budget);
    const float d = evaluate(D, x, p, budget);
    // The inner argument B * x + C. Kinds 1 to 8 reshape it, and any other kind leaves it linear.
    float u = b * x + c;
    switch (kind)
    {
    case 1:
        u = u * u;
        break;
    case 2:
        u = static_cast<float>(std::exp(static_cast<double>(u)));
        break;
    case 3:
        u = static_cast<float>(std::sin(static_cast<double>(u)));
        break;
    case 4:
        u = static_cast<float>(std::cos(static_cast<double>(u)));
        break;
    case 5:
        // A zero argument stays 0 instead of dividing by zero.
        if (u != 0.0f)
        {
            u = 1.0f / u;
        }
        break;
    case 6:
        u = static_cast<float>(std::log(static_cast<double>(u)));
        break;
    case 7:
        // Kind 7 ignores the argument and draws a fresh value in [-1, 1) in steps of 1/8192, like
        // FRAND(1).
        u = static_cast<float>((FxRand() & 0x3FFF) - 8192) / 8192.0f;
        break;
    case 8:
        // Kind 8 uses the particle's fixed random value, so one particle sees the same value on
        // every evaluation; without a particle it is 1.
        u = p != nullptr ? p->mRandom : 1.0f;
        break;
    default:
        break;
    }
    float y = a * u + d;
    if (range == 0)
    {
        y = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
    }
    else if (range == 1)
    {
        // Wrap with period 2. For example, y = 2.5 gives fmod(3.5, 2) - 1 = 0.5, and y = -1.5
        // takes the mirrored branch: -(fmod(2.5, 2) - 1) = 0.5.
        if (y > -1.0f)
        {
            y = static_cast<float>(std::fmod(static_cast<double>(1.0f + y), 2.0)) - 1.0f;
        }
        else
        {
            y = -(static_cast<float>(std::fmod(static_cast<double>(1.0f - y), 2.0)) - 1.0f);
        }
    }
    return y;
}

float evaluate(const CNumber& n, float t, CParticle* p, int& budget)
{
    // A missing function, a spent budget or a non-function descriptor all give the bare value,
    // which also stops recursion through circular references.
    if (n.mpFunction == nullptr || budget <= 0 || n.mpFunction->GetID() != kFunctionDescriptorId)
    {
        return n.mValue;
    }
    float x;
    switch (n.miInput)
    {
    case 0:
        x = t;
        break;
    case 1:
    {
        // Without a particle the age counts from time 0.
        float age = PARTICLE_MANAGER.mTime - (p != nullptr ? p->mBirthTime : 0.0f);
        if (n.mbRandomPhase && p != nullptr)
        {
            age -= p->mRandom * n.mPeriod;
        }
        // The fraction of the current cycle. Age 250 with period 100 gives 0.5, and a period of 0
        // gives 0. fmod keeps the sign, so a negative age from the random phase gives a negative
        // fraction.
        x = n.mPeriod == 0.0f
                ? 0.0f
                : static_cast<float>(std::fmod(static_cast<double>(age), static_cast<double>(n.mPeriod))) /
                      n.mPeriod;
        break;
    }
    case 2:
        // No particle, no frame or a channel out of range gives the bare value without spending
        // the budget.
        if (p == nullptr || p->mpFoR == nullptr || n.miChannel < 0 || n.miChannel >= kFoRChannelCount)
        {
            return n.mValue;
        }
        x = p->mpFoR->mChannels[n.miChannel];
        break;
    default:
        return n.mValue;
    }
    // The budget is spent before the parameters are evaluated, so they see the reduced count.
    --budget;
    const auto* f = static_cast<const CPDFunction*>(n.mpFunction);
    return n.mValue *
           curve(x, f->Param_A, f->Param_B, f->Param_C, f->Param_D, f->Param_Function, f->Clip, p, budget);
}
} // namespace

float CNumber::GetVal(float t, CParticle* p) const
{
    int budget = kMaxFunctionsPerEvaluation;
    return evaluate(*this, t, p, budget);
}

float CNumber::GetVal(float remaining, float total, CParticle* p) const
{
    // The life fraction: remaining 30 of total 120 gives (120 - 30) / 120 = 0.75.
    return GetVal(total == 0.0f ? 0.0f : (total - remaining) / total, p);
}

float ParticleFunction(float x, const CNumber& A, const CNumber& B, const CNumber& C, const CNumber& D,
                       int kind, int range, CParticle* p)
{
    // Each direct call gets a fresh budget. curve spends none itself; only functions inside A to D
    // spend it.
    int budget = kMaxFunctionsPerEvaluation;
    return curve(x, A, B, C, D, kind, range, p, budget);
}

float FRAND(float x)
{
    return x * static_cast<float>((FxRand() & 0x3FFF) - 8192) / 8192.0f;
}
