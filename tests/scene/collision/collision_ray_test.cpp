// The collision ray over model files: first and nearest hits, back faces,
// the hit record's fields and flags, placement and scale; and its culls.
#include "scene/collision/collision_ray.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/draw/affine_inverse.h"
#include "render/materials/base_material.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/bounding_volume_visitors.h"
#include "scene/visitors/visitor_context.h"
#include "tests/scene/collision/collision_model_test_support.h"
#include "tests/scene/visitors/visit_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// A ray from (0, 0, 10) down the z axis, testing all geometry.
void aim(cHcCollisionRay& ray, float length, bool nearest, bool cullBackFaces = false)
{
    ray.mOrigin = cFxVector4(0, 0, 10, 1);
    ray.mDirection = cFxVector4(0, 0, -1, 0);
    ray.mLength = ray.mRequestedLength = length;
    ray.mNearestHit = nearest;
    ray.mCullBackFaces = cullBackFaces;
    ray.mCollidableOnly = false;
}

class CollisionRayTest : public collisiontest::CollisionModelTest
{
protected:
    const sHcCollisionResult* cast(cHcCollisionRay& ray, const std::string& model,
                                   const cFxMatrix4x4& placement = gIdentity, unsigned int flags = 0)
    {
        cHcGeometry* geometry = load(model);
        if (geometry == nullptr)
            return nullptr;
        mResults.mRequestFlags = flags;
        geometry->visit(&ray, mResults, placement, false, eLodVisitBias_All);
        return mResults.getResult<sHcCollisionResult>(0);
    }

    tHcVisitorResultSet<1> mResults{0};
};
ENGINE_TEST_SUITE_STARTS_THREADS(CollisionRayTest);

TEST_F(CollisionRayTest, ASegmentEndingShortOfEveryTriangleRecordsNothing)
{
    cHcCollisionRay ray;
    aim(ray, 2, false);
    EXPECT_EQ(cast(ray, "ray_targets"), nullptr);
    EXPECT_EQ(mResults.getCount(), 0u);
    EXPECT_EQ(ray.mLength, 2.0f);
}

// The nearest triangle lies 3 away: a segment of 2 ends 1 short of it; one
// of 4 reaches it, and first-hit mode takes the first in visit order, which
// lies 5 away only when the segment reaches that far.
TEST_F(CollisionRayTest, FirstHitModeTakesTheFirstTriangleInVisitOrderWithinReach)
{
    const struct
    {
        float length;
        float hitZ;
    } cases[] = {{4, 7}, {6, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        cHcCollisionRay ray;
        aim(ray, c.length, false);
        mResults.mCount = 0;
        mResults.mStorageUsed = 0;
        const sHcCollisionResult* hit = cast(ray, "ray_targets");
        ASSERT_NE(hit, nullptr);
        EXPECT_FLOAT_EQ(hit->mPoint.z, c.hitZ);
        EXPECT_EQ(hit->mFlags, 0x1Fu);
        cHcGeometry::removeAll();
    }
}

TEST_F(CollisionRayTest, NearestHitModeKeepsOneRecordOfTheNearestAndShortensTheRay)
{
    cHcCollisionRay ray;
    aim(ray, 20, true);
    const sHcCollisionResult* hit = cast(ray, "ray_targets");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(mResults.getCount(), 1u);
    EXPECT_FLOAT_EQ(hit->mPoint.z, 7.0f);
    EXPECT_EQ(hit->mPoint.w, 1.0f);
    EXPECT_TRUE(hit->mNormal == cFxVector4(0, 0, -1, 0));
    ASSERT_NE(hit->mMaterial, nullptr);
    EXPECT_EQ(hit->mMaterial->getName(), cFxName<char>("NearFace"));
    EXPECT_EQ(hit->mFlags, 0x0Fu);
    EXPECT_FLOAT_EQ(ray.mLength, 3.0f);
    EXPECT_FLOAT_EQ(ray.mRootLength, 3.0f);
    EXPECT_FLOAT_EQ(ray.mGeometryLength, 3.0f);
}

TEST_F(CollisionRayTest, CullingBackFacesPassesThroughAFaceTurnedAlongTheRay)
{
    cHcCollisionRay ray;
    aim(ray, 20, true, true);
    const sHcCollisionResult* hit = cast(ray, "ray_targets");
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->mPoint.z, 5.0f);
    EXPECT_TRUE(hit->mNormal == cFxVector4(0, 0, 1, 0));
    EXPECT_EQ(hit->mMaterial, nullptr);
}

TEST_F(CollisionRayTest, TexCoordsAreRecordedOnlyWhenAskedForAndZeroWithoutThem)
{
    const struct
    {
        const char* name;
        unsigned int flags;
        uint32_t recorded;
    } cases[] = {{"not asked", 0, 0x0F}, {"asked", 1, 0x2F}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcCollisionRay ray;
        aim(ray, 20, true);
        mResults.mCount = 0;
        mResults.mStorageUsed = 0;
        const sHcCollisionResult* hit = cast(ray, "ray_targets", gIdentity, c.flags);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->mFlags, c.recorded);
        EXPECT_EQ(hit->mU, 0.0f);
        EXPECT_EQ(hit->mV, 0.0f);
        cHcGeometry::removeAll();
    }
}

// The triangle (0, 0), (0, 1), (1, 0) scaled by 2: the middle of the edge
// between the second and third vertices lies at (1, 1) in the world and
// takes the mean of their texture coordinates; the normal, carried by the
// scale, has length 2.
TEST_F(CollisionRayTest, AHitOnAScaledTriangleHasTheMeanTexCoordAndANormalOfLengthTwo)
{
    cHcCollisionRay ray;
    ray.mOrigin = cFxVector4(1, 1, 5, 1);
    ray.mDirection = cFxVector4(0, 0, -1, 0);
    ray.mLength = 10;
    ray.mCollidableOnly = false;
    const sHcCollisionResult* hit = cast(ray, "uv_triangle", gIdentity, 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->mFlags, 0x3Fu);
    EXPECT_NEAR(hit->mU, 0.5f, 1e-6f);
    EXPECT_NEAR(hit->mV, 0.5f, 1e-6f);
    EXPECT_NEAR(hit->mPoint.x, 1.0f, 1e-6f);
    EXPECT_NEAR(hit->mPoint.z, 0.0f, 1e-6f);
    EXPECT_NEAR(std::sqrt(hit->mNormal.magnitude3Squared()), 2.0f, 1e-6f);
    EXPECT_EQ(hit->mNormal.w, 0.0f);
}

TEST_F(CollisionRayTest, APlacedModelMovesTheHitButNotTheNormal)
{
    cHcCollisionRay ray;
    aim(ray, 20, true);
    ray.mOrigin.x += 10.0f;
    const sHcCollisionResult* hit = cast(ray, "ray_targets", visittest::translation(10, 0, 0));
    ASSERT_NE(hit, nullptr);
    EXPECT_FLOAT_EQ(hit->mPoint.x, 10.0f);
    EXPECT_FLOAT_EQ(hit->mPoint.z, 7.0f);
    EXPECT_TRUE(hit->mNormal == cFxVector4(0, 0, -1, 0));
}

// A ray of length 0 has no direction: it hits nothing (rather than dividing
// by its length).
TEST_F(CollisionRayTest, ARayOfLengthZeroHitsNothing)
{
    cHcCollisionRay ray;
    aim(ray, 0, true);
    ray.mOrigin.z = 7.0f;
    EXPECT_EQ(cast(ray, "ray_targets"), nullptr);
    EXPECT_TRUE(ray.mGeometryDirection == cFxVector4(0, 0, 0, 0));
    EXPECT_TRUE(ray.mRootDirection == cFxVector4(0, 0, 0, 0));
}

// With a culling sphere, each nearer hit shrinks the sphere to the shortened
// segment.
TEST_F(CollisionRayTest, TheCullingSphereShrinksWithTheRay)
{
    cHcCollisionRay ray;
    aim(ray, 20, true);
    cHcVisitorBoundingSphere sphere;
    ray.mCullingSphere = &sphere;
    ASSERT_NE(cast(ray, "ray_targets"), nullptr);
    EXPECT_FLOAT_EQ(sphere.mQueryRadius, 1.5f);
    EXPECT_FLOAT_EQ(sphere.mQueryCentre.z, 8.5f);
    EXPECT_FLOAT_EQ(sphere.mRootRadius, 1.5f);
}

// The culls, called as the dispatch calls them.
class CollisionRayCullTest : public visittest::VisitTest
{
protected:
    void setUp(cHcCollisionRay& ray, const cFxMatrix4x4& rootToWorld)
    {
        mContext.mRootToWorld = rootToWorld;
        mContext.mWorldToRoot = hcAffineInverse(rootToWorld);
        mContext.mPlacement = gIdentity;
        mContext.mTransforms = &mTransform;
        mContext.mTransformCount = 1;
        ray.setupForVisit(mContext);
    }

    cHcVisitorContext mContext;
    cFxMatrix4x4 mTransform = gIdentity;
};

TEST_F(CollisionRayCullTest, ABoxTheSegmentMissesHidesItsSubtreeAndAStartInsideEntersIt)
{
    cHcSGBoundingBox box;
    box.setBoxMin(cFxVector4(-1, -1, -1, 1));
    box.setBoxMax(cFxVector4(1, 1, 1, 1));
    const struct
    {
        const char* name;
        cFxVector4 origin;
        float length;
        bool enters;
    } cases[] = {
        {"ending short of it", {0, 0, 10, 1}, 8, false},
        {"reaching it", {0, 0, 10, 1}, 9, true},
        {"starting inside it", {0, 0, 0.5f, 1}, 0.1f, true},
        {"passing beside it", {3, 0, 10, 1}, 20, false},
    };
    bool done = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcCollisionRay ray;
        aim(ray, c.length, false);
        ray.mOrigin = c.origin;
        setUp(ray, gIdentity);
        EXPECT_EQ(cHcCollisionRay::visitBoundingBox(ray, box, mContext, done), c.enters);
    }
    EXPECT_FALSE(done);
}

// A root-space sphere is tested against the unbounded ray, one on a
// transform against the segment; a scaling transform scales the radius.
TEST_F(CollisionRayCullTest, SpheresBeyondTheEndAreCulledOnlyOnATransform)
{
    const struct
    {
        const char* name;
        int transform;
        float radius;
        float scale;
        bool enters;
    } cases[] = {
        {"root space, far beyond the end", -1, 1, 1, true},
        {"on a transform, far beyond the end", 0, 1, 1, false},
        {"on a transform scaling by 2, radius 3", 0, 3, 2, true},
        {"on a transform, radius 3", 0, 3, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcSGBoundingSphere sphere;
        // Wherever the transform puts it, the centre ends at z = -4: 14
        // along the ray, 4 beyond the end of its segment of 10.
        sphere.mCentre = cFxVector4(0, 0, -4.0f / c.scale, 1);
        sphere.mRadius = c.radius;
        sphere.mTransformID = c.transform;
        mTransform = visittest::scale(c.scale);
        cHcCollisionRay ray;
        aim(ray, 10, false);
        setUp(ray, gIdentity);
        bool done = false;
        EXPECT_EQ(cHcCollisionRay::visitBoundingSphere(ray, sphere, mContext, done), c.enters);
    }
}

} // namespace
