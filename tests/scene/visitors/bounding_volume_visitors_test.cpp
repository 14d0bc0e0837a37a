// The bounding-box and bounding-sphere visitors: their root-space queries,
// and which bounding nodes let their sub-visitors in.
#include "scene/visitors/bounding_volume_visitors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visitor_result_set.h"
#include "tests/scene/visitors/visit_test_support.h"

namespace
{

using scene_test::cTestVisitor;
using visittest::reached;

class BoundingVolumeVisitorsTest : public visittest::VisitTest
{
protected:
    static cHcSceneGraphNode* box(cFxVector4 min, cFxVector4 max, const char* leafName)
    {
        auto* node = new cHcSGBoundingBox;
        node->setBoxMin(min);
        node->setBoxMax(max);
        node->setChildCount(1);
        node->setChild(0, leaf(leafName));
        return node;
    }
    static cHcSceneGraphNode* sphere(cFxVector4 centre, float radius, int transform, const char* leafName)
    {
        auto* node = new cHcSGBoundingSphere;
        node->mCentre = centre;
        node->mRadius = radius;
        node->mTransformID = transform;
        node->setChildCount(1);
        node->setChild(0, leaf(leafName));
        return node;
    }
    // Visits with the visitor over a recorder.
    void visit(cHcGeometry& geometry, cHcVisitorGraphNode& visitor, const cFxMatrix4x4& placement)
    {
        mRecorder = new cTestVisitor(mRecorderTable, "recorder");
        visitor.setChildCount(1);
        visitor.setChild(0, mRecorder);
        geometry.visit(&visitor, mResults, placement, false, eLodVisitBias_All);
    }

    tHcVisitorResultSet<1> mResults{0};
    cTestVisitor* mRecorder = nullptr;
};

TEST_F(BoundingVolumeVisitorsTest, TheQueryBoxIsCarriedIntoRootSpace)
{
    cFxMatrix4x4 turn = gIdentity;
    turn.rotateZ(static_cast<float>(M_PI / 4.0));
    const float r2 = std::sqrt(2.0f);
    const struct
    {
        const char* name;
        cFxMatrix4x4 placement;
        cFxVector4 min, max;
    } cases[] = {
        {"moved by (10, 0, 0)", visittest::translation(10, 0, 0), {-11, -1, -1, 1}, {-9, 1, 1, 1}},
        {"turned by 45 degrees about z", turn, {-r2, -r2, -1, 1}, {r2, r2, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcVisitorBoundingBox visitor;
        visitor.mQueryMin = cFxVector4(-1, -1, -1, 1);
        visitor.mQueryMax = cFxVector4(1, 1, 1, 1);
        visit(*model(parentOf({})), visitor, c.placement);
        EXPECT_NEAR(visitor.mRootMin.x, c.min.x, 1e-5f);
        EXPECT_NEAR(visitor.mRootMin.y, c.min.y, 1e-5f);
        EXPECT_NEAR(visitor.mRootMin.z, c.min.z, 1e-5f);
        EXPECT_NEAR(visitor.mRootMax.x, c.max.x, 1e-5f);
        EXPECT_NEAR(visitor.mRootMax.y, c.max.y, 1e-5f);
        EXPECT_NEAR(visitor.mRootMax.z, c.max.z, 1e-5f);
        EXPECT_EQ(visitor.mRootMin.w, 1.0f);
    }
}

// Boxes that touch the query are entered; a box clear of it on one axis
// hides its subtree from the sub-visitor, and the walk goes on beside it.
TEST_F(BoundingVolumeVisitorsTest, TheBoxVisitorEntersTheBoxesAndSpheresItMeets)
{
    cHcVisitorBoundingBox visitor;
    visitor.mQueryMin = cFxVector4(-1, -1, -1, 1);
    visitor.mQueryMax = cFxVector4(1, 1, 1, 1);
    cHcGeometry* geometry = model(parentOf({
        box({1, 0, 0, 1}, {2, 1, 1, 1}, "touching box"),
        box({1.5f, 0, 0, 1}, {2, 1, 1, 1}, "clear box"),
        sphere({2.4f, 0, 0, 1}, 1.5f, -1, "reaching sphere"),
        sphere({2.6f, 0, 0, 1}, 1.5f, -1, "clear sphere"),
        leaf("free"),
    }));
    visit(*geometry, visitor, gIdentity);
    EXPECT_EQ(reached(), (std::vector<std::string>{"touching box", "reaching sphere", "free"}));
}

TEST_F(BoundingVolumeVisitorsTest, TheSphereVisitorEntersWithinTheSumOfTheRadii)
{
    cHcVisitorBoundingSphere visitor;
    visitor.mQueryCentre = cFxVector4(0, 0, 0, 1);
    visitor.mQueryRadius = 1.0f;
    cHcGeometry* geometry = model(parentOf({
        sphere({2.4f, 0, 0, 1}, 1.5f, -1, "at 2.4"),
        sphere({2.6f, 0, 0, 1}, 1.5f, -1, "at 2.6"),
        sphere({2.4f, 0, 0, 1}, 1.5f, 0, "transformed at 2.4"),
        box({1, 1, 1, 1}, {2, 2, 2, 1}, "corner box"),
        box({1.1f, 0, 0, 1}, {2, 2, 2, 1}, "clear box"),
    }));
    visit(*geometry, visitor, gIdentity);
    EXPECT_EQ(reached(), (std::vector<std::string>{"at 2.4", "transformed at 2.4", "corner box"}));
}

// A root-to-world matrix that only shrinks keeps a sphere node's radius in
// the box visitor's world-space test, while the sphere visitor's root-space
// radius doubles under the inverse.
TEST_F(BoundingVolumeVisitorsTest, ShrinkingKeepsRadiiAndItsInverseDoublesThem)
{
    cHcVisitorBoundingBox boxVisitor;
    boxVisitor.mQueryMin = cFxVector4(-1, -1, -1, 1);
    boxVisitor.mQueryMax = cFxVector4(1, 1, 1, 1);
    // Centre 4 × 0.5 = 2: 1 from the query with the radius 1.1 kept, clear
    // with it halved.
    visit(*model(parentOf({sphere({4, 0, 0, 1}, 1.1f, -1, "kept radius")})), boxVisitor, visittest::scale(0.5f));
    EXPECT_EQ(reached(), (std::vector<std::string>{"kept radius"}));

    cHcVisitorBoundingSphere sphereVisitor;
    sphereVisitor.mQueryCentre = cFxVector4(0, 0, 0, 1);
    sphereVisitor.mQueryRadius = 1.0f;
    visit(*model(parentOf({})), sphereVisitor, visittest::scale(0.5f));
    EXPECT_FLOAT_EQ(sphereVisitor.mRootRadius, 2.0f);
    EXPECT_FLOAT_EQ(sphereVisitor.mRootMax.x, 2.0f);
    EXPECT_FLOAT_EQ(sphereVisitor.mRootMin.y, -2.0f);
}

// A sphere bound to a transform the visit does not have cannot be tested:
// it is entered rather than read past the transforms.
TEST_F(BoundingVolumeVisitorsTest, ASphereOnAMissingTransformIsEntered)
{
    cHcVisitorBoundingBox visitor;
    visitor.mQueryMin = cFxVector4(-1, -1, -1, 1);
    visitor.mQueryMax = cFxVector4(1, 1, 1, 1);
    visit(*model(parentOf({sphere({50, 0, 0, 1}, 1, 7, "far")}), 1), visitor, gIdentity);
    EXPECT_EQ(reached(), (std::vector<std::string>{"far"}));
}

} // namespace
