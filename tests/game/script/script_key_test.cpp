// Stack reads and writes by interned key: the same values as by name, in
// every state, whatever the collector does.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/script/script.h"
#include "game/script/script_key.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
using Script::cKey;
using Script::cScript;

// Tests that a cKey, a key object given a number on its first getId, reads and writes the same
// fields as cScript's string-named stack calls. The keys here are built at constant initialisation
// and shared by every test and state. The fixture runs kEntity and leaves the global ent on the
// stack. TearDown pops it and expects an empty stack, so every call must pop what it pushes. Reads
// are compared with reads by name, and writes are checked from Lua. Other tests cover a full
// collection, several states, the limit on key numbers and threads numbering one key at once.
constinit const cKey kKeyName("name");
constinit const cKey kKeyFlag("flag");
constinit const cKey kKeyCount("count");
constinit const cKey kKeyRatio("ratio");
constinit const cKey kKeyPosition("position");
constinit const cKey kKeyColour("colour");
constinit const cKey kKeyInherited("inherited");
constinit const cKey kKeyComputed("computed");
constinit const cKey kKeyPartial("partial");
constinit const cKey kKeyMissing("missing");
constinit const cKey kKeyNotATable("notATable");
constinit const cKey kKeyNeverUsedElsewhere("neverUsedElsewhereInThisState");

// A table whose fields cover each kind a read accepts or refuses, values
// found through __index (a table and a function), and a vector with one
// component inherited.
constexpr const char* kEntity =
    "local base = { inherited = 'from base', partialBase = 1 }\n"
    "ent = setmetatable({ name = 'host', flag = true, count = 7.75, ratio = '2.5', notATable = 3,"
    "  position = { x = 1, y = 2, z = 3 }, colour = { r = 1, g = 0.5, b = 0, a = 1 },"
    "  partial = setmetatable({ x = 4, y = 5 }, { __index = { z = 6 } }) },"
    "  { __index = function(t, k) if k == 'computed' then return 12 end return base[k] end })\n";

class ScriptKeyTest : public ::testing::Test
{
protected:
    cScript mScript{"key test"};
    // Members initialise in declaration order, so mScript exists before its state is read here.
    lua_State* L = mScript.getLuaState();

    void SetUp() override
    {
        run(mScript, kEntity);
        lua_getglobal(L, "ent");
    }
    void TearDown() override
    {
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), 0);
    }
};

TEST_F(ScriptKeyTest, ReadsByKeyGiveWhatReadsByNameGive)
{
    // Each key goes through every typed read both ways. Outputs start at matching sentinels, so a
    // read that fails but still writes, or succeeds without writing, shows up as a difference.
    const cKey* const keys[] = {&kKeyName,      &kKeyFlag,    &kKeyCount,   &kKeyRatio,
                                &kKeyPosition,  &kKeyColour,  &kKeyInherited, &kKeyComputed,
                                &kKeyPartial,   &kKeyMissing, &kKeyNotATable};
    for (const cKey* key : keys)
    {
        SCOPED_TRACE(key->getName());
        const char* const name = key->getName();
        cFxString<char> byName("unchanged"), byKey("unchanged");
        EXPECT_EQ(mScript.tryStackReadString(*key, byKey), mScript.tryStackReadString(name, byName));
        EXPECT_STREQ(byKey.getCStr(), byName.getCStr());
        float fName = -1.0f, fKey = -1.0f;
        EXPECT_EQ(mScript.tryStackReadFloat(*key, fKey), mScript.tryStackReadFloat(name, fName));
        EXPECT_EQ(fKey, fName);
        int iName = -1, iKey = -1;
        EXPECT_EQ(mScript.tryStackReadInt(*key, iKey), mScript.tryStackReadInt(name, iName));
        EXPECT_EQ(iKey, iName);
        bool bName = false, bKey = false;
        EXPECT_EQ(mScript.tryStackReadBool(*key, bKey), mScript.tryStackReadBool(name, bName));
        EXPECT_EQ(bKey, bName);
        cFxVector4 vName(9, 9, 9, 9), vKey(9, 9, 9, 9);
        EXPECT_EQ(mScript.tryStackReadXyz(*key, vKey), mScript.tryStackReadXyz(name, vName));
        EXPECT_TRUE(vKey == vName);
        cFxVector4 cName(9, 9, 9, 9), cKeyed(9, 9, 9, 9);
        EXPECT_EQ(mScript.tryStackReadRgba(*key, cKeyed), mScript.tryStackReadRgba(name, cName));
        EXPECT_TRUE(cKeyed == cName);
        cFxVector2 xyName(9, 9), xyKey(9, 9);
        EXPECT_EQ(mScript.tryStackReadXy(*key, xyKey), mScript.tryStackReadXy(name, xyName));
        EXPECT_TRUE(xyKey.x == xyName.x && xyKey.y == xyName.y);
        EXPECT_STREQ(mScript.stackReadString(*key).getCStr(), mScript.stackReadString(name).getCStr());
        // The stack top stays 1 after every read, so each read pops what it pushes.
        EXPECT_EQ(lua_gettop(L), 1);
    }
    // The values themselves, so that both ways cannot be wrong alike.
    cFxString<char> text;
    // inherited comes through the __index function's fallback to base, and the number 7.75 reads
    // as the text "7.75".
    EXPECT_TRUE(mScript.tryStackReadString(kKeyInherited, text));
    EXPECT_STREQ(text.getCStr(), "from base");
    EXPECT_TRUE(mScript.tryStackReadString(kKeyCount, text));
    EXPECT_STREQ(text.getCStr(), "7.75");
    int computed = 0;
    // computed is found only through the __index function, and the string '2.5' converts to the
    // float 2.5.
    EXPECT_TRUE(mScript.tryStackReadInt(kKeyComputed, computed));
    EXPECT_EQ(computed, 12);
    float ratio = 0.0f;
    EXPECT_TRUE(mScript.tryStackReadFloat(kKeyRatio, ratio));
    EXPECT_EQ(ratio, 2.5f);
    cFxVector4 partial(0, 0, 0, 42);
    // partial's x and y come from the table and z from its own __index table, while w keeps its
    // preset 42.
    EXPECT_TRUE(mScript.tryStackReadXyz(kKeyPartial, partial));
    EXPECT_TRUE(partial == cFxVector4(4, 5, 6, 42));
    // stackPushFieldText leaves a value pushed, hence the pop after it. A boolean field gives
    // empty text.
    EXPECT_STREQ(mScript.stackPushFieldText(kKeyCount), "7.75");
    lua_pop(L, 1);
    EXPECT_STREQ(mScript.stackPushFieldText(kKeyFlag), "");
    lua_pop(L, 1);
}

TEST_F(ScriptKeyTest, WritesByKeyLandInTheTableOnTop)
{
    // writeXyz creates a table for a missing field and updates an existing one, but refuses a
    // field holding a string.
    EXPECT_TRUE(mScript.stackWriteXyz(kKeyMissing, cFxVector4(1, 2, 3, 0)));
    EXPECT_TRUE(mScript.stackWriteXyz(kKeyPosition, cFxVector4(7, 8, 9, 0)));
    EXPECT_FALSE(mScript.stackWriteXyz(kKeyName, cFxVector4(7, 8, 9, 0)));
    // Plain value writes replace a field whatever its old type, and stackWriteNil removes the raw
    // field.
    EXPECT_TRUE(mScript.stackWriteString(kKeyFlag, "now text"));
    EXPECT_TRUE(mScript.stackWriteFloat(kKeyCount, 1.5f));
    EXPECT_TRUE(mScript.stackWriteBool(kKeyRatio, false));
    EXPECT_TRUE(mScript.stackWriteNil(kKeyNotATable));
    // With true, stackEnsureTable creates the table and leaves it pushed, so it is popped before
    // checking the top.
    ASSERT_TRUE(mScript.stackEnsureTable(kKeyNeverUsedElsewhere, true));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(eval(mScript, "ent.missing.x + ent.missing.y + ent.missing.z"), "6");
    EXPECT_EQ(eval(mScript, "ent.position.x + ent.position.z"), "16");
    EXPECT_EQ(eval(mScript, "ent.flag .. ent.count .. tostring(ent.ratio) .. tostring(rawget(ent, 'notATable'))"),
              "now text1.5falsenil");
    // A table made for a key hangs below the table on top, not below itself.
    EXPECT_EQ(eval(mScript, "type(ent.neverUsedElsewhereInThisState) .. "
                            "tostring(ent.neverUsedElsewhereInThisState.neverUsedElsewhereInThisState)"),
              "tablenil");
}

TEST_F(ScriptKeyTest, AWriteByKeyGoesThroughNewIndex)
{
    run(mScript, "seen = nil\nproxy = setmetatable({}, { __newindex = function(t, k, v) seen = k .. '=' .. "
                 "tostring(v) end })");
    lua_getglobal(L, "proxy");
    // The write is not raw: __newindex gets count=3 and the proxy itself stays empty.
    mScript.stackWriteFloat(kKeyCount, 3.0f);
    lua_pop(L, 1);
    EXPECT_EQ(eval(mScript, "seen"), "count=3");
    EXPECT_EQ(eval(mScript, "rawget(proxy, 'count')"), "nil");
}

TEST_F(ScriptKeyTest, AKeyOnlyThisCodeUsesOutlivesAFullCollection)
{
    int value = 0;
    // The read fails, because neither ent nor base holds this field.
    EXPECT_FALSE(mScript.tryStackReadInt(kKeyNeverUsedElsewhere, value));
    // Nothing in the state refers to the key's text now; the collection
    // must leave it, or the next read compares against a freed string.
    run(mScript, "collectgarbage('collect') collectgarbage('collect')");
    // Building the name from parts leaves no constant in the chunk for it. The new field matches
    // the key only if the key's text is still the state's string for that name.
    run(mScript, "local parts = { 'neverUsed', 'Elsewhere', 'InThisState' } ent[table.concat(parts)] = 41");
    EXPECT_TRUE(mScript.tryStackReadInt(kKeyNeverUsedElsewhere, value));
    EXPECT_EQ(value, 41);
}

TEST(ScriptKeyStatesTest, OneKeyReadsEachStatesOwnTable)
{
    int value = 0;
    {
        cScript first("first");
        run(first, "t = { count = 1 }");
        lua_getglobal(first.getLuaState(), "t");
        EXPECT_TRUE(first.tryStackReadInt(kKeyCount, value));
        lua_pop(first.getLuaState(), 1);
        EXPECT_EQ(value, 1);
    }
    // A state made after the first closed, most likely where it was.
    cScript second("second");
    cScript third("third");
    run(second, "t = { count = 2 }");
    run(third, "t = { count = 3 }");
    // Going second, third, second makes each read switch state, so a resolution kept from the
    // previous state would read the wrong table.
    for (cScript* script : {&second, &third, &second})
    {
        lua_getglobal(script->getLuaState(), "t");
        EXPECT_TRUE(script->tryStackReadInt(kKeyCount, value));
        lua_pop(script->getLuaState(), 1);
        EXPECT_EQ(value, script == &second ? 2 : 3);
    }
}

TEST(ScriptKeyDeathTest, AKeyBeyondTheStatesTableStops)
{
    EXPECT_DEATH(
        {
            cScript script("many keys");
            std::vector<std::unique_ptr<cKey>> keys;
            for (int i = 0; i < 300; ++i)
            {
                // Each new cKey gets its own number from getId even with the same text. The last
                // of 300 goes past the 256 a state has room for, and reading with it stops the
                // program with the message below.
                keys.push_back(std::make_unique<cKey>("late"));
                keys.back()->getId();
            }
            lua_newtable(script.getLuaState());
            int value = 0;
            script.tryStackReadInt(*keys.back(), value);
        },
        "the key \"late\" is key [0-9]+; the program has room for 256");
}

ENGINE_TEST_SUITE_STARTS_THREADS(ScriptKeyThreadsTest);

TEST(ScriptKeyThreadsTest, ThreadsNumberingOneKeyAtOnceAllGetOneNumber)
{
    // Eight threads spin on go and then call getId on one unnumbered key together. All must see
    // the same number, matching a later call. The number is non-negative and differs from a second
    // key's.
    constexpr int kThreads = 8;
    const cKey fresh("fresh");
    const cKey other("other");
    std::atomic<bool> go{false};
    std::vector<int> seen(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                while (!go.load())
                    std::this_thread::yield();
                seen[static_cast<size_t>(i)] = fresh.getId();
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int id : seen)
        EXPECT_EQ(id, fresh.getId());
    EXPECT_GE(fresh.getId(), 0);
    EXPECT_NE(other.getId(), fresh.getId());
}

} // namespace
