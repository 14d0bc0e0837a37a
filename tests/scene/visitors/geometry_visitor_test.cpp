// The geometry visitor over a model file: which nodes' triangles it walks,
// where it places them, what it hides for an ignored collision surface, and
// the walker's contract (vertex ring, normal, texture coordinates, stop).
#include "scene/visitors/geometry_visitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/materials/base_material.h"
#include "scene/visitors/visitor_context.h"
#include "tests/scene/collision/collision_model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Notes each triangle by the x of its first vertex, with the translation
// and material it is placed with; accepts every triangle.
class cRecordingVisitor : public cHcGeometryVisitor
{
public:
    cRecordingVisitor() { mDispatchTable = mGeometryVisitorDispatchTable; }

    unsigned int createNewResult(void*) const override { return 8; }
    bool canVisitInGeometrySpace() override { return true; }
    void setupGeometrySpaceVisit(int index, const cFxMatrix4x4&) override { mIndices.push_back(index); }
    bool visitTriangle(cFxVector4* vertices, cFxVector2*, cHcVisitorContext& context, cFxVector4& normal,
                       bool& done) override
    {
        mSeen.push_back(static_cast<int>(vertices[0].x));
        mPlacedAtX.push_back(context.mGeometryToWorld.m[12]);
        mMaterials.push_back(context.mGeometryMaterial);
        mNormals.push_back(normal);
        done = static_cast<int>(mSeen.size()) == mStopAfter;
        return true;
    }
    bool visitTriangleStrip(cFxVector4*, int, cHcVisitorContext&, bool&) override { return false; }

    std::vector<int> mSeen;
    std::vector<float> mPlacedAtX;
    std::vector<const cHcBaseMaterial*> mMaterials;
    std::vector<cFxVector4> mNormals;
    std::vector<int> mIndices;
    int mStopAfter = 0;
};

class GeometryVisitorTest : public collisiontest::CollisionModelTest
{
protected:
    void visit(cHcGeometry& model, cRecordingVisitor& visitor)
    {
        tHcVisitorResultSet<1> results(0);
        model.visit(&visitor, results, gIdentity, false, eLodVisitBias_All);
    }
};
ENGINE_TEST_SUITE_STARTS_THREADS(GeometryVisitorTest);

TEST_F(GeometryVisitorTest, PlainGeometryNodesAreNeverWalkedAndEveryNodeIsPlacedWithTransformZero)
{
    cHcGeometry* model = load("geometry_visits");
    ASSERT_NE(model, nullptr);
    cRecordingVisitor visitor;
    visit(*model, visitor);
    // x = 1 lies under a plain node; x = 2 names transform 3, which would
    // move it by 100.
    EXPECT_EQ(visitor.mSeen, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(visitor.mPlacedAtX, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(visitor.mIndices, (std::vector<int>{0, 0, 0, 0}));
    // The material in effect goes with each triangle and stays after its
    // subtree (nothing restores the earlier one).
    ASSERT_EQ(visitor.mMaterials.size(), 4u);
    EXPECT_EQ(visitor.mMaterials[0], nullptr);
    EXPECT_EQ(visitor.mMaterials[1]->getName(), cFxName<char>("Stone"));
    EXPECT_EQ(visitor.mMaterials[2]->getName(), cFxName<char>("Stone"));
    EXPECT_EQ(visitor.mMaterials[3]->getName(), cFxName<char>("Wood"));
}

TEST_F(GeometryVisitorTest, AnIgnoredSurfaceHidesMaterialNodesAndSkipsCollisionNodesOfIt)
{
    cHcGeometry* model = load("geometry_visits");
    ASSERT_NE(model, nullptr);
    const struct
    {
        uint32_t ignored;
        std::vector<int> seen;
    } cases[] = {
        {5, {2, 5}},          // STONE
        {4, {2, 3, 4}},       // WOOD
        {0, {2, 3, 4, 5}},    // nothing, not even materials without a surface
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ignored);
        cRecordingVisitor visitor;
        visitor.mIgnoredCollisionSurface = c.ignored;
        visit(*model, visitor);
        EXPECT_EQ(visitor.mSeen, c.seen);
    }
}

// The first accepted triangle that finishes the visitor ends the visit: the
// rest of the graph is not walked.
TEST_F(GeometryVisitorTest, ATriangleThatFinishesTheVisitorEndsTheVisit)
{
    cHcGeometry* model = load("geometry_visits");
    ASSERT_NE(model, nullptr);
    cRecordingVisitor visitor;
    visitor.mStopAfter = 2;
    visit(*model, visitor);
    EXPECT_EQ(visitor.mSeen, (std::vector<int>{2, 3}));
}

// The walker's face normal: (p2 - p0) x (p1 - p0), normalised, w = 0.
TEST_F(GeometryVisitorTest, TheFaceNormalComesFromTheFirstTrianglesEdges)
{
    cHcGeometry* model = load("geometry_visits");
    ASSERT_NE(model, nullptr);
    cRecordingVisitor visitor;
    visit(*model, visitor);
    ASSERT_FALSE(visitor.mNormals.empty());
    // p0 = (2, 0, 0), p1 = (2, 1, 0), p2 = (2, 0, 1): (0, 0, 1) x (0, 1, 0).
    EXPECT_TRUE(visitor.mNormals[0] == cFxVector4(-1, 0, 0, 0));
}

} // namespace
