/*
 * Checks that cFxVector3 sets w to zero when constructed, shares the layout of cFxVector4, and
 * includes w in its arithmetic.
 */
#include "foundation/maths/vector3.h"
#include "foundation/maths/vector4.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{

TEST(Vector3, ConstructionSetsWToZero)
{
    const cFxVector3 v(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 0.0f);
}

// The two types are used interchangeably over the same memory.
static_assert(sizeof(cFxVector3) == sizeof(cFxVector4));
// Each component must sit at the same offset in both types, not just the total size.
static_assert(offsetof(cFxVector3, x) == offsetof(cFxVector4, x) &&
              offsetof(cFxVector3, y) == offsetof(cFxVector4, y) &&
              offsetof(cFxVector3, z) == offsetof(cFxVector4, z) &&
              offsetof(cFxVector3, w) == offsetof(cFxVector4, w));

TEST(Vector3, ArithmeticRunsOverAllFourComponents)
{
    cFxVector3 a(1.0f, 2.0f, 3.0f);
    // w is set to a nonzero value so the cases show that it is added, subtracted and scaled too.
    a.w = 4.0f;
    cFxVector3 b(10.0f, 20.0f, 30.0f);
    b.w = 40.0f;
    struct Case
    {
        const char* what;
        cFxVector3 result;
        float x, y, z, w;
    };
    const Case cases[] = {
        {"a + b", a + b, 11.0f, 22.0f, 33.0f, 44.0f},
        {"b - a", b - a, 9.0f, 18.0f, 27.0f, 36.0f},
        {"a * 0.5", a * 0.5f, 0.5f, 1.0f, 1.5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result.x, c.x) << c.what;
        EXPECT_EQ(c.result.y, c.y) << c.what;
        EXPECT_EQ(c.result.z, c.z) << c.what;
        EXPECT_EQ(c.result.w, c.w) << c.what;
    }
}

} // namespace
