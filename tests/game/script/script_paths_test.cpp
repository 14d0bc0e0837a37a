// Path access, stack operations and calls of the script host.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "scriptapi/runtime/tolua.h"
#include "tests/game/script/script_test_support.h"

namespace
{
using Script::cScript;

// Tests for cScript's path API. A table name plus a slash-separated path reaches a field, and a
// "[n]" segment is a zero-based array index, so levels/[0] is Lua's levels[1]. Typed try-reads
// leave their output untouched on failure, and plain reads fall back to a default. Writes create
// missing tables, stack variants work on the table on top, and method calls take format strings.
// TearDown expects an empty stack, so each call must balance what it pushes, and each test pops
// what it pushes itself.
class ScriptPathsTest : public ::testing::Test
{
protected:
    cScript mScript{"paths test"};
    lua_State* L = mScript.getLuaState();

    void TearDown() override { EXPECT_EQ(lua_gettop(L), 0); }
};

TEST_F(ScriptPathsTest, ReadsGiveTheValueOfEachKindOrTheDefault)
{
    run(mScript,
        "levelConfig = { initialGamestate = 7, name = 'hub', flag = true, ratio = '2.5',"
        "  levels = { 'a', 'b', { x = 1, y = 2, z = 3 } }, colour = { r = 1, g = 0.5, b = 0, a = 1 } }");
    // In each row, a null string means tryReadString fails, integer is what readInt returns (0
    // when nothing is found), and intFound is what tryReadInt returns. A number reads as text, and
    // numeric text such as '2.5' reads as the integer 2. A boolean is not text, and a path through
    // a string or a missing root fails. The table argument may be a path itself, or empty so the
    // path starts at the globals.
    const struct
    {
        const char* table;
        const char* path;
        const char* string; // nullptr: tryReadString fails
        int integer;
        bool intFound;
        bool boolean;
        bool boolFound;
    } cases[] = {
        {"levelConfig", "initialGamestate", "7", 7, true, false, false},
        {"levelConfig", "name", "hub", 0, false, false, false},
        {"levelConfig", "flag", nullptr, 0, false, true, true},
        {"levelConfig", "ratio", "2.5", 2, true, false, false},
        {"levelConfig", "levels/[0]", "a", 0, false, false, false},
        {"levelConfig/levels", "[1]", "b", 0, false, false, false},
        {"", "levelConfig/levels/[2]/z", "3", 3, true, false, false},
        {"levelConfig", "missing", nullptr, 0, false, false, false},
        {"levelConfig", "name/deeper", nullptr, 0, false, false, false},
        {"nothing", "at/all", nullptr, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.table) + " | " + c.path);
        cFxString<char> s("unchanged");
        EXPECT_EQ(mScript.tryReadString(c.table, c.path, s), c.string != nullptr);
        EXPECT_STREQ(s.getCStr(), c.string ? c.string : "unchanged");
        EXPECT_STREQ(mScript.readString(c.table, c.path).getCStr(), c.string ? c.string : "");
        int i = -99;
        EXPECT_EQ(mScript.tryReadInt(c.table, c.path, i), c.intFound);
        EXPECT_EQ(i, c.intFound ? c.integer : -99);
        EXPECT_EQ(mScript.readInt(c.table, c.path), c.integer);
        bool b = false;
        EXPECT_EQ(mScript.tryReadBool(c.table, c.path, b), c.boolFound);
        EXPECT_EQ(mScript.readBool(c.table, c.path), c.boolean);
    }
    // tryReadXyz fills x, y and z and leaves w at 42. tryReadRgba fails on a table without r, g, b
    // and a.
    cFxVector4 xyz(9, 9, 9, 42);
    EXPECT_TRUE(mScript.tryReadXyz("levelConfig", "levels/[2]", xyz));
    EXPECT_EQ(xyz.x, 1.0f);
    EXPECT_EQ(xyz.z, 3.0f);
    EXPECT_EQ(xyz.w, 42.0f);
    cFxVector4 rgba;
    EXPECT_TRUE(mScript.tryReadRgba("levelConfig", "colour", rgba));
    EXPECT_EQ(rgba.y, 0.5f);
    EXPECT_FALSE(mScript.tryReadRgba("levelConfig", "levels/[2]", rgba));
    EXPECT_EQ(mScript.readFloat("levelConfig", "ratio"), 2.5f);
}

TEST_F(ScriptPathsTest, WritesCreateMissingTablesButNeverArrays)
{
    run(mScript, "holder = { n = 5, list = {} }");
    // "a/b/[2]" creates a and b and stores at Lua index 3. "holder/n/[0]" fails because n is a
    // number. "holder/list/[4]" writes index 5 of an existing table, and the hole keeps
    // #holder.list at 0. "holder/list/[0]/x" fails because no table is created at an index
    // segment.
    const struct
    {
        const char* path;
        bool stored;
        const char* check; // expression that must read "1.5" after a successful write
    } cases[] = {
        {"a/b/[2]", true, "a.b[3]"},
        {"holder/n/[0]", false, nullptr},
        {"holder/list/[4]", true, "holder.list[5]"},
        {"holder/list/[0]/x", false, nullptr},
        {"fresh", true, "fresh"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mScript.writeFloat("", c.path, 1.5f), c.stored);
        if (c.check)
        {
            EXPECT_EQ(eval(mScript, c.check), "1.5");
        }
    }
    EXPECT_EQ(eval(mScript, "holder.n"), "5");
    EXPECT_EQ(eval(mScript, "#holder.list"), "0");

    // writeXyz stores only x, y and z, so w stays nil.
    EXPECT_TRUE(mScript.writeXyz("pos", "here", cFxVector4(1, 2, 3, 4)));
    EXPECT_EQ(eval(mScript, "pos.here.x + pos.here.y + pos.here.z"), "6");
    EXPECT_EQ(eval(mScript, "pos.here.w"), "nil");
    EXPECT_TRUE(mScript.writeString("t", "s", "text"));
    EXPECT_TRUE(mScript.writeInt("t", "i", -7));
    EXPECT_TRUE(mScript.writeBool("t", "b", true));
    EXPECT_EQ(eval(mScript, "t.s .. t.i .. tostring(t.b)"), "text-7true");
    EXPECT_TRUE(mScript.writeNil("t", "s"));
    EXPECT_EQ(eval(mScript, "t.s"), "nil");
}

TEST_F(ScriptPathsTest, WideStringsAreSixteenBitUnitsHighByteFirst)
{
    // Each 16-bit unit is stored as two bytes, high first: 'H' is 0 72, U+263A is 38 58 and '!' is
    // 0 33.
    const char16_t text[] = {u'H', 0x263A, u'!'};
    EXPECT_TRUE(mScript.writeWideString("w", "s", cFxString<char16_t>(text, 3)));
    EXPECT_EQ(eval(mScript, "string.format('%d %d %d %d %d %d', w.s:byte(1, 6))"), "0 72 38 58 0 33");
    // Reading back drops a trailing odd byte ('\0A\0B\0' gives "AB") and stops at a zero unit
    // ("cut" gives "A"). Strings of 256 and 258 units both come back whole.
    run(mScript, "w.odd = '\\0A\\0B\\0' w.cut = '\\0A\\0\\0\\0B' w['a/b'] = '\\0Z' "
                 "w.fits = string.rep('\\0x', 256) w.long = string.rep('\\0y', 257) .. '\\0z'");
    const std::u16string fits(256, u'x');
    const std::u16string longer = std::u16string(257, u'y') + u"z";
    const struct
    {
        const char* field;
        const char16_t* expected;
    } cases[] = {{"s", u"H\u263A!"}, {"odd", u"AB"},           {"cut", u"A"},
                 {"a/b", u"Z"},       {"fits", fits.c_str()}, {"long", longer.c_str()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        cFxString<char16_t> out;
        ASSERT_TRUE(mScript.tryReadWideString("w", c.field, out));
        EXPECT_EQ(std::u16string(out.getCStr(), size_t(out.length())), std::u16string(c.expected));
    }
}

TEST_F(ScriptPathsTest, PathLengthLimits)
{
    // 120 + 1 + 130 + 4 = 255 characters are accepted and 256 are refused. A single segment of 131
    // characters passes but 132 fails, and a 15-digit index is refused.
    const std::string path255 = std::string(120, 'a') + "/" + std::string(130, 'b') + "/xyz";
    ASSERT_EQ(path255.size(), 255u);
    EXPECT_TRUE(mScript.writeInt("", path255.c_str(), 3));
    EXPECT_EQ(mScript.readInt("", path255.c_str()), 3);
    EXPECT_EQ(mScript.readInt(std::string(120, 'a').c_str(), (std::string(130, 'b') + "/xyz").c_str()), 3);
    EXPECT_FALSE(mScript.writeInt("", (path255 + "w").c_str(), 4));
    EXPECT_FALSE(mScript.writeInt("", std::string(132, 'c').c_str(), 5));
    EXPECT_TRUE(mScript.writeInt("", std::string(131, 'c').c_str(), 5));
    EXPECT_FALSE(mScript.writeInt("", "[123456789012345]", 5));
}

TEST_F(ScriptPathsTest, ChildrenAreCountedAndNamedInTraversalOrder)
{
    run(mScript, "kids = { one = 1, [5] = 'five' }");
    // The count covers hash and array keys alike, and a non-table or missing path counts 0.
    EXPECT_EQ(mScript.getChildCount("kids"), 2);
    EXPECT_EQ(mScript.getChildCount("kids/one"), 0);
    EXPECT_EQ(mScript.getChildCount("none"), 0);
    // Names come in next() order, which Lua leaves unspecified, so either order passes. The
    // numeric key is named "5", and an index past the end or a missing table gives "none".
    const std::string a = mScript.getChildName("kids", 0).getCStr();
    const std::string b = mScript.getChildName("kids", 1).getCStr();
    EXPECT_TRUE((a == "one" && b == "5") || (a == "5" && b == "one")) << a << " " << b;
    EXPECT_STREQ(mScript.getChildName("kids", mScript.getChildCount("kids")).getCStr(), "none");
    EXPECT_STREQ(mScript.getChildName("none", 0).getCStr(), "none");
    EXPECT_TRUE(mScript.isExistingTable("kids/one"));
    EXPECT_FALSE(mScript.isExistingTable("kids/two"));
}

TEST_F(ScriptPathsTest, BoundsNoIntHoldsSaturateAndNaNReadsAsZero)
{
    // The results show NaN becoming 0, 1e30 saturating to INT_MAX, -1e30 to INT_MIN, and -2.9
    // truncating toward zero to -2.
    run(mScript, "ent = { box = { x = 0/0, y = 1e30, w = -1e30, h = -2.9 } }");
    lua_getglobal(L, "ent");
    int x = 1, y = 1, w = 1, h = 1;
    ASSERT_TRUE(mScript.tryStackReadBounds("box", x, y, w, h));
    lua_pop(L, 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, std::numeric_limits<int>::max());
    EXPECT_EQ(w, std::numeric_limits<int>::min());
    EXPECT_EQ(h, -2);
}

TEST_F(ScriptPathsTest, StackOperationsWorkOnTheTopTable)
{
    run(mScript, "ent = { 'first', 'second', name = 'e', hp = 3, box = { x = 1, y = 2, w = 3, h = 4 } }");
    lua_getglobal(L, "ent");
    cFxString<char> s;
    // An integer stack index is Lua's one-based index ("first"), while the path segment "[1]" is
    // zero-based ("second").
    EXPECT_TRUE(mScript.tryStackReadString(1, s));
    EXPECT_STREQ(s.getCStr(), "first");
    EXPECT_TRUE(mScript.readString("ent", "[1]") == cFxString<char>("second"));
    EXPECT_EQ(mScript.stackReadInt("hp"), 3);
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(mScript.tryStackReadBounds("box", x, y, w, h));
    EXPECT_EQ(x + y + w + h, 10);
    EXPECT_FALSE(mScript.tryStackReadBounds("name", x, y, w, h));
    EXPECT_TRUE(mScript.stackWriteXy("pos", cFxVector2(5, 6)));
    EXPECT_FALSE(mScript.stackWriteXy("name", cFxVector2(5, 6)));
    // With false, stackEnsureTable creates nothing and fails. With true it creates 'made' and
    // leaves it pushed.
    EXPECT_FALSE(mScript.stackEnsureTable("absent", false));
    ASSERT_TRUE(mScript.stackEnsureTable("made", true));
    lua_pop(L, 1);
    // Two array items, name, hp, box, pos and made give 7.
    EXPECT_EQ(mScript.stackGetChildCount(), 7);
    lua_pop(L, 1);
    EXPECT_EQ(eval(mScript, "ent.pos.x + ent.pos.y"), "11");
    EXPECT_EQ(eval(mScript, "type(ent.made)"), "table");
}

TEST_F(ScriptPathsTest, CallsPassArgumentsAndResultsByFormat)
{
    run(mScript, "obj = { scale = 2 }\n"
                 "function obj:mul(f, i) return f * self.scale, i * 2, 'done', self == obj end\n"
                 "function obj:raise() error('method failed') end\n"
                 "function obj:nothing() end\n"
                 "function obj:truth(b) g_truth = b end\n"
                 "function global(a) g_global = a end\n");
    float f = 0;
    int i = 0;
    const char* s = nullptr;
    bool same = false;
    // Letters before '>' type the arguments (1.25 as float, 21 as int). Letters after it type the
    // result pointers: float, int, string and bool.
    EXPECT_TRUE(mScript.tryCallMethod("obj", "mul", "fi>fisb", 1.25, 21, &f, &i, &s, &same));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(i, 42);
    EXPECT_STREQ(s, "done");
    EXPECT_TRUE(same);

    // A missing method gives false.
    EXPECT_FALSE(mScript.tryCallMethod("obj", "absent", ">i", &i));
    i = 17;
    // A method that raises still gives true and writes no result, so i keeps 17.
    EXPECT_TRUE(mScript.tryCallMethod("obj", "raise", ">i", &i));
    EXPECT_EQ(i, 17);

    s = "not null";
    // When the method returns nothing, a string result becomes nullptr.
    EXPECT_TRUE(mScript.tryCallMethod("obj", "nothing", "f>s", 0.5, &s));
    EXPECT_EQ(s, nullptr);

    // The int 2 passed for 'b' arrives as true.
    mScript.callMethod("obj", "truth", "b", 2);
    EXPECT_EQ(eval(mScript, "g_truth"), "true");
    mScript.callFunction("global", "s", "hello");
    EXPECT_EQ(eval(mScript, "g_global"), "hello");

    lua_getglobal(L, "obj");
    EXPECT_TRUE(mScript.tryStackCallMethod("mul", "fi>f", 2.0, 1, &f));
    EXPECT_EQ(f, 4.0f);
    // tryStackCallMethod works on the table on top; 'scale' holds a number, not a function, so the
    // call fails.
    EXPECT_FALSE(mScript.tryStackCallMethod("scale", ""));
    lua_pop(L, 1);
}

TEST_F(ScriptPathsTest, ErrorsInCallsGoToCatchException)
{
    run(mScript, "function catchException(e) g_caught = e end\n"
                 "function fails() error('called and failed') end\n");
    // The error goes to the global catchException as its message instead of raising here.
    mScript.callFunction("fails", "");
    EXPECT_NE(eval(mScript, "g_caught").find("called and failed"), std::string::npos);
    // An empty table name looks in the globals, and only a function counts, so the string g_caught
    // does not.
    EXPECT_TRUE(mScript.doesMethodExist("", "fails"));
    EXPECT_FALSE(mScript.doesMethodExist("", "g_caught"));
}

TEST(ScriptCallTest, UserTypeArgumentArrivesAsAnObjectOfThatType)
{
    cScript script("user type");
    run(script, "function takes(x) g_seen = x end");
    // 'p' takes a type name and a pointer and pushes them as a tolua usertype. The same type
    // matches, another type does not, and the pointer comes back unchanged.
    script.callFunction("takes", "p", "Graphics::cLuaGraphicsInterface", &script);
    lua_State* L = script.getLuaState();
    lua_getglobal(L, "g_seen");
    tolua_Error err;
    EXPECT_TRUE(tolua_isusertype(L, -1, "Graphics::cLuaGraphicsInterface", 0, &err));
    EXPECT_FALSE(tolua_isusertype(L, -1, "Script::sVector", 0, &err));
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), &script);
    lua_pop(L, 1);
}

} // namespace
