// The script host: allocator, chunk loading, the error handler convention,
// the debug list of live states and the collector report.

#include "game/script/script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Tests for the script host: scriptAlloc's split between the small and large Lua heaps, require
// and dofile as the host provides them, and cScript::doFile with its error reports. They also
// cover stopping scripts that never return from another thread, the list of at most kMaxStates
// live states used for lookup by name and for collecting every state, and the collector's peak
// report. lobject.h is included with C linkage for Udata, whose size growToKb subtracts to land on
// an exact kilobyte count. Script files come from writeScriptFile, and debug output is checked
// through cDebugCapture.
extern "C"
{
#include "lobject.h"
}

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
using Script::cScript;

TEST(ScriptAllocTest, BlocksMoveBetweenTheHeapsAtTheSmallLimit)
{
    hcBaseEnsureMemoryInitialised();
    cFxMemoryHeap* small = Mem::luaSmallAllocs;
    cFxMemoryHeap* large = Mem::luaLargeAllocs;
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);

    // 80 bytes goes to the small heap and 81 to the large one. Growing moves the block and keeps
    // its bytes (byte 79 is still 0x5A), shrinking moves it back, and size 0 frees it and returns
    // null.
    void* block = Script::scriptAlloc(nullptr, nullptr, 0, 80);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(small->isInAllocatedRange(block, 80));
    std::memset(block, 0x5A, 80);

    void* grown = Script::scriptAlloc(nullptr, block, 80, 81);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(large->isInAllocatedRange(grown, 81));
    EXPECT_EQ(static_cast<unsigned char*>(grown)[79], 0x5A);

    void* shrunk = Script::scriptAlloc(nullptr, grown, 81, 80);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(small->isInAllocatedRange(shrunk, 80));
    EXPECT_EQ(static_cast<unsigned char*>(shrunk)[0], 0x5A);

    const int smallUsed = small->getUsedBytes();
    EXPECT_EQ(Script::scriptAlloc(nullptr, shrunk, 80, 0), nullptr);
    EXPECT_LT(small->getUsedBytes(), smallUsed);
}

ENGINE_TEST_SUITE_STARTS_THREADS(ScriptFileTest);
TEST(ScriptFileTest, RequireRunsTheFileEachTimeAndReturnsItsValues)
{
    // require caches nothing: each call runs the file again and returns all its values, so g_runs
    // counts 2 and the values read 1x2x.
    const std::string path = writeScriptFile("Scripts/counted.lua", "g_runs = (g_runs or 0) + 1\n"
                                                                    "return g_runs, 'x'\n");
    cScript script("require test");
    run(script, ("a, b = require('" + path + "')\nc, d = require('" + path + "')").c_str());
    EXPECT_EQ(eval(script, "g_runs"), "2");
    EXPECT_EQ(eval(script, "a .. b .. c .. d"), "1x2x");
}

TEST(ScriptFileTest, MissingOrFailingChunksGiveNothingAndRaiseNothing)
{
    const std::string raising = writeScriptFile("Scripts/raising.lua", "g_before = true\nerror('boom')\n");
    const std::string broken = writeScriptFile("Scripts/broken.lua", "g_ran = true\nthis is not lua\n");
    cScript script("missing test");
    const struct
    {
        std::string path;
    } cases[] = {{"@app:Scripts/absent.lua"}, {raising}, {broken}, {""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(eval(script, ("select('#', dofile('" + c.path + "'))").c_str()), "0");
    }
    EXPECT_EQ(eval(script, "select('#', dofile())"), "0");
    EXPECT_EQ(eval(script, "g_before"), "true");
    EXPECT_EQ(eval(script, "g_ran"), "nil");
    EXPECT_EQ(lua_gettop(script.getLuaState()), 0);
}

TEST(ScriptFileTest, DoFileReportsLoadAndRunFailures)
{
    const std::string good = writeScriptFile("Scripts/good.lua", "g_good = 1\n");
    const std::string broken = writeScriptFile("Scripts/syntax.lua", "g_ran = true\nlocal = = 3\n");
    const std::string raising = writeScriptFile("Scripts/raises.lua", "error('runtime')\n");
    cScript script("doFile test");
    // doFile is true only when the chunk both loads and runs.
    EXPECT_TRUE(script.doFile(good.c_str()));
    EXPECT_FALSE(script.doFile(broken.c_str()));
    EXPECT_FALSE(script.doFile(raising.c_str()));
    EXPECT_FALSE(script.doFile("@app:Scripts/none.lua"));
    EXPECT_EQ(eval(script, "g_good"), "1");
    EXPECT_EQ(eval(script, "g_ran"), "nil");
    EXPECT_EQ(lua_gettop(script.getLuaState()), 0);

    // A file run in the middle of the caller's stack work leaves that work.
    lua_State* L = script.getLuaState();
    // An integer and a table pushed first must sit in the same slots after each outcome, so doFile
    // leaves the caller's stack work alone.
    lua_pushinteger(L, 7);
    lua_newtable(L);
    for (const std::string& path : {good, broken, raising})
        script.doFile(path.c_str());
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_TRUE(lua_istable(L, 2));
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    lua_settop(L, 0);
}

// The result stays the Part's (false, nothing raised in a calling script),
// and the author learns why: Lua's own message with the chunk's file and line.
// A missing file is the caller's to report.
TEST(ScriptFileTest, FailuresAreReportedWithLuasMessage)
{
    writeScriptFile("Scripts/syntax2.lua", "g_ran = true\nlocal = = 3\n");
    writeScriptFile("Scripts/raises2.lua", "local x = nil\nx.field = 1\n");
    writeScriptFile("Scripts/control.lua", "error('red \\27[31m text')\n");
    const struct
    {
        const char* lua;    // run in the script
        const char* report; // null: none
    } cases[] = {
        {"dofile('@app:Scripts/syntax2.lua')",
         "ERROR: Lua: app:Scripts/syntax2.lua:2: '<name>' expected near '='"},
        {"dofile('@app:Scripts/raises2.lua')",
         "ERROR: Lua: app:Scripts/raises2.lua:2: attempt to index local 'x'"},
        {"dofile('@app:Scripts/control.lua')", "app:Scripts/control.lua:1: red \\x1b[31m text"},
        {"dofile('@app:Scripts/none.lua')", nullptr},
    };
    cScript script("report test");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lua);
        cDebugCapture capture;
        run(script, c.lua);
        if (c.report == nullptr)
            EXPECT_TRUE(capture.untouched()) << capture.last();
        else
            EXPECT_NE(std::string(capture.last()).find(c.report), std::string::npos) << capture.last();
    }
    cDebugCapture capture;
    run(script, "function g_fails() error('in a call') end");
    // A failing method call is reported the same way, with the chunk line.
    script.tryCallMethod("_G", "g_fails", "");
    EXPECT_NE(std::string(capture.last()).find(":1: in a call"), std::string::npos) << capture.last();
}

// Set by mark() once a script has started looping, so the main thread stops it only after the loop
// has begun.
std::atomic<bool> sLooping{false};

int markLooping(lua_State*)
{
    sLooping.store(true);
    return 0;
}

// Power reaches a script that never returns: on another thread (as on the
// worker) a chunk and a method call each loop for ever until
// stopRunningScripts; each call then ends as a failure, unreported, and
// scripts run again once resumed.
ENGINE_TEST_SUITE_STARTS_THREADS(ScriptStopTest);
TEST(ScriptStopTest, AStopEndsScriptsThatNeverReturn)
{
    writeScriptFile("Scripts/forever.lua", "mark()\nwhile true do end\n");
    cScript script("stop test");
    lua_register(script.getLuaState(), "mark", markLooping);
    run(script, "function g_spin() mark() local n = 0 while true do n = n + 1 end end");
    // For a chunk and then a method call, the runner thread loops until stopRunningScripts, and
    // join returns. Nothing is reported, and resumeRunningScripts runs before the next round.
    for (const bool method : {false, true})
    {
        SCOPED_TRACE(method ? "method call" : "chunk");
        sLooping.store(false);
        bool result = true;
        std::thread runner(
            [&]
            {
                // The comma discards tryCallMethod's result, so in the method case result is false
                // whenever the thread returns.
                result = method ? (script.tryCallMethod("_G", "g_spin", ""), false)
                                : script.doFile("@app:Scripts/forever.lua");
            });
        while (!sLooping.load())
            std::this_thread::yield();
        cDebugCapture capture;
        Script::stopRunningScripts();
        runner.join();
        EXPECT_FALSE(result);
        EXPECT_TRUE(capture.untouched()) << capture.last();
        Script::resumeRunningScripts();
    }
    EXPECT_EQ(lua_gettop(script.getLuaState()), 0);
    run(script, "g_after = 1 + 1");
    EXPECT_EQ(eval(script, "g_after"), "2");
}

// A chunk larger than the 204,800-byte chunk buffer arrives in pieces.
TEST(ScriptFileTest, ChunkLargerThanTheBufferLoads)
{
    std::string text = "g_sum = 0\n";
    // Padding to at least 3 * 204800 bytes gives more than three buffers' worth, so the loader
    // must join several pieces.
    while (text.size() < 3 * 204800)
        text += "g_sum = g_sum + 1 -- padding padding padding padding padding padding\n";
    const std::string path = writeScriptFile("Scripts/large.lua", text);
    // The second constructor argument is a file run as the state is made, and a g_sum past 0 shows
    // the chunk ran beyond its first line.
    cScript script("large chunk", path.c_str());
    EXPECT_NE(eval(script, "g_sum"), "0");
    EXPECT_NE(eval(script, "g_sum"), "nil");
}

TEST(ScriptFileTest, CatchExceptionReceivesTheErrorAndItsFailureStaysFailure)
{
    const std::string raising = writeScriptFile("Scripts/raise2.lua", "error('bad thing')\n");
    cScript script("handler test");
    // catchException's return value does not turn the failure into success.
    run(script, "function catchException(e) g_caught = e return 'ignored' end");
    EXPECT_FALSE(script.doFile(raising.c_str()));
    EXPECT_NE(eval(script, "g_caught").find("bad thing"), std::string::npos);
}

TEST(ScriptDebugListTest, TwentyStatesAreListedAndEntriesArePerScript)
{
    std::vector<std::unique_ptr<cScript>> scripts;
    // Names run 'state 0' to 'state 19'. The extra state still constructs but is not listed, and
    // destroying it leaves the listed ones as they were.
    for (int i = 0; i < Script::sScriptGlobals::kMaxStates; ++i)
        scripts.push_back(std::make_unique<cScript>(cFxString<char>::format("state %d", i)));
    auto extra = std::make_unique<cScript>("state 20");
    EXPECT_EQ(Script::debug_getStateFromName("state 20"), nullptr);
    EXPECT_EQ(Script::debug_getStateFromName("state 7"), scripts[7].get());
    extra.reset();
    EXPECT_EQ(Script::debug_getStateFromName("state 19"), scripts[19].get());
    scripts.clear();

    // Two live scripts of one name: the first listed is found; destroying the
    // second leaves the first listed.
    auto first = std::make_unique<cScript>("twin");
    auto second = std::make_unique<cScript>("twin");
    EXPECT_EQ(Script::debug_getStateFromName("twin"), first.get());
    second.reset();
    EXPECT_EQ(Script::debug_getStateFromName("twin"), first.get());
    first.reset();
    EXPECT_EQ(Script::debug_getStateFromName("twin"), nullptr);
}

int luaBytesInUse(const cScript& script)
{
    // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes.
    return lua_gc(script.getLuaState(), LUA_GCCOUNT, 0) * 1024 +
           lua_gc(script.getLuaState(), LUA_GCCOUNTB, 0);
}

TEST(ScriptDebugListTest, CollectingAllStatesLeavesEachWithWhatItReaches)
{
    cScript first("collected 1");
    cScript second("collected 2");
    int before[2];
    cScript* scripts[2] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        // Stopped, the collector leaves the garbage where it is.
        lua_gc(scripts[i]->getLuaState(), LUA_GCSTOP, 0);
        // With the collector stopped, 2000 garbage tables stay in memory.
        run(*scripts[i], "g_kept = { 1, 2, 3 } for i = 1, 2000 do local garbage = { i } end");
        before[i] = luaBytesInUse(*scripts[i]);
    }
    Script::debug_collectAllStates();
    for (int i = 0; i < 2; ++i)
    {
        const int after = luaBytesInUse(*scripts[i]);
        // debug_collectAllStates must free over 2000 * 32 bytes in each state, and a further full
        // collection frees nothing more, while reachable g_kept survives.
        EXPECT_LT(after, before[i] - 2000 * 32) << i;
        lua_gc(scripts[i]->getLuaState(), LUA_GCCOLLECT, 0);
        EXPECT_EQ(luaBytesInUse(*scripts[i]), after) << i;
        EXPECT_EQ(eval(*scripts[i], "g_kept[3]"), "3");
    }
}

// Grows the state's memory count to exactly `kb` kilobytes with one userdata
// (the collector is stopped, so nothing else changes the count).
void growToKb(lua_State* L, int kb)
{
    // The userdata is sized kb * 1024 minus the current count and minus the Udata header, so the
    // count lands exactly on kb. The 256-byte margin keeps the size positive.
    const int now = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    const int header = static_cast<int>(sizeof(Udata));
    ASSERT_GT(kb * 1024 - now, 256);
    lua_newuserdata(L, size_t(kb * 1024 - now - header));
    ASSERT_EQ(lua_gc(L, LUA_GCCOUNT, 0), kb);
}

TEST(ScriptGarbageReportTest, ReportsOnlyAGrowthOfMoreThan100Kb)
{
    cScript script("gc report");
    lua_State* L = script.getLuaState();
    // With the collector stopped, only growToKb changes the count.
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_LT(lua_gc(L, LUA_GCCOUNT, 0), 90);
    cDebugCapture capture;
    // A peak of 100 Kb writes nothing, but 101 Kb writes the peak line, so only growth past 100 Kb
    // is reported.
    growToKb(L, 100);
    script.debug_luaIncrementalGarbageCollect(0, 50);
    EXPECT_TRUE(capture.untouched()) << capture.last();
    growToKb(L, 101);
    script.debug_luaIncrementalGarbageCollect(0, 50);
    EXPECT_EQ(std::string(capture.last()).rfind("Garbage Collector new PEAK 101Kb (Heap ", 0), 0u)
        << capture.last();
    lua_settop(L, 0);
}

} // namespace
