#include <gtest/gtest.h>

#include <cstdint>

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

} // namespace
