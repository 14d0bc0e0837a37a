/*
 * Checks that a default-constructed quaternion has all four components zero, not the identity
 * rotation.
 */
#include "foundation/maths/quaternion.h"

#include <gtest/gtest.h>

namespace
{

TEST(Quaternion, DefaultIsAllZerosNotTheIdentity)
{
    const cFxQuaternion q;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);
}

} // namespace
