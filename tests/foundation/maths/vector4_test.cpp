/*
 * Tests cFxVector4: construction and setters, arithmetic over all four components, exact equality,
 * the three-component dot product, the magnitude, the cross product and normalise3. Some
 * operations use w and others ignore or clear it, and the tests pin which is which.
 */
#include "foundation/maths/vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Exact comparison, since every expected value in this file is exactly representable or exactly
// computed.
void expectVector(const cFxVector4& v, float x, float y, float z, float w, const char* what = "")
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
    EXPECT_EQ(v.w, w) << what;
}

TEST(Vector4, DefaultIsAllZeros)
{
    expectVector(cFxVector4(), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Vector4, SetXYZWAndGetters)
{
    cFxVector4 v;
    v.setXYZW(1.0f, 2.0f, 3.0f, 4.0f);
    expectVector(v, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(v.getX(), 1.0f);
    EXPECT_EQ(v.getY(), 2.0f);
    EXPECT_EQ(v.getZ(), 3.0f);
}

TEST(Vector4, ArithmeticIncludesW)
{
    const cFxVector4 a(1.0f, 2.0f, 3.0f, 4.0f);
    const cFxVector4 b(10.0f, 20.0f, 30.0f, 40.0f);
    // accumulated checks += on its own, as opposed to the + case.
    cFxVector4 accumulated = a;
    accumulated += b;
    struct Case
    {
        const char* what;
        cFxVector4 result;
        float x, y, z, w;
    };
    const Case cases[] = {
        {"a + b", a + b, 11.0f, 22.0f, 33.0f, 44.0f},
        {"b - a", b - a, 9.0f, 18.0f, 27.0f, 36.0f},
        {"a += b", accumulated, 11.0f, 22.0f, 33.0f, 44.0f},
        {"a * -2", a * -2.0f, -2.0f, -4.0f, -6.0f, -8.0f},
    };
    for (const Case& c : cases)
    {
        expectVector(c.result, c.x, c.y, c.z, c.w, c.what);
    }
}

TEST(Vector4, EqualityComparesAllFourComponentsExactly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        cFxVector4 a, b;
        bool equal;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 2.0f, 3.0f, 4.0f}, true},
        {{1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 2.0f, 3.0f, 5.0f}, false},
        {{1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 2.0f, 3.0000002f, 4.0f}, false},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f, 0.0f}, true},
        {{nan, 0.0f, 0.0f, 0.0f}, {nan, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << "," << c.a.y << "," << c.a.z << "," << c.a.w << " vs "
                                       << c.b.x << "," << c.b.y << "," << c.b.z << "," << c.b.w;
    }
}

TEST(Vector4, DotAndSquaredMagnitudeIgnoreW)
{
    const cFxVector4 a(1.0f, 2.0f, 3.0f, 100.0f);
    const cFxVector4 b(4.0f, -5.0f, 6.0f, 100.0f);
    // 4 - 10 + 18 = 12 and 1 + 4 + 9 = 14; the w values of 100 would change both results if they
    // were counted.
    EXPECT_EQ(a.dot3(b), 12.0f);
    EXPECT_EQ(a.magnitude3Squared(), 14.0f);
}

TEST(Vector4, MagnitudeIncludesW)
{
    EXPECT_FLOAT_EQ(cFxVector4(3.0f, 4.0f, 0.0f, 0.0f).magnitude(), 5.0f);
    // sqrt(1 + 1 + 1 + 1) = 2 shows that w counts here.
    EXPECT_FLOAT_EQ(cFxVector4(1.0f, 1.0f, 1.0f, 1.0f).magnitude(), 2.0f);
    EXPECT_FLOAT_EQ(cFxVector4(0.0f, 0.0f, 0.0f, 3.0f).magnitude(), 3.0f);
    // The zero vector's magnitude is exactly 0.
    EXPECT_EQ(cFxVector4().magnitude(), 0.0f);
}

TEST(Vector4, CrossProductOfXYZWithWCleared)
{
    struct Case
    {
        cFxVector4 a, b, expected;
    };
    // Every result has w = 0, whatever w the inputs hold.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f, 7.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {{1.0f, 2.0f, 3.0f, 9.0f}, {4.0f, 5.0f, 6.0f, 9.0f}, {-3.0f, 6.0f, -3.0f, 0.0f}},
        {{2.0f, 2.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const cFxVector4 r = c.a.cross3NoSetW(c.b);
        EXPECT_TRUE(r == c.expected) << r.x << "," << r.y << "," << r.z << "," << r.w;
    }
}

TEST(Vector4, Normalise3ScalesXYZAndKeepsW)
{
    struct Case
    {
        cFxVector4 in, expected;
    };
    const Case cases[] = {
        {{3.0f, 0.0f, 4.0f, 9.0f}, {0.6f, 0.0f, 0.8f, 9.0f}},
        {{0.0f, -5.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 1.0f}},
        // Zero and (near) zero xyz parts become exactly zero rather than non-numbers.
        {{0.0f, 0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, 0.0f, 7.0f}},
        {{1.0e-19f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        cFxVector4 v = c.in;
        v.normalise3();
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f) << c.in.x << "," << c.in.y << "," << c.in.z;
        // w must come through exactly, not only within the tolerance used for x, y and z.
        EXPECT_EQ(v.w, c.expected.w);
    }
}

} // namespace
