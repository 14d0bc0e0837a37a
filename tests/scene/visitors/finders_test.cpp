// The finders over a model file: the level-of-detail selector of a
// controller (directly and through the model's look-up), the named objects
// with the material and blend-transforms node in effect, and the bounds
// finder that finds nothing.
#include "scene/visitors/finders.h"

#include <gtest/gtest.h>

#include "render/materials/base_material.h"
#include "scene/geometry/blend_transforms_node.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/bounding_nodes.h"
#include "tests/scene/collision/collision_model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

class FindersTest : public collisiontest::CollisionModelTest
{
protected:
    // The base fixture is set up first and the model loaded after it; a failed load stops the test
    // before its body runs.
    void SetUp() override
    {
        CollisionModelTest::SetUp();
        mModel = load("find_targets");
        ASSERT_NE(mModel, nullptr);
    }

    cHcGeometry* mModel = nullptr;
};
ENGINE_TEST_SUITE_STARTS_THREADS(FindersTest);

TEST_F(FindersTest, TheFirstSelectorOfAControllerInVisitOrderIsFound)
{
    // The root's first child is the selector expected, the first one met in visit order.
    auto* first = dynamic_cast<cHcSGNodeLODSelector*>(mModel->mRoot->getChild(0));
    ASSERT_NE(first, nullptr);
    // One result slot is enough: the finder records one selector, and that node record uses 16
    // bytes of storage.
    tHcVisitorResultSet<1> results(0);
    cHcVisitorFindLODSelector finder(mModel->getLODController(0));
    mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
    ASSERT_EQ(results.getCount(), 1u);
    EXPECT_EQ(results.getResult<sHcNodeResult>(0)->mNode, first);
    EXPECT_EQ(results.mStorageUsed, 16u);
    // The model's own look-up by controller index gives the same node as the direct visit.
    EXPECT_EQ(mModel->findLODSelector(0), first);
}

TEST_F(FindersTest, AControllerWithoutASelectorFindsNothing)
{
    tHcVisitorResultSet<1> results(0);
    // Controller 1 has no selector under it, so the visit records nothing, and index 2 also finds
    // none through the look-up.
    cHcVisitorFindLODSelector finder(mModel->getLODController(1));
    mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
    EXPECT_EQ(results.getCount(), 0u);
    EXPECT_EQ(mModel->findLODSelector(1), nullptr);
    EXPECT_EQ(mModel->findLODSelector(2), nullptr);
}

TEST_F(FindersTest, NamedObjectsAreRecordedInVisitOrderOncePerListedName)
{
    // Results follow visit order, not the order sought: Lid is met before Door. A name listed
    // twice is recorded twice, and a name no node carries records nothing.
    const struct
    {
        const char* name;
        std::vector<const char*> sought;
        std::vector<const char*> found;
    } cases[] = {
        {"door and lid", {"Door", "Lid"}, {"Lid", "Door"}},
        {"door twice", {"Door", "Door"}, {"Door", "Door"}},
        {"a name no node carries", {"Window"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<cFxName<char>> names(c.sought.begin(), c.sought.end());
        // Four slots hold every case's matches.
        tHcVisitorResultSet<4> results(0);
        cHcNamedObjectFinder finder(static_cast<uint32_t>(names.size()), names.data());
        mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
        ASSERT_EQ(results.getCount(), c.found.size());
        for (uint32_t i = 0; i < results.getCount(); ++i)
        {
            const sHcNamedObjectResult* record = results.getResult<sHcNamedObjectResult>(i);
            EXPECT_EQ(record->mNode->mNamedObject->getName(), cFxName<char>(c.found[i]));
        }
    }
}

// The lid comes before any material or blend-transforms node; the door lies
// under both.
TEST_F(FindersTest, ARecordCarriesTheMaterialAndBlendTransformsNodeInEffect)
{
    const cFxName<char> names[] = {cFxName<char>("Lid"), cFxName<char>("Door")};
    tHcVisitorResultSet<2> results(0);
    cHcNamedObjectFinder finder(2, names);
    mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
    ASSERT_EQ(results.getCount(), 2u);
    const sHcNamedObjectResult* lid = results.getResult<sHcNamedObjectResult>(0);
    // Lid lies outside the material and blend-transforms nodes, so both are null; Door carries the
    // material named Paint and the root's second child as its blend-transforms node.
    EXPECT_EQ(lid->mMaterial, nullptr);
    EXPECT_EQ(lid->mBlendTransforms, nullptr);
    const sHcNamedObjectResult* door = results.getResult<sHcNamedObjectResult>(1);
    ASSERT_NE(door->mMaterial, nullptr);
    EXPECT_EQ(door->mMaterial->getName(), cFxName<char>("Paint"));
    EXPECT_EQ(door->mBlendTransforms, mModel->mRoot->getChild(1));
    // After the visit the finder itself still holds that blend-transforms node.
    EXPECT_EQ(finder.mBlendTransforms, mModel->mRoot->getChild(1));
}

// A set with fewer slots than matches takes what fits and no more.
TEST_F(FindersTest, AFullSetTakesNoMoreRecords)
{
    const cFxName<char> names[] = {cFxName<char>("Door"), cFxName<char>("Door"), cFxName<char>("Lid")};
    tHcVisitorResultSet<2> results(0);
    // Three listed names give three matches in visit order, Lid, Door and Door; the two slots keep
    // only the first two.
    cHcNamedObjectFinder finder(3, names);
    mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
    ASSERT_EQ(results.getCount(), 2u);
    EXPECT_EQ(results.getResult<sHcNamedObjectResult>(0)->mNode->mNamedObject->getName(), cFxName<char>("Lid"));
    EXPECT_EQ(results.getResult<sHcNamedObjectResult>(1)->mNode->mNamedObject->getName(), cFxName<char>("Door"));
    // The two named-object records use 64 bytes, against 16 for the single node record above.
    EXPECT_EQ(results.mStorageUsed, 64u);
}

TEST_F(FindersTest, TheBoundsFinderHasNoTableVisitsNothingAndRecordsNothing)
{
    // Neither the finder class nor the instance has a table, so the visit dispatches to nothing
    // and the 32 slots stay empty.
    EXPECT_EQ(cHcVisitorFindLODBounds::mPrimSetFinderDispatchTable, nullptr);
    tHcVisitorResultSet<32> results(0);
    cHcVisitorFindLODBounds finder(0, 0, mModel);
    EXPECT_EQ(finder.mDispatchTable, nullptr);
    mModel->visit(&finder, results, gIdentity, false, eLodVisitBias_All);
    EXPECT_EQ(results.getCount(), 0u);
}

} // namespace
