// The sphere query's bounding-volume tests, called as the dispatch calls them.
#include "scene/collision/collision_sphere.h"

#include <gtest/gtest.h>

#include "render/draw/affine_inverse.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visitor_context.h"
#include "tests/scene/visitors/visit_test_support.h"

namespace
{

// Each case calls the static visit functions directly on a unit query sphere at the origin, with
// root and world space the same and one transform slot; cases change only mTransform or the
// context's root matrices.
class CollisionSphereTest : public visittest::VisitTest
{
protected:
    void SetUp() override
    {
        VisitTest::SetUp();
        mContext.mRootToWorld = gIdentity;
        mContext.mWorldToRoot = gIdentity;
        mContext.mPlacement = gIdentity;
        // The single transform slot points at mTransform, so a case that reassigns mTransform
        // changes what a node with mTransformID 0 is carried by.
        mContext.mTransforms = &mTransform;
        mContext.mTransformCount = 1;
        mQuery.mCentre = cFxVector4(0, 0, 0, 1);
        mQuery.mRadius = 1.0f;
    }

    cHcVisitorContext mContext;
    cFxMatrix4x4 mTransform = gIdentity;
    cHcCollisionSphere mQuery;
};

// Node radius 2 and query radius 1: at distance 3 the sum is met exactly. Scaling by 0.5 carries a
// centre at 5 to 2.5 but keeps the radius at 2, so 2.5 is within 3; a centre at 6.5 lands at 3.25,
// beyond it. Had the radius shrunk to 1, the first half-scale case would miss too.
TEST_F(CollisionSphereTest, SpheresTouchWithinTheSumOfTheRadiiScaledOnlyWhenGrowing)
{
    const struct
    {
        const char* name;
        float x;
        int transform;
        float scale;
        bool touches;
    } cases[] = {
        {"exactly touching", 3, -1, 1, true},
        {"just apart", 3.01f, -1, 1, false},
        // Radius 2 carried to 4 from the query: within 1 + 4, not 1 + 2.
        {"on a transform scaling by 2", 2, 0, 2, true},
        {"on a transform scaling by 0.5", 5, 0, 0.5f, true},
        {"on a transform scaling by 0.5, beyond the kept radius", 6.5f, 0, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mTransform = visittest::scale(c.scale);
        cHcSGBoundingSphere node;
        node.mCentre = cFxVector4(c.x, 0, 0, 1);
        node.mRadius = 2.0f;
        node.mTransformID = c.transform;
        bool done = false;
        EXPECT_EQ(cHcCollisionSphere::visitBoundingSphere(mQuery, node, mContext, done), c.touches);
        // A touch is reported through the return value alone; done is expected to stay false.
        EXPECT_FALSE(done);
    }
}

TEST_F(CollisionSphereTest, AQueryOutsideABoxByExactlyItsRadiusTouches)
{
    cHcSGBoundingBox box;
    box.setBoxMin(cFxVector4(1, -1, -1, 1));
    box.setBoxMax(cFxVector4(3, 1, 1, 1));
    const struct
    {
        const char* name;
        cFxMatrix4x4 rootToWorld;
        bool touches;
    } cases[] = {
        {"1 from the box, radius 1", gIdentity, true},
        {"the model moved 0.1 away", visittest::translation(0.1f, 0, 0), false},
        // The inverse of a shrink by 0.5 doubles the query's radius in root
        // space; its centre stays at the origin.
        {"the model shrunk", visittest::scale(0.5f), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mContext.mRootToWorld = c.rootToWorld;
        // Both matrices are set together so that world-to-root stays the inverse of the case's
        // root-to-world. Moving the model by 0.1 puts the query 1.1 from the box's face at x 1,
        // beyond its radius.
        mContext.mWorldToRoot = hcAffineInverse(c.rootToWorld);
        bool done = false;
        EXPECT_EQ(cHcCollisionSphere::visitBoundingBox(mQuery, box, mContext, done), c.touches);
    }
}

} // namespace
