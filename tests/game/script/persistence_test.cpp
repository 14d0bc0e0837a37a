// Lua value persistence: the stream's bytes, round trips between states,
// refusals, and damaged streams.

#include "game/script/persistence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// lstate.h gives the G() macro and the global state's GCthreshold, which collectorRunning reads.
// It is included with C linkage, as Lua's own headers are.
extern "C"
{
#include "lstate.h"
}

#include "game/script/script.h"
#include "tests/game/script/script_test_support.h"

namespace
{
using Script::cScript;

// Every round trip writes in mFrom and reads in mTo, so no test can pass only because the reading
// state already holds the objects.
class PersistenceTest : public ::testing::Test
{
protected:
    cScript mFrom{"persist from"};
    cScript mTo{"persist to"};

    void SetUp() override
    {
        // Both states get the persistence library, so Lua chunks run in either state can call
        // persistence.persist and persistence.unpersist themselves.
        mFrom.exposeCppFuncs(Script::luaopen_persistence);
        mTo.exposeCppFuncs(Script::luaopen_persistence);
        // The stacks start empty, which the lua_gettop check in unpersist relies on.
        lua_settop(mFrom.getLuaState(), 0);
        lua_settop(mTo.getLuaState(), 0);
    }

    // Persists the value of `expression` in the first state.
    std::string persist(const char* expression, const char* permanents = "{}")
    {
        lua_State* L = mFrom.getLuaState();
        // The permanents table is the first argument and the value the second, both spliced in as
        // Lua source text.
        const std::string chunk =
            std::string("return persistence.persist(") + permanents + ", " + expression + ")";
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        // A result that is not a string gives an empty stream here, instead of constructing a
        // std::string from a null pointer.
        std::string stream(bytes ? bytes : "", length);
        lua_settop(L, 0);
        return stream;
    }

    // Persisting `expression` fails with a message containing `message`.
    void expectPersistError(const char* expression, const char* message)
    {
        lua_State* L = mFrom.getLuaState();
        const std::string chunk = std::string("return persistence.persist({}, ") + expression + ")";
        // ASSERT returns from the helper when the write succeeds, so the message checks below
        // never read a stream as if it were an error.
        ASSERT_NE(luaL_dostring(L, chunk.c_str()), 0);
        EXPECT_NE(std::string(lua_tostring(L, -1)).find(message), std::string::npos) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }

    // Unpersists the stream into global `name` of the second state; returns
    // the status (0 or the error message).
    std::string unpersist(const std::string& stream, const char* name,
                          lua_CFunction reader = Script::unpersist_l, const char* permanents = nullptr)
    {
        lua_State* L = mTo.getLuaState();
        // The stack is built as function, permanents table, stream; lua_pcall then takes the two
        // arguments and leaves one result.
        lua_pushcfunction(L, reader);
        if (permanents)
            luaL_dostring(L, (std::string("return ") + permanents).c_str());
        else
            lua_newtable(L);
        lua_pushlstring(L, stream.data(), stream.size());
        std::string result;
        // On success the read value is moved into the global, and result stays empty. Callers
        // therefore compare with "" to mean success.
        if (lua_pcall(L, 2, 1, 0) == 0)
            lua_setglobal(L, name);
        else
        {
            // An error object that is not a string is reported by a placeholder, because
            // lua_tostring would give null for it.
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
            lua_pop(L, 1);
        }
        // Every path must leave the stack empty. The damaged-stream loops make over a thousand
        // calls, and leftovers would pile up.
        EXPECT_EQ(lua_gettop(L), 0);
        return result;
    }

    // A stream holding a closure, a coroutine, a userdata, shared tables and
    // strings: every field kind the reader knows.
    std::string richStream()
    {
        // The coroutine is resumed once, so it sits suspended at the yield with its locals live.
        // newproxy(true) gives a userdata with its own metatable, and __persist = true lets it be
        // written as it is.
        run(mFrom, "local up = { 1, 2, 'three' }\n"
                   "local function f(x) return up[x] end\n"
                   "local co = coroutine.create(function(a) local b = a coroutine.yield(b) return f(1) end)\n"
                   "coroutine.resume(co, 'arg')\n"
                   "local u = newproxy(true)\n"
                   "getmetatable(u).__persist = true\n"
                   "rich = { f = f, co = co, u = u, up = up, n = 2.5, [true] = false }");
        // coroutine.yield is a C function in the suspended frame, so it is written as permanent
        // key 1. Readers of this stream pass "{ coroutine.yield }", whose index 1 maps it back.
        return persist("rich", "{ [coroutine.yield] = 1 }");
    }

    // A GCthreshold of MAX_LUMEM is taken as the sign that the collector was left stopped. Every
    // read, whether it succeeds or fails, must leave the threshold otherwise.
    bool collectorRunning() const { return G(mTo.getLuaState())->GCthreshold != MAX_LUMEM; }
};

// Each int is cut to a char, so bytes above 127, such as 0xFF, can be written as plain numbers.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

TEST_F(PersistenceTest, PlainValuesHaveTheirExactBytes)
{
    // Each case gives the expression, the exact stream it must produce, and how the value read
    // back prints.
    const struct
    {
        const char* expression;
        std::string stream;
        const char* readBack;
    } cases[] = {
        {"nil", bytes({0, 0, 0, 0, 0, 0, 0, 0}), "nil"},
        {"true", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), "true"},
        {"false", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}), "false"},
        {"1.5", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0x3F, 0xC0, 0, 0}), "1.5"},
        {"'ab'", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 'a', 'b'}), "ab"},
        {"{}", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(persist(c.expression), c.stream);
        EXPECT_EQ(unpersist(c.stream, "g_value"), "");
        // Tables print as their length, so "{}" reads back as "0"; other values print as
        // themselves.
        EXPECT_EQ(eval(mTo, "type(g_value) == 'table' and #g_value or g_value"), c.readBack);
    }
}

TEST_F(PersistenceTest, TablesKeepCyclesSharingAndMetatables)
{
    run(mFrom, "shared = { 1 }\n"
               "root = { a = shared, b = shared, text = 'same text', again = 'same text', mt = "
               "setmetatable({}, { k = 2 }) }\n"
               "root.self = root");
    const std::string stream = persist("root");
    // The repeated string is written once, and referred to afterwards.
    EXPECT_EQ(stream.find("same text"), stream.rfind("same text"));
    // The read must rebuild a table that refers to itself and two keys sharing one table, not
    // copies of them.
    ASSERT_EQ(unpersist(stream, "g_root"), "");
    EXPECT_EQ(eval(mTo, "g_root.self == g_root"), "true");
    EXPECT_EQ(eval(mTo, "g_root.a == g_root.b and g_root.a[1]"), "1");
    EXPECT_EQ(eval(mTo, "g_root.text == g_root.again and g_root.text"), "same text");
    EXPECT_EQ(eval(mTo, "getmetatable(g_root.mt).k"), "2");
    // A successful read also has to leave the collector running.
    EXPECT_TRUE(collectorRunning());
}

TEST_F(PersistenceTest, StringKeysThatReadAsNumbersAreKept)
{
    // Only a number key can be NaN; the strings "nan" and "1e3" are plain keys.
    ASSERT_EQ(unpersist(persist("{ nan = 1, ['1e3'] = 2, [1000] = 3 }"), "g_keys"), "");
    // The concatenation gives "123" only if all three keys came back with their own values.
    EXPECT_EQ(eval(mTo, "g_keys.nan .. g_keys['1e3'] .. g_keys[1000]"), "123");
}

TEST_F(PersistenceTest, ARebuiltTableIsTheOneItsEntriesInsertedInOrderMake)
{
    // Traversal order and length (with holes) of the rebuilt tables are those
    // of tables filled entry by entry in the stream's order.
    run(mFrom,
        "local t = {}\n"
        "for i = 1, 3000 do\n"
        "  local k = i % 7\n"
        "  if k == 0 then t['s' .. i] = i elseif k == 3 then t[i + 0.5] = i else t[i] = { i, nil, i } end\n"
        "end\n"
        "t[10000] = 1 t[-3] = 2 t[true] = 3 t[false] = 4 t[0] = 5\n"
        "local u = persistence.unpersist({}, persistence.persist({}, t))\n"
        "local function insertedInOrder(source)\n"
        "  local copy = {}\n"
        "  for k, v in pairs(source) do rawset(copy, k, v) end\n"
        "  return copy\n"
        "end\n"
        "local function sameShape(a, b)\n"
        "  if #a ~= #b then return false end\n"
        "  local ka, kb = next(a), next(b)\n"
        "  while ka ~= nil or kb ~= nil do\n"
        "    if ka ~= kb then return false end\n"
        "    ka, kb = next(a, ka), next(b, kb)\n"
        "  end\n"
        "  return true\n"
        "end\n"
        "-- Further insertions show the sizes and free nodes too: each lands\n"
        "-- (or grows the table) where it would in the other.\n"
        "local function sameAfterInsertions(a, b)\n"
        "  local same = sameShape(a, b)\n"
        "  for i = 1, 40 do\n"
        "    local key = i % 3 == 0 and 'probe' .. i or i % 3 == 1 and #a + 1 or 5000 + i * 3\n"
        "    rawset(a, key, i) rawset(b, key, i)\n"
        "    same = same and sameShape(a, b)\n"
        "  end\n"
        "  return same\n"
        "end\n"
        "local same = sameAfterInsertions(u, insertedInOrder(t))\n"
        "for k, v in pairs(t) do\n"
        "  if type(v) == 'table' then same = same and sameAfterInsertions(u[k], insertedInOrder(v)) end\n"
        "end\n"
        "-- Small tables of many shapes: arrays exactly half full, keys whose\n"
        "-- node is free while the table is full, and the like.\n"
        "for n = 1, 300 do\n"
        "  local source = {}\n"
        "  for j = 1, n % 37 do\n"
        "    local c = (n * 31 + j * 17) % 11\n"
        "    if c < 6 then source[(n * 7 + j * 5) % 48 + 1] = j\n"
        "    elseif c < 9 then source['k' .. ((n + j * 3) % 29)] = j\n"
        "    else source[j + 0.5] = j end\n"
        "  end\n"
        "  local copy = persistence.unpersist({}, persistence.persist({}, source))\n"
        "  same = same and sameAfterInsertions(copy, insertedInOrder(source))\n"
        "  if n % 25 == 0 then collectgarbage() end -- the test heap is small\n"
        "end\n"
        "g_sameShape = same");
    // The script only sets g_sameShape; every check of shape, length and insertions happens inside
    // it.
    EXPECT_EQ(eval(mFrom, "g_sameShape"), "true");
}

TEST_F(PersistenceTest, ClosuresKeepTheirUpvaluesAndRunInAnotherState)
{
    run(mFrom, "local n = 10\n"
               "local function bump() n = n + 1 return n end\n"
               "local function peek() return n end\n"
               "bump()\n"
               "pair = { bump = bump, peek = peek }");
    // bump ran once before the write, making n 11. Both closures share one upvalue in the copy, so
    // bump gives 12 and peek then sees 12 too.
    ASSERT_EQ(unpersist(persist("pair"), "g_pair"), "");
    EXPECT_EQ(eval(mTo, "g_pair.bump()"), "12");
    EXPECT_EQ(eval(mTo, "g_pair.peek()"), "12");
    // Globals of the rebuilt function are those of the reading state.
    run(mTo, "g_marker = 'to'");
    // The written function is made in mFrom, yet it must read the reading state's global, "to".
    run(mFrom, "g_marker = 'from'\nreader = function() return g_marker end");
    ASSERT_EQ(unpersist(persist("reader"), "g_reader"), "");
    EXPECT_EQ(eval(mTo, "g_reader()"), "to");
}

TEST_F(PersistenceTest, SuspendedCoroutineRunsOnInAnotherState)
{
    run(mFrom, "co = coroutine.create(function(a)\n"
               "  local total = a\n"
               "  local function add(x) total = total + x end\n"
               "  while true do add(coroutine.yield(total)) end\n"
               "end)\n"
               "assert(select(2, coroutine.resume(co, 1)) == 1)\n"
               "assert(select(2, coroutine.resume(co, 2)) == 3)");
    // Writing yield as the string 'yield' and reading that string back as coroutine.yield restores
    // the C function inside the suspended frame.
    const std::string stream = persist("co", "{ [coroutine.yield] = 'yield' }");
    ASSERT_EQ(unpersist(stream, "g_co", Script::unpersist_l, "{ yield = coroutine.yield }"), "");
    EXPECT_EQ(eval(mTo, "coroutine.status(g_co)"), "suspended");
    // Before the write the total was 1 + 2 = 3. Resuming with 4 gives 7, and 10 more gives 17.
    EXPECT_EQ(eval(mTo, "select(2, coroutine.resume(g_co, 4))"), "7");
    EXPECT_EQ(eval(mTo, "select(2, coroutine.resume(g_co, 10))"), "17");
    run(mTo, "collectgarbage()");
    // A full collection between resumes must not free the rebuilt frame or its upvalue, so the
    // next step gives 17 + 1 = 18.
    EXPECT_EQ(eval(mTo, "select(2, coroutine.resume(g_co, 1))"), "18");
    // The original runs on independently.
    EXPECT_EQ(eval(mFrom, "select(2, coroutine.resume(co, 100))"), "103");
}

TEST_F(PersistenceTest, ValuesThatCannotBePersistedRaiseTheirError)
{
    const struct
    {
        const char* expression;
        const char* message;
    } cases[] = {
        {"{ print }", "Attempt to persist a C function"},
        {"newproxy()", "Type not literally persistable by default"},
        {"setmetatable({}, { __persist = false })", "Metatable forbade persistence"},
        {"setmetatable({}, { __persist = 3 })", "__persist not nil, boolean, or function"},
        {"setmetatable({}, { __persist = function() return 1 end })",
         "__persist function did not return a function"},
        {"coroutine.wrap(function() end)", "Attempt to persist a C function"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        expectPersistError(c.expression, c.message);
    }
    // A coroutine cannot write itself while it runs. The persist call runs inside the wrapped
    // coroutine on coroutine.running(), and pcall catches the error so select(2) returns its
    // message.
    EXPECT_NE(eval(mFrom, "select(2, pcall(coroutine.wrap(function()\n"
                          "  return persistence.persist({}, coroutine.running()) end)))")
                  .find("Can't persist currently running thread"),
              std::string::npos);
    // No Lua expression makes a light userdata, so one is pushed from C (the fixture's own
    // address) and persist_l is called directly.
    lua_State* L = mFrom.getLuaState();
    lua_pushcfunction(L, Script::persist_l);
    lua_newtable(L);
    lua_pushlightuserdata(L, this);
    ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "Attempt to persist a light userdata");
    lua_settop(L, 0);
}

// A rebuild function that runs the collector in the middle of a read leaves
// the rest of the read (a closure whose parts come after) intact.
TEST_F(PersistenceTest, RebuildFunctionRunningTheCollectorDoesNotBreakTheRead)
{
    // noisy's rebuild function runs a full collection and a step partway through the read. noisy
    // appears as a value, as a key and as a list element, and sum shares its data upvalue with the
    // nested list.
    run(mFrom,
        "local noisy = setmetatable({}, { __persist = function()\n"
        "  return function() collectgarbage() collectgarbage('step') return { quiet = true } end end })\n"
        "local data = { 1, 2, 3 }\n"
        "local function sum() local s = 0 for _, v in ipairs(data) do s = s + v end return s end\n"
        "mixed = { first = noisy, [noisy] = sum, list = { noisy, sum, { data } } }");
    ASSERT_EQ(unpersist(persist("mixed"), "g_mixed"), "");
    // Two more collections after the read show that everything rebuilt is still referenced from
    // g_mixed.
    run(mTo, "collectgarbage() collectgarbage()");
    EXPECT_EQ(eval(mTo, "g_mixed.first.quiet"), "true");
    EXPECT_EQ(eval(mTo, "g_mixed[g_mixed.first]()"), "6");
    // sum is written once and referred to afterwards, so its key entry and its list entry read
    // back as one closure.
    EXPECT_EQ(eval(mTo, "g_mixed.list[2] == g_mixed[g_mixed.first]"), "true");
    EXPECT_TRUE(collectorRunning());
}

TEST_F(PersistenceTest, PersistHookWritesARebuildFunction)
{
    // special's hook returns a rebuild function, and the read calls it to make the value.
    // literal's __persist = true writes the table itself, field v included.
    run(mFrom, "special = setmetatable({}, { __persist = function(t) return function() return { rebuilt = "
               "true } end end })\n"
               "literal = setmetatable({ v = 1 }, { __persist = true })");
    ASSERT_EQ(unpersist(persist("{ special, literal }"), "g_both"), "");
    EXPECT_EQ(eval(mTo, "g_both[1].rebuilt"), "true");
    EXPECT_EQ(eval(mTo, "g_both[2].v"), "1");
}

TEST_F(PersistenceTest, AHookThatPersistsLeavesTheOuterWriteIntact)
{
    // The inner write runs while the outer one is half done: the outer still
    // refers to what it wrote before, and the inner stream is a stream of its own.
    run(mFrom, "shared = { 1, 2 }\n"
               "alone = persistence.persist({}, shared)\n"
               "nested = setmetatable({}, { __persist = function(t)\n"
               "  local inner = persistence.persist({}, shared)\n"
               "  return function() return { inner = inner } end end })");
    // shared appears first and third, around the nested hook that writes shared into its own
    // stream.
    ASSERT_EQ(unpersist(persist("{ shared, nested, shared }"), "g_outer"), "");
    EXPECT_EQ(eval(mTo, "g_outer[1] == g_outer[3] and g_outer[3][2]"), "2");
    // The inner stream must equal the one written on its own, with no numbering carried over from
    // the outer write.
    EXPECT_EQ(eval(mFrom, "alone"), eval(mTo, "g_outer[2].inner"));
}

// FNV-1a over a stream: the big streams below are pinned by length and digest.
std::uint64_t streamDigest(const std::string& stream)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : stream)
        hash = (hash ^ std::uint8_t(c)) * 0x100000001B3ull;
    return hash;
}

// Large enough that the writer's numbering table and output grow many times
// over; only string and number keys, so that the traversal order (and so the
// bytes) does not depend on where objects lie in memory.
const char* const kBigTable = "big = { name = 'big' }\n"
                              "for i = 1, 5000 do\n"
                              "  local k = i % 5\n"
                              "  if k == 0 then big[i] = i * 0.25\n"
                              "  elseif k == 1 then big[i] = 'value_' .. i\n"
                              "  elseif k == 2 then big[i] = (i % 3 == 0)\n"
                              "  elseif k == 3 then big[i] = { i, 'v' .. (i % 100), back = big }\n"
                              "  else big['key_' .. i] = -i end\n"
                              "end";

TEST_F(PersistenceTest, ABigTableKeepsItsExactBytesAndReadsBack)
{
    run(mFrom, kBigTable);
    const std::string stream = persist("big");
    // The length and digest pin every byte, so any change to the writer's format or to its
    // numbering order fails here.
    EXPECT_EQ(stream.size(), 231873u);
    EXPECT_EQ(streamDigest(stream), 6828019589136157731u);
    // A second write of the same table gives the same bytes.
    EXPECT_EQ(persist("big"), stream);
    ASSERT_EQ(unpersist(stream, "g_big"), "");
    run(mTo, "local ok = g_big.name == 'big'\n"
             "for i = 1, 5000 do\n"
             "  local k, v = i % 5, g_big[i]\n"
             "  if k == 0 then ok = ok and v == i * 0.25\n"
             "  elseif k == 1 then ok = ok and v == 'value_' .. i\n"
             "  elseif k == 2 then ok = ok and v == (i % 3 == 0)\n"
             "  elseif k == 3 then ok = ok and v[1] == i and v[2] == 'v' .. (i % 100) and v.back == g_big\n"
             "  else ok = ok and v == nil and g_big['key_' .. i] == -i end\n"
             "end\n"
             "g_bigReadBack = ok");
    EXPECT_EQ(eval(mTo, "g_bigReadBack"), "true");
    // Even a read this large must leave the collector running afterwards.
    EXPECT_TRUE(collectorRunning());
}

TEST_F(PersistenceTest, EveryFieldKindKeepsItsExactBytes)
{
    const std::string stream = richStream();
    // This pins the rich stream's bytes. The damaged-stream tests walk this same stream offset by
    // offset.
    EXPECT_EQ(stream.size(), 1290u);
    EXPECT_EQ(streamDigest(stream), 7906267900903639044u);
}

// This fixture is the same as PersistenceTest, except that it is skipped under the thread
// sanitizer.
class DamagedStreamTest : public PersistenceTest
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "every refused stream unwinds a Lua error by longjmp, which the thread sanitizer's "
                        "shadow stack does not follow (thousands overflow it); the address sanitizer build "
                        "covers these single-threaded reads";
#endif
        PersistenceTest::SetUp();
    }
};

TEST_F(DamagedStreamTest, EveryPrefixIsAnErrorAndTheCollectorRuns)
{
    const std::string stream = richStream();
    // The whole stream must read first, so every failure below comes from the cut and not from the
    // stream itself.
    ASSERT_EQ(unpersist(stream, "g_rich", Script::unpersist_l, "{ coroutine.yield }"), "");
    // Every strict prefix, from 0 bytes up to one short of the whole, must be refused as damaged
    // and must leave the collector running.
    for (size_t length = 0; length < stream.size(); ++length)
    {
        const std::string error =
            unpersist(stream.substr(0, length), "g_broken", Script::unpersist_l, "{ coroutine.yield }");
        ASSERT_NE(error.find("Damaged persisted data"), std::string::npos) << length << ": " << error;
        ASSERT_TRUE(collectorRunning());
    }
}

TEST_F(DamagedStreamTest, ReplacedFieldsNeverCrashAndLeaveTheCollectorRunning)
{
    const std::string stream = richStream();
    int errors = 0;
    // These are two replacement words, all ones and the largest positive signed 32-bit value,
    // written over every 4-byte window.
    for (const unsigned int replacement : {0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        for (size_t at = 0; at + 4 <= stream.size(); ++at)
        {
            std::string damaged = stream;
            for (int i = 0; i < 4; ++i)
                damaged[at + size_t(i)] = char(replacement >> (24 - 8 * i));
            // Some replacements still read, such as those that fall inside string bytes, so only
            // failures are counted. The test asks only that reads never crash and that at least
            // one is refused.
            if (!unpersist(damaged, "g_damaged", Script::unpersist_l, "{ coroutine.yield }").empty())
                ++errors;
            ASSERT_TRUE(collectorRunning()) << at;
        }
        // Clearing the global and collecting after each round keeps the values from the successful
        // reads from building up in the state.
        run(mTo, "g_damaged = nil collectgarbage()");
    }
    EXPECT_GT(errors, 0);
}

TEST_F(PersistenceTest, ProfileReadsAcceptOnlyPlainData)
{
    // The profile reader takes plain tables, strings, numbers and booleans.
    EXPECT_EQ(unpersist(persist("{ 1, 'two', { three = true } }"), "g_plain", Script::unpersistProfile_l),
              "");
    EXPECT_EQ(eval(mTo, "g_plain[3].three"), "true");
    // Functions, coroutines and hook-built values all come from streams the full reader would
    // accept. The profile reader refuses each of them as damaged.
    const char* refused[] = {"{ f = function() end }", "coroutine.create(function() end)",
                             "setmetatable({}, { __persist = function() return function() end end })"};
    for (const char* expression : refused)
    {
        SCOPED_TRACE(expression);
        EXPECT_NE(unpersist(persist(expression), "g_refused", Script::unpersistProfile_l).find("Damaged"),
                  std::string::npos);
        EXPECT_TRUE(collectorRunning());
    }
}

TEST_F(PersistenceTest, ForgedReferencesAndTypesAreRefused)
{
    const struct
    {
        std::string stream;
        const char* message;
    } cases[] = {
        {bytes({0, 0, 0, 0, 0, 0, 0, 1}), "not yet read"},
        {bytes({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1}), "out of order"},
        {bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 42, 0, 0, 0, 1}), "type is unknown"},
        {bytes({0, 0, 0, 2, 0, 0, 0, 1}), "flag is unknown"},
        {bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}), "light userdata"},
        {bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0x7F, 0xFF, 0xFF, 0xFF, 'x'}), "exceeds the stream"},
    };
    // Each forged stream is read with unpersist_l and an empty permanents table. It must fail with
    // a message that contains the listed fragment.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const std::string error = unpersist(c.stream, "g_forged");
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
