// The profile image's layout, its setters' limits, and g_save.

#include "services/save/profile_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Checks the fixed byte layout of the profile image, the limits its setters keep and how damaged
// bytes read back, then uses the same profile through the g_save Lua binding and through save
// manager saves and loads. Each kind of value has a table of fixed-size entries whose first 60
// bytes hold the name, with the value after them in big-endian order; the layout tests call
// setters and read raw bytes at those offsets. GSaveTest binds one profile into a script's Lua
// state at SetUp, and eval runs a chunk and returns its result as text, or its error message,
// before restoring the stack.
extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "game/script/script.h"
#include "tests/services/save/save_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Session::sProfileSave;
using savetest::SaveTest;

std::unique_ptr<sProfileSave> emptyProfile()
{
    return std::unique_ptr<sProfileSave>(new sProfileSave());
}

std::string bytesAt(const sProfileSave& p, int offset, int count)
{
    return std::string(reinterpret_cast<const char*>(p.mImage + offset), std::size_t(count));
}

TEST(ProfileImageTest, FieldsLieAtTheirOffsetsBigEndian)
{
    // The offsets leave room for 256 bool, int and float entries of 64 bytes from byte 14, 256
    // strings of 120, 38 tables of 10816 and one big table of 20544, ending at 490896 + 20544 =
    // 511440.
    EXPECT_EQ(sizeof(sProfileSave), 511440u);
    auto p = emptyProfile();
    p->setBool("a", true);
    p->setInt("a", 1);
    p->setFloat("a", 1.0f);
    p->setString("a", "xy");
    p->setTable("a", "tb", 2);
    p->setBigTable("a", "big", 3);
    p->setPlayerName("VEYLA");
    p->setIsUsed();

    // Byte 0 stays 0 while bytes 1 and 2 are set by these calls; the player name takes bytes 3 to
    // 13.
    EXPECT_EQ(p->mImage[0], 0);
    EXPECT_EQ(p->mImage[1], 1);
    EXPECT_EQ(p->mImage[2], 1);
    EXPECT_EQ(bytesAt(*p, 3, 6), std::string("VEYLA\0", 6));
    const struct
    {
        int offset;
        std::string value; // at entry + 60
    } entries[] = {
        {14, std::string("\x01\0\0\0", 4)},
        {16400, std::string("\0\0\0\x01", 4)},
        {32784, std::string("\x3f\x80\0\0", 4)},
        {49168, std::string("xy\0", 3)},
        {79888, std::string("tb\0", 3)},
        {490896, std::string("big\0", 4)},
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.offset);
        EXPECT_EQ(bytesAt(*p, e.offset, 2), std::string("a\0", 2));
        EXPECT_EQ(bytesAt(*p, e.offset + 60, int(e.value.size())), e.value);
    }
    // A table's length follows its 60-byte name and 10752-byte data at +10812, a big table's
    // follows 20480 bytes at +20540.
    EXPECT_EQ(bytesAt(*p, 79888 + 10812, 4), std::string("\0\0\0\x02", 4));
    EXPECT_EQ(bytesAt(*p, 490896 + 20540, 4), std::string("\0\0\0\x03", 4));
    // The two bytes after the last bool entry, which ends at 14 + 256 * 64 = 16398, stay zero.
    EXPECT_EQ(bytesAt(*p, 16398, 2), std::string("\0\0", 2));
}

TEST(ProfileImageTest, NewNamesTakeTheFirstFreeEntryAndOldOnesAreOverwrittenInPlace)
{
    const struct
    {
        const char* kind;
        int offset;
        int stride;
        void (*set)(sProfileSave&, const char*, int);
    } tables[] = {
        {"int", 16400, 64, [](sProfileSave& p, const char* n, int v) { p.setInt(n, v); }},
        {"bool", 14, 64, [](sProfileSave& p, const char* n, int v) { p.setBool(n, v != 0); }},
        {"string", 49168, 120,
         [](sProfileSave& p, const char* n, int v) { p.setString(n, std::to_string(v).c_str()); }},
        {"table", 79888, 10816,
         [](sProfileSave& p, const char* n, int v) { p.setTable(n, std::to_string(v).c_str(), 1); }},
    };
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.kind);
        auto p = emptyProfile();
        t.set(*p, "first", 1);
        t.set(*p, "second", 0);
        t.set(*p, "first", 2);
        EXPECT_EQ(bytesAt(*p, t.offset, 6), std::string("first\0", 6));
        EXPECT_EQ(bytesAt(*p, t.offset + t.stride, 7), std::string("second\0", 7));
        // The rewrite of first stayed in the first entry and the third entry's name is still
        // empty, so no duplicate entry was added.
        EXPECT_EQ(p->mImage[t.offset + 2 * t.stride], 0);
    }
    auto p = emptyProfile();
    p->setInt("n", 5);
    p->setFloat("n", 2.5f); // one name in each table
    EXPECT_EQ(p->getInt("n"), 5);
    EXPECT_EQ(p->getFloat("n"), 2.5f);
}

TEST(ProfileImageTest, ValuesBeyondTheirFieldsOrAFullTableAreRefusedWithNothingWritten)
{
    const std::string name59(59, 'n'), text59(59, 't');
    const std::string table(10752, 'x'), big(20480, 'x');
    const struct
    {
        const char* what;
        void (*set)(sProfileSave&);
    } cases[] = {
        {"name of 60", [](sProfileSave& p) { p.setInt(std::string(60, 'n').c_str(), 1); }},
        {"string of 60", [](sProfileSave& p) { p.setString("s", std::string(60, 't').c_str()); }},
        {"player name of 11", [](sProfileSave& p) { p.setPlayerName("ABCDEFGHIJK"); }},
        {"table of 10,752", [](sProfileSave& p) { p.setTable("t", std::string(10752, 'x').c_str(), 10752); }},
        {"big table of 20,480",
         [](sProfileSave& p) { p.setBigTable("t", std::string(20480, 'x').c_str(), 20480); }},
        {"a second big table", [](sProfileSave& p) { p.setBigTable("other", "x", 1); }},
        {"a 39th table", [](sProfileSave& p) { p.setTable("t39", "x", 1); }},
    };
    auto full = emptyProfile();
    full->setBigTable("only", "x", 1);
    for (int i = 0; i < 38; ++i)
        full->setTable(("t" + std::to_string(i)).c_str(), "x", 1);
    // Clearing byte 2 means a refused setter that still set it would show in the comparison below.
    full->mImage[2] = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = emptyProfile();
        std::memcpy(p->mImage, full->mImage, sizeof p->mImage);
        c.set(*p);
        EXPECT_EQ(std::memcmp(p->mImage, full->mImage, sizeof p->mImage), 0);
    }
    // The largest values that fit are stored.
    auto p = emptyProfile();
    p->setInt(name59.c_str(), 7);
    p->setString("s", text59.c_str());
    p->setPlayerName("ABCDEFGHIJ");
    // The largest table is 10751 bytes, one less than its 10752-byte field; the big table likewise
    // stops at 20479 of 20480.
    p->setTable("t", table.c_str(), 10751);
    p->setBigTable("b", big.c_str(), 20479);
    int length = 0;
    EXPECT_EQ(p->getInt(name59.c_str()), 7);
    EXPECT_EQ(p->getString("s"), text59.c_str());
    EXPECT_EQ(p->getPlayerName(), "ABCDEFGHIJ");
    EXPECT_NE(p->getTable("t", length), nullptr);
    EXPECT_EQ(length, 10751);
    EXPECT_NE(p->getBigTable("b", length), nullptr);
    EXPECT_EQ(length, 20479);
}

// A loaded image is outside data: fields without their 0 byte and lengths
// beyond their field read within bounds.
TEST(ProfileImageTest, DamagedFieldsReadWithinTheirBounds)
{
    auto p = emptyProfile();
    p->setString("s", "ok");
    p->setTable("t", "abc", 3);
    // The string's 60 value bytes and the player name's 11 are filled with no 0 byte; the getters
    // return the whole field and read no further.
    std::memset(p->mImage + 49168 + 60, 'z', 60);
    std::memset(p->mImage + 3, 'P', 11);
    // 0x7F as the first byte of the big-endian length puts it far past the 10752-byte field, so
    // the table reads as absent with length 0.
    p->mImage[79888 + 10812] = 0x7F; // length far beyond the field
    int length = -1;
    EXPECT_EQ(p->getString("s"), std::string(60, 'z').c_str());
    EXPECT_EQ(p->getPlayerName(), "PPPPPPPPPPP");
    EXPECT_EQ(p->getTable("t", length), nullptr);
    EXPECT_EQ(length, 0);
    // A name that fills its 60 bytes matches no name a setter accepts.
    std::memset(p->mImage + 16400, 'n', 60);
    EXPECT_EQ(p->getInt(std::string(59, 'n').c_str()), 0);
}

class GSaveTest : public SaveTest
{
protected:
    std::unique_ptr<sProfileSave> mProfile = emptyProfile();
    Script::cScript mScript{cFxString<char>("g_save test")};

    void SetUp() override
    {
        SaveTest::SetUp();
        sProfileSave::lua_sProfileSave_open(mScript.getLuaState(), mProfile.get());
    }

    std::string eval(const std::string& chunk)
    {
        lua_State* L = mScript.getLuaState();
        // The height is restored after the result or error is read, so each eval leaves the stack
        // as it found it.
        const int top = lua_gettop(L);
        std::string result;
        if (luaL_dostring(L, chunk.c_str()) != 0)
            result = std::string("error: ") + lua_tostring(L, -1);
        else
            result = lua_isnil(L, -1) ? "nil" : luaL_checkstring(L, -1);
        lua_settop(L, top);
        return result;
    }
};

// The first test to use the file layer starts its disc reader.
ENGINE_TEST_SUITE_STARTS_THREADS(GSaveTest);
TEST_F(GSaveTest, AbsentNamesGiveTheEmptyValueOfTheirType)
{
    // A missing name gives false, 0, an empty string, or nil for either table kind.
    const struct
    {
        const char* chunk;
        const char* result;
    } cases[] = {
        {"return tostring(g_save:getBool('x'))", "false"},
        {"return tostring(g_save:getBoolMustExist('x'))", "false"},
        {"return tostring(g_save:getInt('x'))", "0"},
        {"return tostring(g_save:getFloat('x'))", "0"},
        {"return '[' .. g_save:getString('x') .. ']'", "[]"},
        {"return tostring(g_save:getTable('x'))", "nil"},
        {"return tostring(g_save:getBigTable('x'))", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;
}

TEST_F(GSaveTest, ValuesRoundTripAndTheTwoTableKindsAreSeparate)
{
    // setInt keeps -7 of -7.9, and a name stored with setBigTable is not found by getTable.
    EXPECT_EQ(eval("g_save:setBool('b', 1); g_save:setInt('i', -7.9); g_save:setFloat('f', 0.25);"
                   "g_save:setString('s', 'hi'); g_save:setPlayerName('VEYLA');"
                   "g_save:setTable('t', { a = 1, nested = { 'x', { deep = true } } });"
                   "g_save:setBigTable('only big', { 3 });"
                   "local t = g_save:getTable('t');"
                   "return table.concat({ tostring(g_save:getBool('b')), g_save:getInt('i'), g_save:getFloat('f'),"
                   "g_save:getString('s'), g_save:getPlayerName(), t.a, t.nested[1], tostring(t.nested[2].deep),"
                   "tostring(g_save:getTable('only big')), g_save:getBigTable('only big')[1] }, ',')"),
              "true,-7,0.25,hi,VEYLA,1,x,true,nil,3");
    EXPECT_TRUE(mProfile->isChanged());
}

TEST_F(GSaveTest, AWrongSelfRaisesTheCheckUdataError)
{
    const std::string error = eval("return g_save.getInt({}, 'x')");
    EXPECT_NE(error.find("zorv::Session::sProfileSave* expected, got table"), std::string::npos) << error;
    EXPECT_NE(eval("return g_save.getInt(g_save)").find("error:"), std::string::npos);
    // The metatable is its own __index, which is how g_save:getInt finds the method.
    EXPECT_EQ(eval("local mt = getmetatable(g_save); return tostring(mt == mt.__index)"), "true");
}

TEST_F(GSaveTest, AStoredTableOfCodeOrDamagedBytesReadsAsNil)
{
    // Bytes that are not a stored table, and a table stored from a function, both read back as
    // nil.
    mProfile->setTable("bad", "\x01\x02\x03", 3);
    EXPECT_EQ(eval("return tostring(g_save:getTable('bad'))"), "nil");
    eval("g_save:setTable('f', function() return 1 end)");
    EXPECT_EQ(eval("return tostring(g_save:getTable('f'))"), "nil");
}

// The first test to use the file layer starts its disc reader.
ENGINE_TEST_SUITE_STARTS_THREADS(SaveTest);
TEST_F(SaveTest, InitStoresTheDefaultsAndLeavesTheProfileUnused)
{
    auto p = emptyProfile();
    // 0xEE in every byte shows init rewrites the whole image, since an unset int and the player
    // name come back empty.
    std::memset(p->mImage, 0xEE, sizeof p->mImage);
    p->init();
    EXPECT_FALSE(p->isUsed());
    EXPECT_TRUE(p->isChanged());
    EXPECT_EQ(p->getString("lastGamestate"), "lobby");
    EXPECT_TRUE(p->getBool("rumbleOn"));
    EXPECT_EQ(p->getFloat("musicVolume"), 0.5f);
    EXPECT_EQ(p->getInt("bestLap"), 90);
    EXPECT_EQ(p->getInt("ignored"), 0);
    EXPECT_EQ(p->getPlayerName(), "");
}

// Strings of 59 characters survive a save and a load; 60 are refused.
TEST_F(SaveTest, ALongestStringSurvivesSaveAndLoad)
{
    {
        Session::cSaveMngr manager;
        manager.load();
        sProfileSave* p = manager.getProfileSave(0);
        ASSERT_NE(p, nullptr);
        p->setString("long", std::string(59, 'L').c_str());
        // At 60 characters the string is refused, so the name is absent after the reload.
        p->setString("too long", std::string(60, 'L').c_str());
        manager.useProfileSaveSlot(0, cFxString<char>("VEYLA"));
    }
    Session::cSaveMngr manager;
    manager.load();
    sProfileSave* p = manager.getProfileSave(0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isUsed());
    EXPECT_EQ(p->getString("long"), std::string(59, 'L').c_str());
    EXPECT_EQ(p->getString("too long"), "");
    EXPECT_TRUE(savetest::sAnswers::sErrors.empty());
}

} // namespace
