// The Lua entity factory: creation passes, plain Lua entities for unknown
// kinds, the emptied creation order, the 31 rows, and the records that are
// skipped.

#include "entities/factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/frames/lua_frame.h"
#include "entities/level_context.h"
#include "entities/lights/lighting_info.h"
#include "entities/lua/lua_entity.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Entity;
using entitytest::eval;
using entitytest::run;

// Records the lighting entity it is told of, with the list's entities at
// that moment.
class cRecordingLevel : public iLevelContext
{
public:
    // Tests the Lua entity factory by building level tables in a script and creating entities from
    // them into the fixture's "g_level" list. Entries are made either all at once with
    // luaFactory_createAllEntitiesInTable or one at a time with luaFactory_createSingleEntity. The
    // tests check the entries made, their types and heaps, and what the factory wrote back into
    // the Lua tables. cRecordingLevel stands in for the level context: it records the lighting
    // entity it is handed and the names in the list at that moment, showing when during the passes
    // the handover happens. A separate test checks each row of the factory table.
    explicit cRecordingLevel(const iEntityOwner& owner) : mOwner(owner) {}
    // The factory calls this with the lighting entity; the snapshot of names shows which entities
    // existed at that point.
    void SetLightingMngrEnt(cLightingInfo* entity) override
    {
        mLighting = entity;
        cIterator it(mOwner);
        while (it.next())
            mListAtThatTime.push_back((*it)->getName().getCStr());
    }
    // Returns the last entity recorded, or null until SetLightingMngrEnt has run.
    cLightingInfo* getLightingMngrEnt() const override { return mLighting; }

    // Refers to the fixture's list, which the base class constructs before this member.
    const iEntityOwner& mOwner;
    cLightingInfo* mLighting = nullptr;
    std::vector<std::string> mListAtThatTime;
};

class FactoryTest : public entitytest::cEntityTest
{
protected:
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        cIterator it(mLevel);
        while (it.next())
            names.push_back((*it)->getName().getCStr());
        return names;
    }

    // The light user data at T.name.cppEntPointer, or null.
    void* pointerOf(const char* table, const char* name)
    {
        lua_State* L = mScript.getLuaState();
        lua_getglobal(L, table);
        lua_getfield(L, -1, name);
        lua_getfield(L, -1, "cppEntPointer");
        // Any value that is not a light userdata reads as null.
        void* pointer = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
        // Pops the field, the entity table and the global, leaving the stack as it was.
        lua_pop(L, 3);
        return pointer;
    }

    // data may be null, in which case the factory runs without a level context.
    void createAll(const char* table, sFactoryData* data)
    {
        luaFactory_createAllEntitiesInTable(mLevel, mScript, table, data);
    }

    // Built on mLevel so that its snapshot reads the same list the factory fills.
    cRecordingLevel mRecordingLevel{mLevel};
};

ENGINE_TEST_SUITE_STARTS_THREADS(FactoryTest);
// creationOrder lists A, B, C, data, D and E, yet "data" and D make no entry. Pass 0 makes A, C
// and E, then pass 1 makes B. The list therefore ends up ordered by pass first and by
// creationOrder within a pass.
TEST_F(FactoryTest, KindsAreMadeInTheirPassesAndUnknownOnesArePlainLuaEntities)
{
    run(mScript,
        "g_level = {\n"
        "  data = { creationOrder = { { name = 'A' }, { name = 'B' }, { name = 'C' }, { name = 'data' },\n"
        "                             { name = 'D' }, { name = 'E' } } },\n"
        "  A = {}, B = { cppType = 'frame' }, C = { cppType = 'lightingInfo', maxLights = 1 },\n"
        "  D = { cppType = 'none' }, E = { cppType = 'Frame' } }");
    // The factory data carries the level context, through which the lighting entity is reported.
    sFactoryData data;
    data.mLevel = &mRecordingLevel;
    createAll("g_level", &data);

    // Pass 0: A, C and E (an unknown kind: letter case counts); pass 1: B.
    EXPECT_EQ(entries(), (std::vector<std::string>{"A", "C", "E", "B"}));
    for (const char* name : {"A", "E"})
    {
        iEntity* plain = mLevel.contains(name);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->getType(), cLuaEntity::Type) << name;
        EXPECT_EQ(plain->debug_getLuaCppType(), "default cLuaEntity") << name;
        // Plain Lua entities take their asset heap from Mem::luaEntities.
        EXPECT_EQ(plain->getAssetHeap(), Mem::luaEntities) << name;
    }
    EXPECT_EQ(mLevel.contains("B")->getType(), cLuaFrame::Type);
    EXPECT_EQ(mLevel.contains("B")->debug_getLuaCppType(), "frame");
    EXPECT_EQ(mLevel.contains("C")->getType(), cLightingInfo::Type);
    EXPECT_EQ(mLevel.contains("C")->debug_getLuaCppType(), "lightingInfo");

    // The lighting entity reached the factory data and the level in pass 0,
    // before any pass-1 kind existed.
    EXPECT_EQ(data.mLightingMngrEnt, mLevel.contains("C"));
    EXPECT_EQ(mRecordingLevel.mLighting, mLevel.contains("C"));
    // Only A and C existed when the report came, so it happens as C is made, before E, which is
    // also a pass-0 kind.
    EXPECT_EQ(mRecordingLevel.mListAtThatTime, (std::vector<std::string>{"A", "C"}));

    // "none" makes nothing, not even a plain entity.
    EXPECT_EQ(mLevel.contains("D"), nullptr);
    EXPECT_EQ(pointerOf("g_level", "D"), nullptr);
    // Each entity the factory makes has its address stored in its table as cppEntPointer.
    for (const char* name : {"A", "B", "C", "E"})
        EXPECT_EQ(pointerOf("g_level", name), mLevel.contains(name)) << name;

    // The factory empties creationOrder but keeps it as a table, so a second run creates nothing
    // new and the count stays at 4.
    EXPECT_EQ(eval(mScript, "type(g_level.data.creationOrder)"), "table");
    EXPECT_EQ(eval(mScript, "next(g_level.data.creationOrder)"), "nil");
    createAll("g_level", &data);
    EXPECT_EQ(entries().size(), 4u);
}

// A table without "data" is not changed: g_bare still has x as its only key. A data table without
// creationOrder gets an empty one and keeps its other keys, and a missing global stays nil.
TEST_F(FactoryTest, ATableWithoutDataIsLeftAloneAndDataWithoutAnOrderGetsAnEmptyOne)
{
    run(mScript, "g_bare = { x = {} } g_noOrder = { data = { keep = 1 }, y = {} }");
    createAll("g_bare", nullptr);
    createAll("g_noOrder", nullptr);
    createAll("g_missing", nullptr);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(eval(mScript, "g_bare.data"), "nil");
    // next() after the first key gives nil, which proves g_bare still has exactly one key.
    EXPECT_EQ(eval(mScript, "next(g_bare, next(g_bare))"), "nil");
    EXPECT_EQ(eval(mScript, "type(g_noOrder.data.creationOrder)"), "table");
    EXPECT_EQ(eval(mScript, "next(g_noOrder.data.creationOrder)"), "nil");
    EXPECT_EQ(eval(mScript, "g_noOrder.data.keep"), "1");
    EXPECT_EQ(eval(mScript, "g_missing"), "nil");
}

// Of the records, "gone" has no table, {} and the empty string have no usable name, "bare" is a
// string rather than a record, and "n" names a number. Only "kept" is made.
TEST_F(FactoryTest, RecordsWithoutANameOrWithoutATableAreSkippedWithAMessage)
{
    run(mScript, "g_level = { data = { creationOrder = { { name = 'gone' }, {}, 'bare', { name = '' },\n"
                 "                                       { name = 'n' }, { name = 'kept' } } },\n"
                 "            n = 5, kept = {} }");
    // Stream 0 is enabled and selected so the factory's messages reach stderr, where the test
    // captures them.
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    createAll("g_level", nullptr);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    EXPECT_EQ(entries(), std::vector<std::string>{"kept"});
    EXPECT_NE(messages.find("no entity table at \"g_level/gone\""), std::string::npos) << messages;
    EXPECT_NE(messages.find("no entity table at \"g_level/n\""), std::string::npos) << messages;
    EXPECT_NE(messages.find("a record of g_level.data.creationOrder has no name"), std::string::npos)
        << messages;
}

// A number global, a string data and a number creationOrder all make nothing. The number global is
// left as it is, while the numeric creationOrder is replaced by a table.
TEST_F(FactoryTest, WrongTypedListsAndOrdersMakeNothing)
{
    run(mScript,
        "g_number = 5 g_dataString = { data = 'x' } g_orderNumber = { data = { creationOrder = 3 } }");
    for (const char* table : {"g_number", "g_dataString", "g_orderNumber"})
        createAll(table, nullptr);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(eval(mScript, "g_number"), "5");
    EXPECT_EQ(eval(mScript, "type(g_orderNumber.data.creationOrder)"), "table");
}

// With null factory data there is no level context to report to, yet the lighting entity is still
// created.
TEST_F(FactoryTest, TheLightingEntityWithoutFactoryDataIsMadeAndToldNoOne)
{
    run(mScript, "g_level = { data = { creationOrder = { { name = 'lights' } } }, lights = { cppType = "
                 "'lightingInfo' } }");
    createAll("g_level", nullptr);
    EXPECT_NE(find<cLightingInfo>("lights"), nullptr);
}

// The navPolygon and none rows have no creator, so neither record makes an entry, and cam never
// gets a cppEntPointer.
TEST_F(FactoryTest, KindsWhoseClassesComeLaterMakeNothingInAnyPass)
{
    run(mScript,
        "g_level = { data = { creationOrder = { { name = 'cam' }, { name = 'model' } } },\n"
        "            cam = { cppType = 'navPolygon' }, model = { cppType = 'none', isGroupable = true } }");
    createAll("g_level", nullptr);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(pointerOf("g_level", "cam"), nullptr);
}

// Single creation takes the path "list/name". Without a pass argument, any kind with a creator is
// made, and unknown kinds such as "textureResourceX" become plain cLuaEntity. navPolygon still
// gives null.
TEST_F(FactoryTest, RunTimeCreationHasNoPasses)
{
    run(mScript, "g_level = { frame = { cppType = 'frame' }, cam = { cppType = 'navPolygon' }, plain = {},\n"
                 "            odd = { cppType = 'textureResourceX' } }");
    sFactoryData data;
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/frame", &data)->getType(),
              cLuaFrame::Type);
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/cam", &data), nullptr);
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/plain", &data)->getType(),
              cLuaEntity::Type);
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/odd", &data)->debug_getLuaCppType(),
              "default cLuaEntity");
    // In a pass, a kind of another pass is handled and makes nothing.
    EXPECT_EQ(luaFactory_createSingleEntity(mLevel, mScript, "g_level/frame", 0, &data), nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"frame", "plain", "odd"}));
}

// Rows are checked by index against the table from gEntMap, so their order matters as well as
// their content.
TEST(FactoryTableTest, HasThe31RowsWithTheirHeapsAndPasses)
{
    const struct
    {
        const char* cppType;
        cFxMemoryHeap** heap;
        int pass;
        bool creates;
    } rows[kFactoryRows] = {
        {"textureResource", &Mem::luaTxtResource, 0, true},
        {"modelResource", &Mem::luaTxtResource, 0, true},
        {"lightingInfo", &Mem::luaEntities, 0, true},
        {"audioProject", &Mem::luaEntities, 1, true},
        {"animModel", &Mem::luaAnimModel, 1, true},
        {"basicModel", &Mem::luaBasicModel, 1, true},
        {"cameraAuto", &Mem::luaEntities, 1, true},
        {"camera", &Mem::luaEntities, 1, true},
        {"cameraImpostor", &Mem::luaEntities, 1, true},
        {"colouredPrimitive", &Mem::luaEntities, 1, true},
        {"frame", &Mem::luaEntities, 1, true},
        {"navMesh", &Mem::luaEntities, 1, true},
        {"particleEmitter", &Mem::luaEntities, 1, true},
        {"lineRenderer", &Mem::luaEntities, 1, true},
        {"pointOfInterest", &Mem::luaEntities, 1, true},
        {"particleManager_quembra", &Mem::luaEntities, 0, true},
        {"groundReflectionModel", &Mem::luaEntities, 1, true},
        {"shadowBlobRenderer", &Mem::luaEntities, 2, true},
        {"spriteBatch", &Mem::luaEntities, 2, true},
        {"fortuneTellerParticleSwarm", &Mem::luaEntities, 2, true},
        {"host", &Mem::luaEntities, 1, true},
        {"renderToTexture", &Mem::luaEntities, 1, true},
        {"chickenRun", &Mem::luaEntities, 1, true},
        {"sprite", &Mem::luaEntities, 1, true},
        {"textSprite", &Mem::luaEntities, 1, true},
        {"effectFog", &Mem::luaEntities, 1, true},
        {"audioEvent", &Mem::luaEntities, 2, true},
        {"audioMusicCue", &Mem::luaEntities, 2, true},
        {"audioReverb", &Mem::luaEntities, 2, true},
        {"navPolygon", &Mem::luaEntities, 2, false},
        {"none", &Mem::luaEntities, 2, false},
    };
    const sFactoryMap* map = gEntMap();
    for (int i = 0; i < kFactoryRows; ++i)
    {
        SCOPED_TRACE(rows[i].cppType);
        EXPECT_EQ(map[i].mCppType, rows[i].cppType);
        EXPECT_EQ(map[i].mHeap, rows[i].heap);
        EXPECT_EQ(map[i].mPass, rows[i].pass);
        EXPECT_EQ(map[i].mCreate != nullptr, rows[i].creates);
        // Only basic models group.
        EXPECT_EQ(map[i].mCreateGroup != nullptr, i == 5);
        EXPECT_EQ(map[i].mPostConstruct != nullptr, i == 2);
        // findFactoryRow returns a pointer into the same table, found by exact, case-sensitive
        // name, so "Camera" finds nothing.
        EXPECT_EQ(findFactoryRow(rows[i].cppType), &map[i]);
    }
    EXPECT_EQ(findFactoryRow("Camera"), nullptr);
}

} // namespace
