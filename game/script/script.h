#pragma once

// The script host: the one way native code owns and talks to a Lua state.
// A state gets the program's allocator (blocks of up to 80 bytes in the
// LuaSmallAllocs heap, larger ones in LuaLargeAllocs), a panic handler, and
// `dofile`/`require` that load chunks by logical path. Native code reads,
// writes and calls script values by slash paths from the global table
// (script_paths.cpp); every call into Lua is protected, with the scripts'
// global "catchException" as message handler when it is defined, and every
// operation leaves the Lua stack as it found it.
//
// A script has no lock: it is used by one thread at a time (it may be built
// on one thread and then used on another).

#include <cstdarg>
#include <cstdint>

#include "foundation/files/file.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/string.h"
#include "game/script/script_key.h"

struct lua_State;
struct lua_TValue;
union TString;

namespace Script
{

class cScript
{
public:
    static constexpr int kPathBufferSize = 256;
    static constexpr int kMaxNameComponent = 131;
    static constexpr int kMaxIndexDigits = 14;

    explicit cScript(cFxString<char> name);
    // Constructs, then runs the file (a throw-away configuration reader).
    cScript(cFxString<char> name, cFxString<char> file);
    ~cScript();
    cScript(const cScript&) = delete;
    cScript& operator=(const cScript&) = delete;

    lua_State* getLuaState() const { return mState; }
    const cFxString<char>& getName() const { return mName; }

    // Calls `open` on this script's state and returns its result.
    int exposeCppFuncs(int (*open)(lua_State*));

    // Loads and runs one script file; true when both succeeded. The stack is
    // left as it was.
    bool doFile(cFxString<char> path);
    // The globals `dofile` and `require`: runs the chunk at argument 1 and
    // returns what it returned (nothing when it did not load or raised).
    static int doFileOverride(lua_State* state);
    // Pushes the chunk at `path` as a function: 0, or -1 when the file cannot
    // be opened (nothing pushed), or lua_load's status (its message pushed).
    static int loadFile(lua_State* state, cFxString<char> path);
    // Pushes the global "catchException" and returns its absolute index, or
    // pushes nil and returns 0 when it is not defined.
    static int pushCatchExceptionFuncOntoStack(lua_State* state);

    void debug_luaFullGarbageCollect() const;
    // The per-frame collector report and step.
    void debug_luaIncrementalGarbageCollect(int stepEvery, int stepSize);
    void debug_initDebugger() {}
    void debug_updateDebugger() {}
    void debug_stopLuaProfiler() {}

    // --- Path access (table path and a path below it, joined by "/") ---
    bool jumpToTable(cFxString<char> table, cFxString<char> path, bool create, int& depth) const;

    bool tryReadRgba(cFxString<char> table, cFxString<char> path, cFxVector4& out) const;
    bool tryReadXyz(cFxString<char> table, cFxString<char> path, cFxVector4& out) const;
    bool tryReadXy(cFxString<char> table, cFxString<char> path, cFxVector2& out) const;
    bool tryReadString(cFxString<char> table, cFxString<char> path, cFxString<char>& out) const;
    bool tryReadWideString(cFxString<char> table, cFxString<char> field, cFxString<char16_t>& out) const;
    bool tryReadFloat(cFxString<char> table, cFxString<char> path, float& out) const;
    bool tryReadInt(cFxString<char> table, cFxString<char> path, int& out) const;
    bool tryReadBool(cFxString<char> table, cFxString<char> path, bool& out) const;

    void readRgba(cFxString<char> table, cFxString<char> path, cFxVector4& out) const;
    void readXyz(cFxString<char> table, cFxString<char> path, cFxVector4& out) const;
    void readXy(cFxString<char> table, cFxString<char> path, cFxVector2& out) const;
    cFxString<char> readString(cFxString<char> table, cFxString<char> path) const;
    cFxString<char16_t> readWideString(cFxString<char> table, cFxString<char> field) const;
    float readFloat(cFxString<char> table, cFxString<char> path) const;
    int readInt(cFxString<char> table, cFxString<char> path) const;
    bool readBool(cFxString<char> table, cFxString<char> path) const;

    bool writeString(cFxString<char> table, cFxString<char> path, cFxString<char> value);
    bool writeWideString(cFxString<char> table, cFxString<char> path, cFxString<char16_t> value);
    bool writeFloat(cFxString<char> table, cFxString<char> path, float value);
    bool writeInt(cFxString<char> table, cFxString<char> path, int value);
    bool writeBool(cFxString<char> table, cFxString<char> path, bool value);
    // The same with the last component an interned key: the walk to the
    // table is by name, as above.
    bool writeBool(const cFxString<char>& table, const cKey& key, bool value);
    bool writePointer(cFxString<char> table, cFxString<char> path, void* value);
    bool writeNil(cFxString<char> table, cFxString<char> path);
    bool writeXyz(cFxString<char> table, cFxString<char> path, const cFxVector4& value);
    bool writeXy(cFxString<char> table, cFxString<char> path, const cFxVector2& value);

    bool isExistingTable(cFxString<char> path) const;
    int getChildCount(cFxString<char> path) const;
    cFxString<char> getChildName(cFxString<char> path, int i) const;
    bool doesMethodExist(cFxString<char> table, cFxString<char> path);

    // --- Stack operations on the table on top of the Lua stack ---
    bool tryStackReadRgba(const char* name, cFxVector4& out) const;
    bool tryStackReadXyz(const char* name, cFxVector4& out) const;
    bool tryStackReadXy(const char* name, cFxVector2& out) const;
    bool tryStackReadString(const char* name, cFxString<char>& out) const;
    bool tryStackReadWideString(const char* name, cFxString<char16_t>& out) const;
    bool tryStackReadFloat(const char* name, float& out) const;
    bool tryStackReadInt(const char* name, int& out) const;
    bool tryStackReadBool(const char* name, bool& out) const;
    bool tryStackReadBounds(const char* name, int& x, int& y, int& w, int& h) const;
    // By integer key, used as Lua's 1-based index as given.
    bool tryStackReadString(int key, cFxString<char>& out) const;
    bool tryStackReadInt(int key, int& out) const;

    void stackReadRgba(const char* name, cFxVector4& out) const;
    void stackReadXyz(const char* name, cFxVector4& out) const;
    void stackReadXy(const char* name, cFxVector2& out) const;
    cFxString<char> stackReadString(const char* name) const;
    cFxString<char> stackReadString(int key) const;
    float stackReadFloat(const char* name) const;
    int stackReadInt(const char* name) const;
    int stackReadInt(int key) const;
    bool stackReadBool(const char* name) const;

    bool stackWriteString(const char* name, cFxString<char> value);
    bool stackWriteFloat(const char* name, float value);
    bool stackWriteBool(const char* name, bool value);
    bool stackWriteNil(const char* name);
    bool stackWriteXyz(const char* name, const cFxVector4& value);
    bool stackWriteXy(const char* name, const cFxVector2& value);

    // Pushes the field (any non-nil value, or a new table stored there when it
    // is nil and create is set) and returns true; pushes nothing otherwise.
    bool stackEnsureTable(const char* name, bool create);
    bool stackEnsureTable(int key, bool create);
    int stackGetChildCount() const;
    bool tryStackCallMethod(const char* name, const char* format, ...);

    // --- The same by interned key (script_key.h): nothing is hashed. A
    // field is looked up as by name, through the table's metatable too. ---
    // A table kept alive by a registry reference, pushed without looking the
    // reference up: `table` is what lua_topointer gave for it, and the
    // reference must outlive every push.
    void pushReferencedTable(const void* table) const;
    // The key's string in this state, interned on first use and kept until
    // the state closes.
    [[gnu::always_inline]] TString* internedKey(const cKey& key) const
    {
        const int id = key.getId();
        return id < kMaxKeys && mKeyStrings[id] != nullptr ? mKeyStrings[id] : internKey(key);
    }
    // Pushes the key's string.
    void pushKey(const cKey& key) const;
    // Pushes table[key] of the table at a stack index (not a pseudo-index),
    // whatever it is (nil too), as lua_getfield does.
    void getField(int table, const cKey& key) const;
    // Pops the value on top into the table at a negative stack index
    // counted with the value on the stack, as lua_setfield does.
    void storeField(const char* name, int table);
    void storeField(const cKey& key, int table);
    // Pushes table[name] of the table on top, whatever it is (nil too).
    void stackPushField(const char* name) const;
    void stackPushField(const cKey& key) const;
    // Pushes table[key] of the table on top and returns its text as
    // stackReadString reads it ("" unless a string or a number), valid until
    // the value is popped: a caller compares it without making a string.
    const char* stackPushFieldText(const cKey& key) const;
    bool tryStackReadRgba(const cKey& key, cFxVector4& out) const;
    bool tryStackReadXyz(const cKey& key, cFxVector4& out) const;
    bool tryStackReadXy(const cKey& key, cFxVector2& out) const;
    bool tryStackReadString(const cKey& key, cFxString<char>& out) const;
    bool tryStackReadWideString(const cKey& key, cFxString<char16_t>& out) const;
    bool tryStackReadFloat(const cKey& key, float& out) const;
    bool tryStackReadInt(const cKey& key, int& out) const;
    bool tryStackReadBool(const cKey& key, bool& out) const;
    cFxString<char> stackReadString(const cKey& key) const;
    bool stackWriteString(const cKey& key, cFxString<char> value);
    bool stackWriteFloat(const cKey& key, float value);
    bool stackWriteBool(const cKey& key, bool value);
    bool stackWriteNil(const cKey& key);
    bool stackWriteXyz(const cKey& key, const cFxVector4& value);
    bool stackEnsureTable(const cKey& key, bool create);

    // --- Calls. Format: argument letters, then optionally ">" and result
    // letters: f float (double as argument, float* as result), i int (int*),
    // s string (const char*, const char** as result), b bool (int, bool*),
    // p user type (its type name, then the pointer, pushed
    // as an object of that bound type). ---
    void callMethod(cFxString<char> table, cFxString<char> method, cFxString<char> format, ...);
    bool tryCallMethod(cFxString<char> table, cFxString<char> method, cFxString<char> format, ...);
    void callFunction(cFxString<char> path, cFxString<char> format, ...);

    // The last component of the last path walk.
    const char* getLastFieldName() const { return mLastFieldName; }
    int getLastFieldIndex() const { return mLastFieldIndex; }

private:
    void construct();

    // Joins (table, path) into the path buffer; false when it does not fit.
    bool joinPath(const cFxString<char>& table, const cFxString<char>& path) const;
    bool joinPath(const cFxString<char>& table, const char* path, int pathLength) const;
    bool walk(bool create, int& depth) const;
    void popWalk(int depth) const;
    bool storeTop(int parent);
    lua_TValue* stackSlot(int index) const;
    TString* internKey(const cKey& key) const;
    template <class tName, class tRead> bool readField(const tName& name, tRead read) const;
    template <class tDirect, class tRead> bool readByKey(const cKey& key, tDirect direct, tRead read) const;
    template <class tName> cFxString<char> stackReadStringOf(const tName& name) const;
    template <class tName> bool stackWriteVector(const tName& name, float x, float y, const float* z);
    template <class tName> bool ensureTable(const tName& name, bool create);
    bool writeVector(const cFxString<char>& table, const cFxString<char>& path, float x, float y,
                     const float* z);
    template <class tPush>
    bool writeValue(const cFxString<char>& table, const cFxString<char>& path, tPush push);
    bool callAt(const cFxString<char>& table, const cFxString<char>& method, const char* format,
                bool withSelf, va_list args);
    int runCall(int handler, int argumentBase, bool withSelf, const char* format, va_list args);

    lua_State* mState = nullptr;
    cFxString<char> mName;
    mutable char mPathBuffer[kPathBufferSize] = {};
    mutable const char* mLastFieldName = nullptr;
    mutable int mLastFieldIndex = -1;
    int mGcBaselineKb = 0;
    // The interned strings of the keys, by key number (null until the key
    // is first used in this state). A fixed table: a key first used in a
    // late frame allocates nothing of the C library.
    static constexpr int kMaxKeys = 256;
    mutable TString* mKeyStrings[kMaxKeys] = {};
    int mGcStepCounter = 0;
};

// A script file while it loads: the file and its chunk buffer.
struct sBufferedFile
{
    static constexpr int kChunkBufferSize = 204800;
    cFxFile mFile;
    FxCompactingHandle mBuffer = 0;
};

// The debug list of live states, paired by index.
struct sScriptGlobals
{
    static constexpr int kMaxStates = 20;
    cFxString<char> mNames[kMaxStates];
    cScript* mScripts[kMaxStates] = {};
};

extern sScriptGlobals g_script;
extern const cFxString<char> LUA_GLOBAL_ACCESSOR;

// Lua blocks of at most this many bytes live in LuaSmallAllocs.
constexpr unsigned long kSmallAllocLimit = 80;

void* scriptAlloc(void* ud, void* block, unsigned long oldSize, unsigned long newSize);
// Reports a failed load or call (status not 0) with the message on top of
// the stack, which Lua begins with the chunk's file and line. Calls ended by
// stopRunningScripts are not reported.
void reportLuaError(lua_State* state, int status);

// Power reaching running scripts: from this call on, every script of every
// host state, on any thread, ends its current call with a Lua error within
// a few thousand instructions (a count hook in each state checks the flag),
// so that a script that never returns cannot hold the program. One atomic
// store: safe in the power and reset callbacks, which may be signal
// handlers.
void stopRunningScripts();
bool scriptsStopped();
// Lets scripts run again (tests).
void resumeRunningScripts();
int scriptPanic(lua_State* state);
const char* getFile(lua_State* state, void* file, unsigned long* size);

void debug_registerState(cFxString<char> name, cScript& script);
// Removes the entry of this script (by identity: names need not be unique).
void debug_unregisterState(const cScript& script);
cScript* debug_getStateFromName(cFxString<char> name);
// A full collection in every live state, so that the Lua heaps hold only what
// the scripts still reach. No other thread may be running any of them.
void debug_collectAllStates();

} // namespace Script
