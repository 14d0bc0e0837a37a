#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/gx/gx_internal.h"

namespace
{

// The one-pass blend must give the two-pass blend's bytes at the weights
// 0 and 128, between them and beyond them, with extreme channel values.
TEST(GXBilinearTest, OnePassMatchesTwoPassInAndBeyondTheWeightRange)
{
    const int weights[] = {-2, -1, 0, 1, 2, 63, 64, 65, 126, 127, 128, 129, 130};
    const uint32_t texels[] = {0x00000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0x00FF00FFu, 0x80017F7Eu, 0x12345678u};
    for (const uint32_t a : texels)
        for (const uint32_t b : texels)
            for (const uint32_t c : texels)
                for (const uint32_t d : texels)
                    for (const int wu : weights)
                        for (int wv = -2; wv <= 130; ++wv)
                            ASSERT_EQ(gx::bilinear(a, b, c, d, wu, wv),
                                      gx::bilinearAnyWeights(a, b, c, d, wu, wv))
                                << std::hex << a << ' ' << b << ' ' << c << ' ' << d << std::dec << " at "
                                << wu << ", " << wv;
}

// Weights of coordinates beyond the float grid or undefined stay defined
// integers (a bare conversion would be undefined), and sampling there gives
// some colour instead of undefined behaviour.
TEST(GXBilinearTest, WeightsBeyondTheFloatGridAreHeldInRange)
{
    struct sCase
    {
        float u;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const sCase cases[] = {
        {3.5f, 64},
        {-0.25f, 96},
        {1e30f, std::numeric_limits<int>::max()},
        {-1e30f, std::numeric_limits<int>::min()},
        {nan, std::numeric_limits<int>::max()},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.expected, gx::bilinearWeight(c.u, gx::floorToInt(c.u))) << c.u;
    const uint32_t texels[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    for (const float u : {1e30f, -1e30f, nan, std::numeric_limits<float>::infinity()})
        gx::sampleTexels(texels, 2, 2, GX_REPEAT, GX_CLAMP, u, u, true);
}

} // namespace
