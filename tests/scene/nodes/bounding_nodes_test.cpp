// Bounding and level-of-detail nodes as a model file fills them.
#include "scene/nodes/bounding_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(BoundingNodesTest, TheBoxMaximumDerivesTheCentreAndTheEnclosingRadius)
{
    // Each case's expected centre is the midpoint of min and max, w included, and its radius is
    // the half-diagonal times 1.01: the offset box's half extents 1, 3 and 1 give sqrt(11) * 1.01,
    // and a point gives 0.
    const struct
    {
        const char* name;
        cFxVector4 min, max;
        cFxVector4 centre;
        float radius;
    } cases[] = {
        {"a cube about the origin", {-1, -1, -1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, std::sqrt(3.0f) * 1.01f},
        {"an offset box", {2, 0, 0, 0}, {4, 6, 2, 0}, {3, 3, 1, 0}, std::sqrt(11.0f) * 1.01f},
        {"a point", {5, 5, 5, 1}, {5, 5, 5, 1}, {5, 5, 5, 1}, 0.0f},
    };
    for (const auto& c : cases)
    {
        // Names the failing case in the output, since all three share one loop.
        SCOPED_TRACE(c.name);
        cHcSGBoundingBox box;
        // The minimum is set first, and the centre and radius are read only after the maximum is
        // set.
        box.setBoxMin(c.min);
        box.setBoxMax(c.max);
        EXPECT_FLOAT_EQ(box.mBoxCentre.x, c.centre.x);
        EXPECT_FLOAT_EQ(box.mBoxCentre.y, c.centre.y);
        EXPECT_FLOAT_EQ(box.mBoxCentre.z, c.centre.z);
        EXPECT_FLOAT_EQ(box.mBoxCentre.w, c.centre.w);
        EXPECT_FLOAT_EQ(box.mBoxRadius, c.radius);
    }
}

TEST(BoundingNodesTest, ConstructorsGiveTheDocumentedDefaults)
{
    const cHcSGBoundingBox box;
    // A transform ID of -1 and a zero radius are the defaults expected of a box that is built and
    // never filled.
    EXPECT_EQ(box.getTransformID(), -1);
    EXPECT_EQ(box.mBoxRadius, 0.0f);
    const cHcSGBoundingSphere sphere;
    EXPECT_EQ(sphere.mTransformID, -1);
    EXPECT_EQ(sphere.mCentre.x + sphere.mCentre.y + sphere.mCentre.z + sphere.mCentre.w, 0.0f);
    const cHcSGNodeLODSelector selector;
    EXPECT_EQ(selector.mLODController, nullptr);
}

} // namespace
