/*
 * Checks that fastSqrtf gives exactly zero at and below kFxSmallestSquaredLength and
 * single-precision roots above it, and that getSinCos writes the sine and the cosine rounded from
 * double precision.
 */
#include "foundation/maths/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST(FastSqrtf, ZeroThresholdIsTheDocumentedFloat)
{
    // Comparing as double pins the exact float value of the threshold.
    EXPECT_EQ(static_cast<double>(kFxSmallestSquaredLength), 1.2472600019587101e-37);
}

TEST(FastSqrtf, ArgumentsAtOrBelowTheThresholdGiveExactlyZero)
{
    // Negative arguments, minus infinity among them, give zero rather than a non-number.
    const float cases[] = {
        0.0f, -0.0f, -4.0f, 1.0e-38f, kFxSmallestSquaredLength, -std::numeric_limits<float>::infinity()};
    for (float x : cases)
    {
        EXPECT_EQ(fastSqrtf(x), 0.0f) << "x = " << x;
    }
}

TEST(FastSqrtf, MatchesTheSquareRootToSinglePrecision)
{
    const float justAbove = std::nextafter(kFxSmallestSquaredLength, 1.0f);
    const float cases[] = {justAbove, 1.0e-30f, 0.25f, 1.0f, 2.0f, 4.0f, 25.0f, 12345.678f, 1.0e30f};
    for (float x : cases)
    {
        const float expected = std::sqrt(x);
        // The tolerance scales with the expected root, so it stays about one float step at every
        // magnitude.
        EXPECT_NEAR(fastSqrtf(x), expected, expected * 2.0e-7f) << "x = " << x;
    }
}

TEST(GetSinCos, WritesSineThenCosineRoundedFromDoublePrecision)
{
    const float angles[] = {0.0f, 0.5f, 1.5707964f, 3.1415927f, -0.5235988f, 1000.0f};
    for (float a : angles)
    {
        // Both outputs start at 99, so an output that is never written fails.
        float s = 99.0f;
        float c = 99.0f;
        getSinCos(a, s, c);
        // Exact equality: each result must be the double-precision value rounded once to float.
        EXPECT_EQ(s, static_cast<float>(std::sin(static_cast<double>(a)))) << "angle = " << a;
        EXPECT_EQ(c, static_cast<float>(std::cos(static_cast<double>(a)))) << "angle = " << a;
    }
}

} // namespace
