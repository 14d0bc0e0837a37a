#include "game/script/script.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "foundation/debug/debug_stream.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "platform/os/report.h"

namespace Script
{

sScriptGlobals g_script;
const cFxString<char> LUA_GLOBAL_ACCESSOR("_G");

namespace
{
std::atomic<int> sNextKeyId{0};
} // namespace

int cKey::assignId() const
{
    // Two threads may number one key at once: one number wins, the other is
    // left unused.
    int expected = -1;
    const int fresh = sNextKeyId.fetch_add(1, std::memory_order_relaxed);
    if (mId.compare_exchange_strong(expected, fresh, std::memory_order_relaxed))
        return fresh;
    return expected;
}

namespace
{
cFxMemoryHeap* heapFor(unsigned long size)
{
    cFxMemoryHeap* heap = size <= kSmallAllocLimit ? Mem::luaSmallAllocs : Mem::luaLargeAllocs;
    if (heap == nullptr)
        cDebugStream::stopMsg("Script::scriptAlloc: the Lua heaps are not configured");
    return heap;
}
} // namespace

void* scriptAlloc(void*, void* block, unsigned long oldSize, unsigned long newSize)
{
    if (newSize == 0)
    {
        if (oldSize != 0 && block != nullptr)
            heapFor(oldSize)->free(block, int(oldSize));
        return nullptr;
    }
    // The heaps count in int; Lua treats null as its memory error.
    if (newSize > unsigned(INT_MAX))
        return nullptr;
    void* fresh = heapFor(newSize)->alloc(int(newSize));
    if (fresh == nullptr)
        return nullptr;
    if (oldSize != 0 && block != nullptr)
    {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        heapFor(oldSize)->free(block, int(oldSize));
    }
    return fresh;
}

namespace
{
std::atomic<bool> sScriptsStopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

constexpr const char* kStoppedMessage = "the script was stopped: power was pressed";
// Instructions between checks: a check costs one relaxed load, and a script
// in an endless loop runs millions of instructions a second.
constexpr int kStopCheckInstructions = 4096;

void stopHook(lua_State* state, lua_Debug*)
{
    if (sScriptsStopped.load(std::memory_order_relaxed))
        luaL_error(state, "%s", kStoppedMessage);
}
} // namespace

void stopRunningScripts()
{
    sScriptsStopped.store(true);
}

bool scriptsStopped()
{
    return sScriptsStopped.load();
}

void resumeRunningScripts()
{
    sScriptsStopped.store(false);
}

void reportLuaError(lua_State* state, int status)
{
    if (status == 0 || scriptsStopped())
        return;
    // A message handler ("catchException") may have replaced the message
    // with anything, or with nothing.
    const char* message = lua_isstring(state, -1) ? lua_tostring(state, -1) : nullptr;
    if (message == nullptr)
    {
        FxReportError("Lua: an error whose message the script's catchException handler kept");
        return;
    }
    FxReportError("Lua: %s", OSHostQuoteControls(message).c_str());
}

int scriptPanic(lua_State* state)
{
    const char* message = lua_tolstring(state, -1, nullptr);
    cDebugStream::outputError("Lua panic: %s\n", message ? message : "(no message)");
    return 0;
}

const char* getFile(lua_State*, void* data, unsigned long* size)
{
    sBufferedFile& file = *static_cast<sBufferedFile*>(data);
    cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    char* block = static_cast<char*>(manager->getAddress(file.mBuffer));
    const int count = file.mFile.readBytes(block, sBufferedFile::kChunkBufferSize);
    if (count <= 0)
    {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<unsigned long>(count);
    return block;
}

namespace
{
// States are made and closed on the worker while the main thread looks them up.
std::mutex& liveStatesLock()
{
    static std::mutex sLock;
    return sLock;
}
} // namespace

void debug_registerState(cFxString<char> name, cScript& script)
{
    std::lock_guard<std::mutex> lock(liveStatesLock());
    for (int i = 0; i < sScriptGlobals::kMaxStates; ++i)
    {
        if (g_script.mScripts[i] == nullptr)
        {
            g_script.mScripts[i] = &script;
            g_script.mNames[i] = name;
            cDebugStream::outputString("Lua loaded - scriptName is %s\n", name.getCStr());
            return;
        }
    }
}

void debug_unregisterState(const cScript& script)
{
    std::lock_guard<std::mutex> lock(liveStatesLock());
    for (int i = 0; i < sScriptGlobals::kMaxStates; ++i)
    {
        if (g_script.mScripts[i] == &script)
        {
            g_script.mScripts[i] = nullptr;
            g_script.mNames[i] = "";
            return;
        }
    }
}

cScript* debug_getStateFromName(cFxString<char> name)
{
    std::lock_guard<std::mutex> lock(liveStatesLock());
    for (int i = 0; i < sScriptGlobals::kMaxStates; ++i)
    {
        if (g_script.mScripts[i] != nullptr && std::strcmp(g_script.mNames[i].getCStr(), name.getCStr()) == 0)
            return g_script.mScripts[i];
    }
    return nullptr;
}

void debug_collectAllStates()
{
    std::lock_guard<std::mutex> lock(liveStatesLock());
    for (cScript* script : g_script.mScripts)
    {
        if (script != nullptr)
            script->debug_luaFullGarbageCollect();
    }
}

cScript::cScript(cFxString<char> name) : mName(name)
{
    construct();
}

cScript::cScript(cFxString<char> name, cFxString<char> file) : mName(name)
{
    construct();
    doFile(file);
}

cScript::~cScript()
{
    debug_unregisterState(*this);
    lua_close(mState);
}

void cScript::construct()
{
    hcBaseEnsureMemoryInitialised();
    mState = lua_newstate(scriptAlloc, nullptr);
    if (mState == nullptr)
        cDebugStream::stopMsg("Script::cScript: no memory for the Lua state \"%s\"", mName.getCStr());
    lua_atpanic(mState, scriptPanic);
    lua_sethook(mState, stopHook, LUA_MASKCOUNT, kStopCheckInstructions);
    luaL_openlibs(mState);
    lua_pushcfunction(mState, doFileOverride);
    lua_setglobal(mState, "dofile");
    lua_pushcfunction(mState, doFileOverride);
    lua_setglobal(mState, "require");
    debug_registerState(mName, *this);
}

int cScript::exposeCppFuncs(int (*open)(lua_State*))
{
    return open(mState);
}

int cScript::pushCatchExceptionFuncOntoStack(lua_State* state)
{
    lua_getglobal(state, "catchException");
    if (lua_isnil(state, -1))
        return 0;
    return lua_gettop(state);
}

int cScript::loadFile(lua_State* state, cFxString<char> path)
{
    sBufferedFile file;
    if (!file.mFile.open(cFxPath(path), cFxFile::kModeRead, 0, nullptr, sBufferedFile::kChunkBufferSize, 128))
        return -1;
    // The chunk's name, in every message about it, as the disc spells the
    // file (the scripts and the engine name files in any letter case).
    const cFxString<char> chunkName = cFxFile::storedSpelling(path);
    cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    // The parser reads the chunk buffer between reader calls, so the block
    // must not move while the chunk loads: no other thread compacts the
    // arrays heap meanwhile.
    cFxCompactingMemoryLock lock(*manager);
    void* block = manager->allocateArray(sBufferedFile::kChunkBufferSize);
    if (block == nullptr)
    {
        file.mFile.close();
        lua_pushfstring(state, "no memory to load %s", chunkName.getCStr());
        return LUA_ERRMEM;
    }
    file.mBuffer = cFxCompactingMemoryManager::findHandle(block);
    const int status = lua_load(state, getFile, &file, chunkName.getCStr());
    // The chunk is not run and its message goes with the stack; the author
    // still learns where the chunk failed to compile.
    reportLuaError(state, status);
    file.mFile.close();
    manager->free(manager->getAddress(file.mBuffer));
    return status;
}

bool cScript::doFile(cFxString<char> path)
{
    // A file may run in the middle of a caller's own stack work (an entity's
    // constructor inside the factory's walk of a table): what lies below
    // stays.
    const int top = lua_gettop(mState);
    const int handler = pushCatchExceptionFuncOntoStack(mState);
    const int loaded = loadFile(mState, path);
    int ran = 0;
    if (loaded == 0)
    {
        ran = lua_pcall(mState, 0, LUA_MULTRET, handler);
        reportLuaError(mState, ran);
    }
    lua_settop(mState, top);
    return loaded == 0 && ran == 0;
}

int cScript::doFileOverride(lua_State* state)
{
    const char* argument = lua_tostring(state, 1);
    const cFxString<char> path(argument ? argument : "");
    const int base = lua_gettop(state);
    const int handler = pushCatchExceptionFuncOntoStack(state);
    const int slot = lua_gettop(state);
    const int loaded = loadFile(state, path);
    if (loaded == 0)
    {
        const int ran = lua_pcall(state, 0, LUA_MULTRET, handler);
        reportLuaError(state, ran);
        if (ran != 0)
            lua_settop(state, slot);
    }
    else if (loaded > 0)
        lua_settop(state, slot);
    lua_remove(state, slot);
    return lua_gettop(state) - base;
}

void cScript::debug_luaFullGarbageCollect() const
{
    lua_gc(mState, LUA_GCCOLLECT, 0);
}

void cScript::debug_luaIncrementalGarbageCollect(int stepEvery, int stepSize)
{
    const int kb = lua_gc(mState, LUA_GCCOUNT, 0);
    if (kb > mGcBaselineKb + 100 || kb < mGcBaselineKb - 500)
    {
        const long long heap =
            (long long)Mem::luaSmallAllocs->getUsedBytes() + Mem::luaLargeAllocs->getUsedBytes();
        const bool peak = kb > mGcBaselineKb;
        cDebugStream::outputString("Garbage Collector new %s %dKb (Heap %dKb) %s\n", peak ? "PEAK" : "FALL",
                                   kb, int(heap / 1024), peak ? "" : "!!!!");
        mGcBaselineKb = kb;
    }
    if (stepEvery > 0 && ++mGcStepCounter >= stepEvery)
    {
        mGcStepCounter = 0;
        lua_gc(mState, LUA_GCSTEP, stepSize);
    }
}

} // namespace Script
