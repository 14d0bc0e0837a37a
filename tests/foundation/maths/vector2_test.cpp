/*
 * Checks cFxVector2 arithmetic component by component, setXY with the squared magnitude, and
 * normalise on nonzero vectors and on the zero vector.
 */
#include "foundation/maths/vector2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(Vector2, ArithmeticIsComponentWise)
{
    const cFxVector2 a(1.0f, 2.0f);
    const cFxVector2 b(3.0f, -5.0f);
    struct Case
    {
        const char* what;
        cFxVector2 result;
        float x, y;
    };
    const Case cases[] = {
        {"a + b", a + b, 4.0f, -3.0f},
        {"a - b", a - b, -2.0f, 7.0f},
        {"a * b", a * b, 3.0f, -10.0f},
        {"a * 2.5", a * 2.5f, 2.5f, 5.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result.x, c.x) << c.what;
        EXPECT_EQ(c.result.y, c.y) << c.what;
    }
}

TEST(Vector2, SetXYAndMagnitudeSquared)
{
    cFxVector2 v(0.0f, 0.0f);
    v.setXY(3.0f, -4.0f);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, -4.0f);
    // 3 squared plus -4 squared is 25, computed without a square root.
    EXPECT_EQ(v.magnitudeSquared(), 25.0f);
}

TEST(Vector2, NormaliseGivesUnitLength)
{
    struct Case
    {
        float x, y, ex, ey;
    };
    const Case cases[] = {
        {3.0f, 4.0f, 0.6f, 0.8f},
        {0.0f, -2.0f, 0.0f, -1.0f},
        {-8.0f, 6.0f, -0.8f, 0.6f},
    };
    for (const Case& c : cases)
    {
        cFxVector2 v(c.x, c.y);
        v.normalise();
        EXPECT_FLOAT_EQ(v.x, c.ex) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(v.y, c.ey) << c.x << ", " << c.y;
    }
}

// Unlike cFxVector4::normalise3, normalising the zero vector gives a non-number in both
// components, so callers must avoid zero length.
TEST(Vector2, NormaliseOfZeroVectorGivesNonNumbers)
{
    cFxVector2 v(0.0f, 0.0f);
    v.normalise();
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
}

} // namespace
