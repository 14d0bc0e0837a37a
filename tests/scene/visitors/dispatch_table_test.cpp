// Dispatch key sets over the reflected node classes, dispatch tables, and
// the dispatch the draw start-up builds.
#include "scene/visitors/dispatch_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reflection/types/metadata_registry.h"
#include "scene/collision/collision_cylinder.h"
#include "scene/collision/collision_ray.h"
#include "scene/collision/collision_sphere.h"
#include "scene/draw_start_up.h"
#include "scene/visitors/bounding_volume_visitors.h"
#include "scene/visitors/finders.h"
#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"
#include "tests/scene/scene_test_records.h"

namespace
{

// Fetches the registry before naming the class, so the look-up runs over the registered reflected
// types.
cDeltaClass classNamed(const char* name)
{
    cDeltaMetaDataRegistry::getRegistered();
    return cDeltaClass(cFxName<char>(name));
}

// A visit function with the tables' signature that does nothing; tests find it in tables by its
// address.
bool visitNothing(cHcVisitorGraphNode&, cHcSceneGraphNode&, cHcVisitorContext&, bool&)
{
    return true;
}

TEST(DispatchKeySetTest, EveryNodeClassHasItsOwnKeyAndNoOtherClassHasOne)
{
    // Keys over the node base class: there is one per name in the node class list, each from 0 to
    // count - 1 and all different, so the keys number the node classes densely.
    const cHcDispatchTableClassKeySet keys(classNamed("cHcSceneGraphNode"));
    constexpr int kNodeClasses = static_cast<int>(std::size(scene_test::kNodeClassNames));
    EXPECT_EQ(keys.getCount(), kNodeClasses);
    std::set<int> seen;
    for (const char* name : scene_test::kNodeClassNames)
    {
        SCOPED_TRACE(name);
        const int key = keys.getIndexForKey(cFxName<char>(name));
        EXPECT_GE(key, 0);
        EXPECT_LT(key, kNodeClasses);
        seen.insert(key);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), kNodeClasses);

    // The count is that of the registered classes that are nodes, whatever
    // else is registered.
    int nodeClasses = 0;
    // Counting every registered class that is a node also gives the key count, so classes that are
    // not nodes add nothing to it.
    cDeltaTypeEnumerator classes;
    while (classes.moveNextClass())
        nodeClasses += classes.getCurrent().getClass().isA(keys.mBaseClass) ? 1 : 0;
    EXPECT_EQ(keys.getCount(), nodeClasses);
}

TEST(DispatchKeySetTest, NamesOutsideTheSetHaveNoKey)
{
    const cHcDispatchTableClassKeySet keys(classNamed("cHcSceneGraphNode"));
    // Classes that are not nodes, an unknown name, the base name in lower case and the empty name
    // all lack keys, so the look-up is case-sensitive.
    for (const char* name :
         {"cTestNotANode", "cHcGeometry", "cHcPrimitiveSetDescWii", "chcscenegraphnode", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(keys.getIndexForKey(cFxName<char>(name)), cHcDispatchTableKeySet::kNoKey);
    }
}

TEST(DispatchKeySetTest, TwoNamesInOneBucketResolveToTheirOwnKeys)
{
    const cFxName<char> a(scene_test::kBucketNameA);
    const cFxName<char> b(scene_test::kBucketNameB);
    const int bucketCount = cHcDispatchTableKeySet::kBucketCount;
    // The two names must share a bucket, or the test would not be checking that one bucket can
    // hold both.
    ASSERT_EQ(FxHashBucket(cHcDispatchTableKeySet::getKeyHash(a), bucketCount),
              FxHashBucket(cHcDispatchTableKeySet::getKeyHash(b), bucketCount));

    const cHcDispatchTableClassKeySet keys(classNamed("cHcSceneGraphNode"));
    const int keyA = keys.getIndexForKey(a);
    const int keyB = keys.getIndexForKey(b);
    // Though they share a bucket, they still resolve to two different valid keys.
    EXPECT_NE(keyA, keyB);
    EXPECT_GE(keyA, 0);
    EXPECT_GE(keyB, 0);
}

TEST(DispatchKeySetTest, TheKeyHashTakesCharactersAsSignedBytes)
{
    // The hash is the running value times 37 plus the next character taken as signed: "ab" gives
    // 97 × 37 + 98 = 3687, and the byte 0xE9, 233, counts as 233 - 256 = -23.
    const struct
    {
        const char* name;
        int hash;
    } cases[] = {
        {"", 0}, {"a", 97}, {"ab", 97 * 37 + 98}, {"\xE9", -23}, // a byte above 127 counts negative
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cHcDispatchTableKeySet::getKeyHash(cFxName<char>(c.name)), c.hash);
    }
}

TEST(DispatchKeySetTest, AKeySetOfAClassThatIsNotRegisteredIsEmpty)
{
    // A default class names nothing registered, so its key set is empty and even the node base
    // name has no key.
    const cHcDispatchTableClassKeySet keys(cDeltaClass{});
    EXPECT_EQ(keys.getCount(), 0);
    EXPECT_EQ(keys.getIndexForKey(cFxName<char>("cHcSceneGraphNode")), cHcDispatchTableKeySet::kNoKey);
}

TEST(DispatchTableTest, ATableHasANullEntryPerKeyAndIgnoresKeysOutsideIt)
{
    const cHcDispatchTableClassKeySet keys(classNamed("cHcSceneGraphNode"));
    cHcVisitorDispatchTable table(keys, "test");
    // A table has one entry per key, and every entry is null at first.
    ASSERT_EQ(table.getCount(), keys.getCount());
    for (int i = 0; i < table.getCount(); ++i)
        EXPECT_EQ(table.get(i), nullptr);
    // Reading at -1 or at the count gives null, and setting at the count or by a name with no key
    // returns false; a node class name sets the entry at its own key.
    EXPECT_EQ(table.get(-1), nullptr);
    EXPECT_EQ(table.get(table.getCount()), nullptr);
    EXPECT_FALSE(table.set(table.getCount(), &visitNothing));
    EXPECT_FALSE(table.setByName(cFxName<char>("cTestNotANode"), &visitNothing));
    EXPECT_TRUE(table.setByName(cFxName<char>("cTestSceneNode"), &visitNothing));
    EXPECT_EQ(table.get(keys.getIndexForKey(cFxName<char>("cTestSceneNode"))), &visitNothing);
}

class VisitorDispatchStartUpTest : public ::testing::Test
{
protected:
    // Start-up builds the key set and every table; TearDown undoes both so each test starts from
    // nothing.
    void SetUp() override { registerSceneGraphNodeTypes(); }
    void TearDown() override
    {
        cHcSceneGraphNode::shutdownRegistry();
        cHcVisitorGraphNode::shutdownDispatch();
    }
};

// After start-up: 18 node types, 5 of them abstract kinds without a class;
// one key per registered class that is a node, the model's node classes
// among them; every node type whose class is a node has that class's key.
TEST_F(VisitorDispatchStartUpTest, TheKeySetNumbersTheRegisteredNodeClasses)
{
    ASSERT_TRUE(cHcVisitorGraphNode::isDispatchReady());
    const cHcDispatchTableKeySet& keys = *cHcVisitorGraphNode::mDispatchKeys;
    ASSERT_EQ(cHcSceneGraphNode::getRegistrationCount(), 18);
    // Of the 18 registrations, 5 carry an empty class name and are skipped; each of the rest must
    // name a reflected class.
    int withoutClass = 0;
    int notNodes = 0;
    for (int i = 0; i < 18; ++i)
    {
        const cFxName<char> className = cHcSceneGraphNode::getRegisteredClassName(i);
        SCOPED_TRACE(className.length() == 0 ? "" : className.getCStr());
        if (className.length() == 0)
        {
            ++withoutClass;
            continue;
        }
        // The collision queries are reflected without the node base (their
        // reflected base has none), so they take no key.
        const cDeltaClass clazz(className);
        ASSERT_TRUE(clazz.getExists());
        // A node class must have a key and any other class must have none; the two that are not
        // nodes are counted.
        if (clazz.isA(classNamed("cHcSceneGraphNode")))
            EXPECT_GE(keys.getIndexForKey(className), 0);
        else
        {
            EXPECT_EQ(keys.getIndexForKey(className), cHcDispatchTableKeySet::kNoKey);
            ++notNodes;
        }
    }
    EXPECT_EQ(withoutClass, 5);
    EXPECT_EQ(notNodes, 2);

    // The key count matches both the registered node classes and the node class list, and every
    // class the model uses has a key.
    const cDeltaClass node = classNamed("cHcSceneGraphNode");
    int nodeClasses = 0;
    cDeltaTypeEnumerator classes;
    while (classes.moveNextClass())
        nodeClasses += classes.getCurrent().getClass().isA(node) ? 1 : 0;
    EXPECT_EQ(keys.getCount(), nodeClasses);
    EXPECT_EQ(keys.getCount(), static_cast<int>(std::size(scene_test::kNodeClassNames)));
    for (const char* name : scene_test::kModelNodeClassNames)
    {
        SCOPED_TRACE(name);
        EXPECT_GE(keys.getIndexForKey(cFxName<char>(name)), 0);
    }
}

TEST_F(VisitorDispatchStartUpTest, TheCollisionTablesStartAsCopiesOfTheGeometryVisitorsTable)
{
    // Start-up leaves eight tables.
    ASSERT_EQ(cHcVisitorGraphNode::getDispatchTableCount(), 8);
    cHcVisitorDispatchTable* geometry = cHcGeometryVisitor::mGeometryVisitorDispatchTable;
    ASSERT_NE(geometry, nullptr);
    // A change made to the geometry visitor's table before the ray table is registered again shows
    // up in the new ray table, so that table is copied from the geometry visitor's at
    // registration.
    geometry->setByName(cFxName<char>("cTestSceneNode"), &visitNothing);
    cHcCollisionRay::registerDispatchTable();
    const int key = cHcVisitorGraphNode::mDispatchKeys->getIndexForKey(cFxName<char>("cTestSceneNode"));
    EXPECT_EQ(cHcCollisionRay::mCollisionRayDispatchTable->get(key), &visitNothing);
    // Registering again adds a ninth table, at index 8 under the ray's name, rather than reusing
    // the first ray table; TearDown releases all nine.
    EXPECT_EQ(cHcVisitorGraphNode::getDispatchTableCount(), 9);
    EXPECT_STREQ(cHcVisitorGraphNode::getDispatchTableName(8), "cHcCollisionRay");
}

TEST_F(VisitorDispatchStartUpTest, ShutdownReleasesTheKeySetAndEveryTable)
{
    // Shut down here and again in TearDown. Afterwards no key set is ready, no table is left in
    // the count or the registry, and no new table can be created.
    cHcVisitorGraphNode::shutdownDispatch();
    EXPECT_FALSE(cHcVisitorGraphNode::isDispatchReady());
    EXPECT_EQ(cHcVisitorGraphNode::getDispatchTableCount(), 0);
    EXPECT_TRUE(gHcDispatchTableRegistry.isEmpty());
    EXPECT_EQ(cHcVisitorGraphNode::createDispatchTable("late"), nullptr);
}

} // namespace

namespace
{

// The node classes a table has a visit function for, by name.
std::set<std::string> entriesOf(const cHcVisitorDispatchTable* table)
{
    // For each node class the key is looked up, and the name is kept when the table has an entry
    // there; a null table gives the empty set.
    std::set<std::string> names;
    for (const char* name : scene_test::kNodeClassNames)
    {
        const int key = cHcVisitorGraphNode::mDispatchKeys->getIndexForKey(cFxName<char>(name));
        if (table != nullptr && table->get(key) != nullptr)
            names.insert(name);
    }
    return names;
}

TEST_F(VisitorDispatchStartUpTest, EachVisitorTableHandlesItsNodeClasses)
{
    // The four node classes the geometry visitor handles; the collision queries handle these plus
    // bounding nodes.
    const std::set<std::string> geometry = {"cHcGeometryNodeSameState", "cHcGeometryNodeSameStateSkinned",
                                            "cHcSGCollisionNode", "cHcSGNodeMaterial"};
    // Builds the geometry set with more names added to it.
    auto with = [&](std::initializer_list<const char*> more)
    {
        std::set<std::string> names = geometry;
        names.insert(more.begin(), more.end());
        return names;
    };
    const struct
    {
        const char* name;
        const cHcVisitorDispatchTable* table;
        std::set<std::string> entries;
    } cases[] = {
        {"geometry visitor", cHcGeometryVisitor::mGeometryVisitorDispatchTable, geometry},
        {"ray", cHcCollisionRay::mCollisionRayDispatchTable, with({"cHcSGBoundingBox", "cHcSGBoundingSphere"})},
        {"cylinder", cHcCollisionCylinder::mCollisionCylinderDispatchTable, with({"cHcSGBoundingBox"})},
        {"sphere query", cHcCollisionSphere::mCollisionSphereDispatchTable,
         with({"cHcSGBoundingBox", "cHcSGBoundingSphere"})},
        {"bounding box", cHcVisitorBoundingBox::mBoundingBoxDispatchTable, {"cHcSGBoundingBox", "cHcSGBoundingSphere"}},
        {"bounding sphere", cHcVisitorBoundingSphere::mBoundingSphereDispatchTable,
         {"cHcSGBoundingBox", "cHcSGBoundingSphere"}},
        {"named objects", cHcNamedObjectFinder::mNamedObjectFinderDispatchTable,
         {"cHcGeometryNode", "cHcGeometryNodeSameState", "cHcGeometryNodeSameStateSkinned",
          "cHcSGNodeBlendTransforms"}},
        {"selector finder", cHcVisitorFindLODSelector::mLodSelectorDispatchTable, {"cHcSGNodeLODSelector"}},
        {"bounds finder", cHcVisitorFindLODBounds::mPrimSetFinderDispatchTable, {}},
    };
    // Each table must hold entries for exactly its listed classes and for no others in the node
    // class list. The cylinder lacks the bounding sphere that the ray and the sphere query have,
    // and the bounding-volume visitors handle only the two bounding nodes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entriesOf(c.table), c.entries);
    }
    // The bounds finder's empty set comes from having no table at all, not from an empty one.
    EXPECT_EQ(cHcVisitorFindLODBounds::mPrimSetFinderDispatchTable, nullptr);
}

} // namespace
