// A model's entry to visits and its look-ups: the visit context, the root a
// visit starts from, transforms by name and the bounding box.
#include <gtest/gtest.h>

#include "scene/geometry/geometry.h"
#include "scene/visitors/visitor_result_set.h"
#include "tests/scene/visitors/visit_test_support.h"

namespace
{

using scene_test::cTestVisitor;
using visittest::reached;

// Keeps a copy of the context it is set up with.
class cContextProbe : public cTestVisitor
{
public:
    using cTestVisitor::cTestVisitor;
    // Copies the whole context and counts the calls; a single visit is expected to set up exactly
    // once.
    void setupForVisit(const cHcVisitorContext& context) override
    {
        mContext = context;
        ++mSetups;
    }
    cHcVisitorContext mContext;
    int mSetups = 0;
};

class GeometryVisitTest : public visittest::VisitTest
{
};

TEST_F(GeometryVisitTest, TheContextCarriesTheMatrixItsInverseAndTheWorldTransforms)
{
    // Two transforms are used here; transform 1 is moved 3 along y and made to depend on transform
    // 0.
    cHcGeometry* geometry = model(parentOf({}), 2);
    geometry->mLocalTransforms[1] = visittest::translation(0, 3, 0);
    geometry->mTransformDependencies[1] = 0;
    tHcVisitorResultSet<1> results(1);
    cContextProbe probe(mRecorderTable, "probe");
    // With placement (10, 0, 0), the world transform of transform 1 becomes (10, 3, 0): the
    // placement composed through its parent.
    geometry->visit(&probe, results, visittest::translation(10, 0, 0), false, eLodVisitBias_MostDetailed);

    ASSERT_EQ(probe.mSetups, 1);
    const cHcVisitorContext& context = probe.mContext;
    EXPECT_EQ(context.mTransformsIncludePlacement, 1);
    EXPECT_EQ(context.mRootToWorld.m[12], 10.0f);
    EXPECT_EQ(context.mWorldToRoot.m[12], -10.0f);
    EXPECT_EQ(context.mTransformCount, 2u);
    EXPECT_EQ(context.mTransforms, geometry->mWorldTransforms);
    EXPECT_EQ(geometry->mWorldTransforms[1].m[12], 10.0f);
    EXPECT_EQ(geometry->mWorldTransforms[1].m[13], 3.0f);
    EXPECT_EQ(context.mResultSet, &results);
    EXPECT_EQ(context.mFinishedMask, 0u);
    EXPECT_EQ(context.mCurrentMaterial, nullptr);
    EXPECT_EQ(context.mLodVisitBias, eLodVisitBias_MostDetailed);
    // The transforms hold the placement; the placement itself is the
    // identity, so a query that applies it anyway changes nothing.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(context.mPlacement.m[i], gIdentity.m[i]);
}

// The first visit asks for collision but there is no collision root, so the drawing root is
// walked. After a collision root is set, true walks it and false walks the drawing root, which
// gives the recorded order.
TEST_F(GeometryVisitTest, TheCollisionRootIsWalkedOnlyWhenAskedForAndPresent)
{
    cHcGeometry* geometry = model(parentOf({leaf("drawing")}), 0);
    tHcVisitorResultSet<1> results(0);
    cTestVisitor visitor(mRecorderTable, "v");
    geometry->visit(&visitor, results, gIdentity, true, eLodVisitBias_All);
    geometry->setCollisionRoot(parentOf({leaf("collision")}));
    geometry->visit(&visitor, results, gIdentity, true, eLodVisitBias_All);
    geometry->visit(&visitor, results, gIdentity, false, eLodVisitBias_All);
    EXPECT_EQ(reached(), (std::vector<std::string>{"drawing", "collision", "drawing"}));
}

TEST_F(GeometryVisitTest, TransformsAreFoundByNameWithoutRegardToCase)
{
    cHcGeometry* geometry = model(parentOf({}), 4);
    const char* names[] = {"Hips", "Spine", "spine1", "SpineTip"};
    for (int i = 0; i < 4; ++i)
        geometry->setTransformName(i, cFxName<char>(names[i]));
    const struct
    {
        const char* name;
        int n;
        int index;
    } cases[] = {
        {"SPINE", 1024, 1},  {"spine1", 1024, 2}, {"SPINE", 5, 1},   {"spinet", 6, 3},
        {"spin", 1024, -1},  {"hips", 3, 0},      {"Tail", 1024, -1}, {"", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(c.n));
        EXPECT_EQ(geometry->findTransformByName(cFxName<char>(c.name), c.n), c.index);
    }
    // With n = 5 whichever comes first wins.
    geometry->setTransformName(1, cFxName<char>("Neck"));
    // Once index 1 is renamed, the first five characters of "spine1" make it the first match. Over
    // the full length, nothing matches.
    EXPECT_EQ(geometry->findTransformByName(cFxName<char>("SPINE"), 5), 2);
    EXPECT_EQ(geometry->findTransformByName(cFxName<char>("SPINE"), 1024), -1);

    cHcGeometry* bare = model(parentOf({}), 0);
    // A model with no transforms finds nothing.
    EXPECT_EQ(bare->findTransformByName(cFxName<char>("Spine"), 1024), -1);
}

TEST_F(GeometryVisitTest, TheBoundingBoxIsTheModelsExtents)
{
    cHcGeometry* geometry = model(parentOf({}), 0);
    geometry->mRootMinExtents = cFxVector4(-1, -2, -3, 1);
    geometry->mRootMaxExtents = cFxVector4(4, 5, 6, 1);
    cFxVector4 min;
    cFxVector4 max;
    // Returns the root extents exactly as they were stored.
    geometry->getBoundingBox(min, max);
    EXPECT_TRUE(min == cFxVector4(-1, -2, -3, 1));
    EXPECT_TRUE(max == cFxVector4(4, 5, 6, 1));
}

} // namespace
