// The upright cylinder: its contact modes, first through a model of a floor,
// a wall and a second floor, then contact by contact through processResult.
#include "scene/collision/collision_cylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/draw/affine_inverse.h"
#include "render/materials/base_material.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visitor_context.h"
#include "tests/scene/collision/collision_model_test_support.h"
#include "tests/scene/visitors/visit_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Standing on the axis through (x, z) from y = -0.5 to 1.5, radius 1, with
// both descriptions in world space.
void stand(cHcCollisionCylinder& cylinder, float x, float z, uint32_t mode)
{
    cylinder.mMode = mode;
    // The axis is given twice, as start and end and as centre, bottom and top, and stand keeps
    // both in agreement.
    cylinder.mVerticesInCylinderSpace = true;
    cylinder.mStart = cFxVector4(x, -0.5f, z, 1);
    cylinder.mEnd = cFxVector4(x, 1.5f, z, 1);
    cylinder.mRadius = 1.0f;
    cylinder.mCentreXZ[0] = x;
    cylinder.mCentreXZ[1] = z;
    cylinder.mBottom = -0.5f;
    cylinder.mTop = 1.5f;
    cylinder.mCollidableOnly = false;
}

// Loads the "floor_and_wall" model, visits it with the cylinder under the identity and every level
// of detail, and returns the first result, or null when the model fails to load.
class CollisionCylinderTest : public collisiontest::CollisionModelTest
{
protected:
    const sHcCollisionResult* touch(cHcCollisionCylinder& cylinder)
    {
        cHcGeometry* geometry = load("floor_and_wall");
        if (geometry == nullptr)
            return nullptr;
        geometry->visit(&cylinder, mResults, gIdentity, false, eLodVisitBias_All);
        return mResults.getResult<sHcCollisionResult>(0);
    }

    // Asks for the texture coordinate, which the cylinder never gives.
    tHcVisitorResultSet<1> mResults{1};
};
ENGINE_TEST_SUITE_STARTS_THREADS(CollisionCylinderTest);

TEST_F(CollisionCylinderTest, ModeZeroRecordsTheFirstContactAndEnds)
{
    cHcCollisionCylinder cylinder;
    stand(cylinder, 0, 0, 0);
    const sHcCollisionResult* contact = touch(cylinder);
    ASSERT_NE(contact, nullptr);
    // 0x1D appears only where mode 1 keeps a wall; each floor contact here reads 0x0D.
    EXPECT_EQ(contact->mFlags, 0x0Du);
    EXPECT_EQ(contact->mNormal.y, 1.0f);
    ASSERT_NE(contact->mMaterial, nullptr);
    EXPECT_EQ(contact->mMaterial->getName(), cFxName<char>("Ground"));
    EXPECT_TRUE(contact->mPoint == cFxVector4(0, 0, 0, 0));
    // mU stays 0 because the cylinder never gives the texture coordinate the result set asks for.
    EXPECT_EQ(contact->mU, 0.0f);
}

TEST_F(CollisionCylinderTest, ModeOneTakesTheWallOverTheFloorBeforeIt)
{
    cHcCollisionCylinder cylinder;
    stand(cylinder, 0, 0, cHcCollisionCylinder::kPreferFloors);
    const sHcCollisionResult* contact = touch(cylinder);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->mFlags, 0x1Du);
    // At x = 0 the cylinder touches both the floor and the wall, and mode 1 ends on the wall,
    // whose normal is +x.
    EXPECT_TRUE(contact->mNormal == cFxVector4(1, 0, 0, 0));
}

TEST_F(CollisionCylinderTest, ModeOneWithOnlyFloorsKeepsTheFirst)
{
    cHcCollisionCylinder cylinder;
    // At x = -5 only floors are touched, so mode 1 never finds a wall and keeps the first contact.
    stand(cylinder, -5, 0, cHcCollisionCylinder::kPreferFloors);
    const sHcCollisionResult* contact = touch(cylinder);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->mFlags, 0x0Du);
    EXPECT_EQ(contact->mNormal.y, 1.0f);
}

// Contact by contact: each row gives the cylinder's mode and the normals it
// touches in order, and what the record holds after each.
class CylinderContactTest : public visittest::VisitTest
{
};

TEST_F(CylinderContactTest, EachModeChoosesItsContact)
{
    const cFxVector4 floor(0, 1, 0, 0);
    const cFxVector4 ceiling(0, -1, 0, 0);
    const cFxVector4 wall(-1, 0, 0, 0);
    const float slope = cHcCollisionCylinder::kFloorSlope;
    // steep's y equals kFloorSlope exactly and the table expects it to count as a wall, so a floor
    // needs a y above the slope.
    const cFxVector4 steep(-std::sqrt(1 - slope * slope), slope, 0, 0);
    const cFxVector4 gentle(-0.6f, 0.8f, 0, 0);
    const struct
    {
        const char* name;
        uint32_t mode;
        cFxVector4 reference;
        std::vector<cFxVector4> normals;
        cFxVector4 kept;
        uint32_t flags;
        bool done;
    } cases[] = {
        {"mode 0: the first", 0, {}, {gentle}, gentle, 0x0D, true},
        {"mode 1: floor, then wall", 1, {}, {floor, wall}, wall, 0x1D, true},
        {"mode 1: two floors", 1, {}, {gentle, floor}, gentle, 0x0D, false},
        {"mode 1: a ceiling counts as a floor", 1, {}, {ceiling, floor}, ceiling, 0x0D, false},
        {"mode 1: y of exactly 0.707 is a wall", 1, {}, {floor, steep}, steep, 0x1D, true},
        {"mode 2: the floor is most opposed to down", 2, {0, -1, 0, 0}, {wall, floor, gentle}, floor, 0x0D, false},
        {"mode 3: a wall after a floor compares with 1", 3, {0, -1, 0, 0}, {floor, wall}, wall, 0x0D, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcCollisionCylinder cylinder;
        cylinder.mMode = c.mode;
        cylinder.mReferenceDirection = c.reference;
        tHcVisitorResultSet<1> results(0);
        cHcVisitorContext context;
        context.mResultSet = &results;
        bool done = false;
        // The loop stops once processResult sets done, so normals after a deciding contact are
        // never offered.
        for (const cFxVector4& normal : c.normals)
        {
            if (done)
                break;
            EXPECT_TRUE(cylinder.processResult(context, normal, done));
        }
        const sHcCollisionResult* contact = results.getResult<sHcCollisionResult>(0);
        ASSERT_NE(contact, nullptr);
        // Only one record exists, however many contacts are offered: each mode replaces it instead
        // of adding one.
        EXPECT_EQ(results.getCount(), 1u);
        EXPECT_TRUE(contact->mNormal == c.kept);
        EXPECT_EQ(contact->mFlags, c.flags);
        EXPECT_EQ(done, c.done);
    }
}

TEST_F(CylinderContactTest, CoincidingEndsGiveAZeroAxis)
{
    cHcCollisionCylinder cylinder;
    cylinder.mStart = cylinder.mEnd = cFxVector4(1, 2, 3, 1);
    cylinder.mRadius = 1.0f;
    cHcVisitorContext context;
    // With the identity here, setupForVisit gives root-space values equal to world space.
    context.mWorldToRoot = gIdentity;
    cylinder.setupForVisit(context);
    EXPECT_TRUE(cylinder.mRootAxis == cFxVector4(0, 0, 0, 0));
    EXPECT_EQ(cylinder.mRootHeight, 0.0f);
    cHcSGBoundingBox box;
    box.setBoxMin(cFxVector4(-1, -1, -1, 1));
    box.setBoxMax(cFxVector4(1, 1, 1, 1));
    bool done = false;
    // 1 from the box on x and y, 2 on z: beyond the radius.
    EXPECT_FALSE(cHcCollisionCylinder::visitBoundingBox(cylinder, box, context, done));
}

TEST_F(CylinderContactTest, TheBoxCullGrowsTheBoxAndTheSegmentByTheRadius)
{
    cHcSGBoundingBox box;
    box.setBoxMin(cFxVector4(-1, -1, -1, 1));
    box.setBoxMax(cFxVector4(1, 1, 1, 1));
    // Axes rising from y along +y: the cull counts the radius before the
    // start, on top of the box grown by it (whose top is at 2).
    const struct
    {
        const char* name;
        float y;
        // The box top of 1 grows by the radius to 2; a start 0.9 above it lies within the radius
        // of 1 and enters, a start 1.1 above it does not.
        bool enters;
    } cases[] = {{"starting 0.9 above the grown box", 2.9f, true}, {"starting 1.1 above it", 3.1f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcCollisionCylinder cylinder;
        cylinder.mStart = cFxVector4(0, c.y, 0, 1);
        cylinder.mEnd = cFxVector4(0, c.y + 1, 0, 1);
        cylinder.mRadius = 1.0f;
        cHcVisitorContext context;
        context.mWorldToRoot = gIdentity;
        cylinder.setupForVisit(context);
        bool done = false;
        EXPECT_EQ(cHcCollisionCylinder::visitBoundingBox(cylinder, box, context, done), c.enters);
    }
}

TEST(CylinderDeathTest, TriangleStripsStopTheProgram)
{
    // The threadsafe style re-runs the test binary for the death check, which is the style gtest
    // recommends when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cHcCollisionCylinder cylinder;
    cHcVisitorContext context;
    cFxVector4 vertices[3];
    bool done = false;
    EXPECT_DEATH(cylinder.visitTriangleStrip(vertices, 3, context, done),
                 "visitTriangleStrip not implemented for cHcCollisionCylinder");
}

} // namespace
