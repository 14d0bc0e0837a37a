// The selector's weighted choice and the chains of selectors that nodes
// resolve before they spawn.
#include "particles/descriptors/control/selector_descriptor.h"

#include "foundation/maths/random.h"

#include <cstdint>

namespace
{
constexpr int kSelectorId = 4;
// Selectors may name one another in a circle; a chain is followed this far
// at most.
constexpr int kMaxSelectorChain = 64;
} // namespace

CParticleDescriptor* CPDSelector::GetSpawnee()
{
    const int weights[kChoices] = {Probability_0, Probability_1, Probability_2, Probability_3};
    // Four weights near the int limit would overflow an int sum.
    std::int64_t total = 0;
    for (const int weight : weights)
    {
        total += weight > 0 ? weight : 0;
    }
    if (total == 0)
    {
        return nullptr;
    }
    const std::int64_t r = FxRand() % total;
    std::int64_t running = 0;
    for (int k = 0; k < kChoices; ++k)
    {
        if (weights[k] <= 0)
        {
            continue;
        }
        running += weights[k];
        if (r < running)
        {
            return Choice(k);
        }
    }
    return nullptr;
}

CParticleDescriptor* ResolveSpawnee(CParticleDescriptor* pd)
{
    for (int hops = 0; pd != nullptr && pd->GetID() == kSelectorId; ++hops)
    {
        if (hops == kMaxSelectorChain)
        {
            return nullptr;
        }
        pd = pd->GetSpawnee();
    }
    return pd;
}
