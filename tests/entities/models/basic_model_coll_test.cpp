// Model collections: groupable tables become instances of one collection per
// model and list; instances are fixed at creation; the shared draw-context
// buffer follows the levels' largest collections.

#include "entities/models/basic_model_coll.h"

#include <gtest/gtest.h>

#include "entities/factory.h"
#include "entities/level_context.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::expectRow;
using entitytest::run;

// A level of the one list "g_level".
class cOneListLevel : public Entity::iLevelContext
{
public:
    // The level exposes exactly one list: index 0 gives the wrapped list, and every other index
    // gives nullptr.
    explicit cOneListLevel(Entity::iEntityOwner& list) : mList(list) {}
    // No lighting manager: the setter discards its argument and the getter returns nullptr.
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 1; }
    Entity::iEntityOwner* getEntityOwner(int i) const override { return i == 0 ? &mList : nullptr; }
    Entity::iEntityOwner* getMainEntityListOwner() const override { return &mList; }

private:
    Entity::iEntityOwner& mList;
};

class BasicModelCollTest : public modelentitytest::cModelEntityTest
{
protected:
    // Undoes any initContexts a test called, so the shared draw-context buffer does not carry over
    // into the next test.
    ~BasicModelCollTest() override { Entity::cLuaBasicModelColl::deinitContexts(); }

    // Groupable tables t1 ... tN of the model, created by the factory.
    void createGroup(const std::string& model, int first, int count)
    {
        // Each call replaces g_level.data, so creationOrder names only this call's tables, while t
        // tables from earlier calls stay in g_level.
        std::string chunk = "g_level = g_level or {} g_level.data = { creationOrder = {} }\n";
        for (int i = first; i < first + count; ++i)
        {
            const std::string name = "t" + std::to_string(i);
            chunk += "table.insert(g_level.data.creationOrder, { name = '" + name + "' })\n";
            // Table ti sits at x = i with unit scale, so its instance matrix has row 3 equal to
            // (i, 0, 0, 1).
            chunk += "g_level." + name + " = { cppType = 'basicModel', isGroupable = true, model = '" + model +
                     "', type = 'fence', position = { x = " + std::to_string(i) +
                     ", y = 0, z = 0 }, scale = { x = 1, y = 1, z = 1 } }\n";
        }
        run(mScript, chunk);
        Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", nullptr);
    }
    std::vector<Entity::cLuaBasicModelColl*> collections() const
    {
        std::vector<Entity::cLuaBasicModelColl*> found;
        // The iterator visits only entities of the collection type, so grouped tables that got no
        // entity of their own do not show up.
        Entity::cIterator it(mLevel, Entity::cLuaBasicModelColl::Type);
        while (it.next())
            found.push_back(static_cast<Entity::cLuaBasicModelColl*>(*it));
        return found;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(BasicModelCollTest);
TEST_F(BasicModelCollTest, GroupableTablesOfOneModelBecomeOneCollection)
{
    createGroup("box1", 1, 3);
    const auto found = collections();
    ASSERT_EQ(found.size(), 1u);
    Entity::cLuaBasicModelColl& collection = *found[0];
    // Three groupable tables of box1 give one collection holding three instances.
    EXPECT_EQ(collection.getNumInstances(), 3);
    // The collection takes its name from the first table, t1, and its Lua type from the 'type'
    // key.
    EXPECT_STREQ(collection.getFullName().getCStr(), "g_level/t1");
    EXPECT_STREQ(collection.getLuaType().getCStr(), "fence");
    // Instance 2 is t3, so its translation row is (3, 0, 0, 1).
    expectRow(collection.getInstanceMatrix(2), 3, 3, 0, 0, 1);
    for (const char* table : {"g_level.t1", "g_level.t2", "g_level.t3"})
        EXPECT_EQ(eval(mScript, std::string(table) + ".cppEntPointer"), "nil") << table;

    // Another model makes another collection.
    createGroup("box2", 4, 1);
    EXPECT_EQ(collections().size(), 2u);
}

TEST_F(BasicModelCollTest, TheInstanceArrayGrowsToFourEightSixteen)
{
    createGroup("box1", 1, 1);
    Entity::cLuaBasicModelColl& collection = *collections()[0];
    // A single instance already reserves a capacity of 4.
    EXPECT_EQ(collection.getInstanceCapacity(), 4);
    cFxMatrix4x4 m;
    m.setIdentity();
    // The count goes from 2 to 9 over the eight adds. Capacity stays 4 up to 4 instances, becomes
    // 8 at the fifth, and becomes 16 at the ninth: it doubles when full.
    const int expected[] = {4, 4, 4, 8, 8, 8, 8, 16};
    for (int capacity : expected)
    {
        collection.addInstance(m);
        EXPECT_EQ(collection.getInstanceCapacity(), capacity) << collection.getNumInstances();
    }
    // Kept through the growth.
    expectRow(collection.getInstanceMatrix(0), 3, 1, 0, 0, 1);
}

TEST_F(BasicModelCollTest, LaterTableChangesAreIgnored)
{
    createGroup("box1", 1, 2);
    Entity::cLuaBasicModelColl& collection = *collections()[0];
    // Even at frequency 1, position, render flag and frequency changes made after creation reach
    // nothing.
    run(mScript, "g_level.t1.position.x = 50 g_level.t1.doCppRender = false g_level.t1.writeToCppFrequency = 1");
    collection.update(0.0f, 0.1f);
    // Instance 0 is still at t1's creation position x = 1, and the collection is still rendered.
    expectRow(collection.getInstanceMatrix(0), 3, 1, 0, 0, 1);
    EXPECT_TRUE(collection.getIsToBeRendered());
}

TEST_F(BasicModelCollTest, AnInstanceWithoutScaleCollapses)
{
    run(mScript, "g_level = { data = { creationOrder = { { name = 'flat' } } }, "
                 "flat = { cppType = 'basicModel', isGroupable = true, model = 'box1' } }");
    Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", nullptr);
    // Without a scale, row 3 comes out all zero, including its w.
    expectRow(collections()[0]->getInstanceMatrix(0), 0, 0, 0, 0, 0);
}

TEST_F(BasicModelCollTest, TheSharedBufferHoldsTheLargestCollectionUntilTheLevelGoes)
{
    createGroup("box1", 1, 3);
    // The two groups give collections of 3 and 12 instances.
    createGroup("box2", 10, 12);
    cOneListLevel level(mLevel);
    Entity::cLuaBasicModelColl::initContexts(level);
    // The shared buffer is sized for the largest collection in the level, 12 instances.
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 12u);
    EXPECT_NE(cHcGeometry::mInstanceRenderingDCBuffer, nullptr);

    // A neighbouring level with a smaller need keeps the buffer as it is.
    Entity::iEntityOwner other(mManager, 4, "g_other");
    cOneListLevel small(other);
    Entity::cLuaBasicModelColl::initContexts(small);
    // initContexts for the smaller level does not shrink the buffer.
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 12u);

    Entity::cLuaBasicModelColl::deinitContexts(level);
    // Deinitialising the first level releases the buffer completely, even though the small level
    // is still initialised.
    EXPECT_EQ(cHcGeometry::mNumOfInstances, 0u);
    EXPECT_EQ(cHcGeometry::mInstanceRenderingDCBuffer, nullptr);
    // Balances the initContexts call made for the small level.
    Entity::cLuaBasicModelColl::deinitContexts(small);
}

TEST_F(BasicModelCollTest, ACollectionLoadsItsModelOnce)
{
    createGroup("box1", 1, 5);
    Entity::cLuaBasicModelColl& collection = *collections()[0];
    collection.loadAssets(mHeap);
    // Five instances share one geometry reference and one texture-group reference.
    EXPECT_EQ(geomRefs("box1"), 1);
    EXPECT_EQ(groupRefs("box1"), 1);
    collection.unloadAssets();
    EXPECT_EQ(geomRefs("box1"), 0);
}

} // namespace
