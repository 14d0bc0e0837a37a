// Path access, stack operations and calls of the script host.
//
// A path is walked from the global table: components separated by "/", a
// component "[n]" is the array element n + 1 (paths count from 0, Lua from
// 1), any other component is a string key.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <vector>

// The internal Lua headers give the TValue, Table and TString layouts and the luaH_, luaV_ and
// luaS_ functions that the key-based fast paths below use directly; they sit in a C-linkage block
// because Lua is built as C.
extern "C"
{
#include "lauxlib.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lua.h"
#include "lvm.h"
}

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "scriptapi/runtime/tolua.h"

namespace Script
{

namespace
{
// The components of vectors, colours and rectangles, read in every frame.
constinit const cKey kFieldX("x");
constinit const cKey kFieldY("y");
constinit const cKey kFieldZ("z");
constinit const cKey kFieldR("r");
constinit const cKey kFieldG("g");
constinit const cKey kFieldB("b");
constinit const cKey kFieldA("a");
constinit const cKey kFieldW("w");
constinit const cKey kFieldH("h");

// Each reader checks the value at `index` and fills `out` only when it is
// of the accepted kind.
bool numberField(const cScript& s, int index, const cKey& key, float& out)
{
    // Only a value whose type is number counts: a numeric string such as "1.5" fails here, though
    // readFloatAt would accept it. The pushed field is popped on both outcomes, so the stack is as
    // it was on entry.
    lua_State* L = s.getLuaState();
    s.getField(index, key);
    const bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok)
        out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return ok;
}

bool readRgbaAt(const cScript& s, int index, cFxVector4& out)
{
    lua_State* L = s.getLuaState();
    // A relative index is made absolute first, because each numberField pushes a value and would
    // shift it: with 5 values on the stack, -1 becomes 5 and keeps naming the table. The
    // components go into locals, so `out` is left untouched unless all four are numbers.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float r, g, b, a;
    if (!lua_istable(L, index) || !numberField(s, index, kFieldR, r) || !numberField(s, index, kFieldG, g) ||
        !numberField(s, index, kFieldB, b) || !numberField(s, index, kFieldA, a))
        return false;
    out.setXYZW(r, g, b, a);
    return true;
}

bool readXyzAt(const cScript& s, int index, cFxVector4& out)
{
    lua_State* L = s.getLuaState();
    // Same absolute-index step as readRgbaAt; only x, y and z are set, so out.w keeps the value it
    // had.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float x, y, z;
    if (!lua_istable(L, index) || !numberField(s, index, kFieldX, x) || !numberField(s, index, kFieldY, y) ||
        !numberField(s, index, kFieldZ, z))
        return false;
    out.x = x;
    out.y = y;
    out.z = z;
    return true;
}

bool readXyAt(const cScript& s, int index, cFxVector2& out)
{
    lua_State* L = s.getLuaState();
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float x, y;
    if (!lua_istable(L, index) || !numberField(s, index, kFieldX, x) || !numberField(s, index, kFieldY, y))
        return false;
    out.setXY(x, y);
    return true;
}

bool readStringAt(const cScript& s, int index, cFxString<char>& out)
{
    lua_State* L = s.getLuaState();
    // lua_isstring is also true for numbers, so 3 reads as the text "3".
    if (!lua_isstring(L, index))
        return false;
    // Converting a number in place is harmless: the slot is a copy.
    out = lua_tostring(L, index);
    return true;
}

bool readWideStringAt(const cScript& s, int index, cFxString<char16_t>& out)
{
    lua_State* L = s.getLuaState();
    if (!lua_isstring(L, index))
        return false;
    // Two bytes make one unit, high byte first: 0x00 0x41 0x00 0x42 gives "AB". An odd trailing
    // byte is left out, since the loop needs both bytes of a pair.
    size_t length = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(lua_tolstring(L, index, &length));
    // Big-endian units up to the first zero; short texts (a HUD line
    // rewritten every second) are gathered on the stack, not the heap.
    char16_t local[256];
    std::vector<char16_t> spill;
    char16_t* units = local;
    // More than 256 units (514 bytes or more) spill into a heap vector of length / 2 units, which
    // bounds count because every unit takes two bytes.
    if (length / 2 > sizeof(local) / sizeof(local[0]))
    {
        spill.resize(length / 2);
        units = spill.data();
    }
    size_t count = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        const char16_t unit = char16_t((bytes[i] << 8) | bytes[i + 1]);
        // A zero unit ends the text even when more bytes follow it.
        if (unit == 0)
            break;
        units[count++] = unit;
    }
    out = cFxString<char16_t>(units, int(count));
    return true;
}

bool readFloatAt(const cScript& s, int index, float& out)
{
    lua_State* L = s.getLuaState();
    if (!lua_isnumber(L, index))
        return false;
    out = static_cast<float>(lua_tonumber(L, index));
    return true;
}

bool readIntAt(const cScript& s, int index, int& out)
{
    lua_State* L = s.getLuaState();
    // lua_isnumber also accepts strings that convert to numbers, so "7" reads as 7.
    if (!lua_isnumber(L, index))
        return false;
    out = static_cast<int>(lua_tointeger(L, index));
    return true;
}

bool readBoolAt(const cScript& s, int index, bool& out)
{
    lua_State* L = s.getLuaState();
    // Only a true boolean is accepted: nil fails instead of reading as false, and `out` keeps its
    // value.
    if (!lua_isboolean(L, index))
        return false;
    out = lua_toboolean(L, index) != 0;
    return true;
}

void pushWideString(lua_State* L, const cFxString<char16_t>& value)
{
    // The inverse of readWideStringAt: each unit becomes its high byte, then its low byte, so
    // u"AB" becomes 0x00 0x41 0x00 0x42.
    const int n = value.length();
    std::vector<char> bytes(size_t(n) * 2);
    const char16_t* units = value.getCStr();
    for (int i = 0; i < n; ++i)
    {
        bytes[size_t(i) * 2] = char((units[i] >> 8) & 0xFF);
        bytes[size_t(i) * 2 + 1] = char(units[i] & 0xFF);
    }
    // An empty vector has no data pointer; Lua copies from it all the same.
    lua_pushlstring(L, bytes.empty() ? "" : bytes.data(), bytes.size());
}

void setNumberField(cScript& s, const cKey& key, float value)
{
    // Goes through the key overload, which may overwrite a slot that already holds a value in
    // place instead of calling lua_setfield.
    s.stackWriteFloat(key, value);
}

// The table on top gets x, y (and z when given).
void setVectorFields(cScript& s, float x, float y, const float* z)
{
    // Each stackWriteFloat leaves the stack as it found it, so the table stays on top for the next
    // field.
    setNumberField(s, kFieldX, x);
    setNumberField(s, kFieldY, y);
    if (z != nullptr)
        setNumberField(s, kFieldZ, *z);
}

template <class tRead> bool readKey(lua_State* L, int key, tRead read)
{
    // The table to read must be on top; the integer key is pushed above it, hence -2. lua_gettable
    // honours __index, and the read callback sees the result at -1 before it is popped.
    lua_pushinteger(L, key);
    lua_gettable(L, -2);
    const bool ok = read(L, -1);
    lua_pop(L, 1);
    return ok;
}

// Counts the letters of a format before ">" and after it.
void countFormat(const char* format, int& arguments, int& results)
{
    // Example: "fs>ib" gives 2 arguments and 2 results; with no ">" results stay 0, and a null
    // format counts as empty. Every letter counts, whether runCall knows it or not.
    arguments = results = 0;
    const char* p = format ? format : "";
    for (; *p && *p != '>'; ++p)
        ++arguments;
    if (*p == '>')
        results = int(std::strlen(p + 1));
}

} // namespace

bool cScript::joinPath(const cFxString<char>& table, const cFxString<char>& path) const
{
    return joinPath(table, path.getCStr(), path.length());
}

bool cScript::joinPath(const cFxString<char>& table, const char* path, int pathLength) const
{
    const int tableLength = table.length();
    const bool both = tableLength > 0 && pathLength > 0;
    // The slash is added only when both parts are non-empty: table "hud" and path "bar/[0]" give
    // "hud/bar/[0]", 3 + 7 + 1 = 11 characters.
    const int total = tableLength + pathLength + (both ? 1 : 0);
    // The test is >= so that the terminating zero also fits; on failure the buffer is not touched.
    if (total >= kPathBufferSize)
        return false;
    // mPathBuffer is a member that walk cuts in place, so a joined path is walked once, right
    // after it is built.
    char* out = mPathBuffer;
    std::memcpy(out, table.getCStr(), size_t(tableLength));
    out += tableLength;
    if (both)
        *out++ = '/';
    std::memcpy(out, path, size_t(pathLength));
    out[pathLength] = '\0';
    return true;
}

// Walks the joined path in the buffer (see jumpToTable). Components are cut
// in place, so the last field name points into the buffer.
bool cScript::walk(bool create, int& depth) const
{
    // Stack rule: the global table is pushed first and each step pushes one more value, counted in
    // depth, so popWalk(depth) or a saved top undoes it. In create mode the walk stops before the
    // last component, leaving its parent on top for a write; otherwise the last value is pushed
    // and a nil gives false.
    lua_State* L = mState;
    depth = 0;
    mLastFieldName = nullptr;
    mLastFieldIndex = -1;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    char* component = mPathBuffer;
    // An empty path leaves the global table on top: a read gets the global table itself, while a
    // write has no field to store under and fails.
    if (*component == '\0')
        return !create;
    for (;;)
    {
        char* slash = std::strchr(component, '/');
        const bool last = slash == nullptr;
        if (!last)
            *slash = '\0';
        int index = -1;
        // An index component: "[3]" has one digit, n = 3, and names Lua index 4. An empty "[]", a
        // missing "]", too many digits or a non-digit fails the whole walk.
        if (component[0] == '[')
        {
            const char* close = std::strchr(component, ']');
            const int digits = close ? int(close - component - 1) : -1;
            if (digits < 1 || digits > kMaxIndexDigits)
                return false;
            for (int i = 1; i <= digits; ++i)
            {
                if (component[i] < '0' || component[i] > '9')
                    return false;
            }
            const long long n = std::strtoll(component + 1, nullptr, 10);
            // Keeps the Lua index within int: n = 2147483646 gives 2147483647 and passes, one more
            // fails.
            if (n + 1 > 0x7FFFFFFFLL)
                return false;
            index = int(n + 1);
        }
        else if (std::strlen(component) > size_t(kMaxNameComponent))
            return false;
        // Recorded before the table check so storeTop and writeVector know where the last
        // component goes; mLastFieldName points into mPathBuffer and is valid until the next join.
        mLastFieldName = component;
        mLastFieldIndex = index;
        // A component can only be looked up in a table: a number or string met midway fails the
        // walk.
        if (!lua_istable(L, -1))
            return false;
        if (last && create)
            return true;
        // Room for the looked-up value, or for the new table and its copy that create may push in
        // its place.
        luaL_checkstack(L, 2, "path too deep");
        // Index components use a raw get, which skips __index; name components use lua_getfield,
        // which honours it.
        if (index >= 0)
            lua_rawgeti(L, -1, index);
        else
            lua_getfield(L, -1, component);
        ++depth;
        // Only a missing name component is created, as an empty table stored in the parent; a
        // missing index component fails. The new table stays on top in place of the nil, so depth
        // still counts it.
        if (create && lua_isnil(L, -1))
        {
            if (index >= 0)
                return false;
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, component);
        }
        if (last)
            return !lua_isnil(L, -1);
        component = slash + 1;
    }
}

bool cScript::jumpToTable(cFxString<char> table, cFxString<char> path, bool create, int& depth) const
{
    // On a path too long for the buffer the global table is still pushed with depth 0, so the
    // caller's stack undo matches the successful case.
    if (!joinPath(table, path))
    {
        lua_pushvalue(mState, LUA_GLOBALSINDEX);
        depth = 0;
        return false;
    }
    return walk(create, depth);
}

void cScript::popWalk(int depth) const
{
    // Pops depth + 1 values: each walked value and the global table beneath them.
    lua_settop(mState, -2 - depth);
}

// Pops the value on top into the table at `parent` under the last component.
bool cScript::storeTop(int parent)
{
    // Uses the component recorded by the last walk: an index component is set raw, skipping
    // __newindex; a name component goes through lua_setfield, which may call it.
    if (mLastFieldIndex >= 0)
        lua_rawseti(mState, parent, mLastFieldIndex);
    else
        lua_setfield(mState, parent, mLastFieldName);
    return true;
}

template <class tPush>
bool cScript::writeValue(const cFxString<char>& table, const cFxString<char>& path, tPush push)
{
    // The saved top is restored whether or not the walk succeeded, so a failed write leaves the
    // stack unchanged.
    const int top = lua_gettop(mState);
    int depth = 0;
    bool ok = jumpToTable(table, path, true, depth);
    if (ok)
    {
        push(mState);
        // After push the value is at -1 and the parent table left by the create walk is at -2.
        storeTop(-2);
    }
    lua_settop(mState, top);
    return ok;
}

// Each reader runs on the value the read walk left at -1; `out` is written only when the walk and
// the reader both succeed, and the stack is restored either way.
#define SCRIPT_PATH_READ(name, type, reader)                                                                 \
    bool cScript::name(cFxString<char> table, cFxString<char> path, type& out) const                         \
    {                                                                                                        \
        const int top = lua_gettop(mState);                                                                  \
        int depth = 0;                                                                                       \
        const bool ok = jumpToTable(table, path, false, depth) && reader(*this, -1, out);                     \
        lua_settop(mState, top);                                                                             \
        return ok;                                                                                           \
    }

SCRIPT_PATH_READ(tryReadRgba, cFxVector4, readRgbaAt)
SCRIPT_PATH_READ(tryReadXyz, cFxVector4, readXyzAt)
SCRIPT_PATH_READ(tryReadXy, cFxVector2, readXyAt)
SCRIPT_PATH_READ(tryReadString, cFxString<char>, readStringAt)
SCRIPT_PATH_READ(tryReadFloat, float, readFloatAt)
SCRIPT_PATH_READ(tryReadInt, int, readIntAt)
SCRIPT_PATH_READ(tryReadBool, bool, readBoolAt)
#undef SCRIPT_PATH_READ

bool cScript::tryReadWideString(cFxString<char> table, cFxString<char> field, cFxString<char16_t>& out) const
{
    const int top = lua_gettop(mState);
    int depth = 0;
    // Only the table is walked; `field` is one key looked up with lua_getfield, not a path, so
    // "a/b" names a field whose key contains a slash.
    bool ok = jumpToTable(table, "", false, depth) && lua_istable(mState, -1);
    if (ok)
    {
        lua_getfield(mState, -1, field.getCStr());
        ok = readWideStringAt(*this, -1, out);
    }
    lua_settop(mState, top);
    return ok;
}

void cScript::readRgba(cFxString<char> table, cFxString<char> path, cFxVector4& out) const
{
    // The result is dropped: on a miss `out` keeps whatever the caller put in it.
    tryReadRgba(table, path, out);
}

void cScript::readXyz(cFxString<char> table, cFxString<char> path, cFxVector4& out) const
{
    tryReadXyz(table, path, out);
}

void cScript::readXy(cFxString<char> table, cFxString<char> path, cFxVector2& out) const
{
    tryReadXy(table, path, out);
}

cFxString<char> cScript::readString(cFxString<char> table, cFxString<char> path) const
{
    // Defaults returned on a miss: empty text here, and 0, 0.0 or false in the readers below.
    cFxString<char> out("");
    tryReadString(table, path, out);
    return out;
}

cFxString<char16_t> cScript::readWideString(cFxString<char> table, cFxString<char> field) const
{
    cFxString<char16_t> out(u"");
    tryReadWideString(table, field, out);
    return out;
}

float cScript::readFloat(cFxString<char> table, cFxString<char> path) const
{
    float out = 0.0f;
    tryReadFloat(table, path, out);
    return out;
}

int cScript::readInt(cFxString<char> table, cFxString<char> path) const
{
    int out = 0;
    tryReadInt(table, path, out);
    return out;
}

bool cScript::readBool(cFxString<char> table, cFxString<char> path) const
{
    bool out = false;
    tryReadBool(table, path, out);
    return out;
}

bool cScript::writeString(cFxString<char> table, cFxString<char> path, cFxString<char> value)
{
    return writeValue(table, path, [&](lua_State* L) { lua_pushstring(L, value.getCStr()); });
}

bool cScript::writeWideString(cFxString<char> table, cFxString<char> path, cFxString<char16_t> value)
{
    return writeValue(table, path, [&](lua_State* L) { pushWideString(L, value); });
}

bool cScript::writeFloat(cFxString<char> table, cFxString<char> path, float value)
{
    return writeValue(table, path, [&](lua_State* L) { lua_pushnumber(L, value); });
}

bool cScript::writeInt(cFxString<char> table, cFxString<char> path, int value)
{
    return writeValue(table, path, [&](lua_State* L) { lua_pushinteger(L, value); });
}

bool cScript::writeBool(cFxString<char> table, cFxString<char> path, bool value)
{
    return writeValue(table, path, [&](lua_State* L) { lua_pushboolean(L, value); });
}

bool cScript::writeBool(const cFxString<char>& table, const cKey& key, bool value)
{
    const int top = lua_gettop(mState);
    int depth = 0;
    // The key's text is appended as a path, so "flag" with table "hud" becomes "hud/flag"; a key
    // containing "/" or "[" is walked like any path.
    bool ok = joinPath(table, key.getName(), int(std::strlen(key.getName())));
    if (ok)
        ok = walk(true, depth);
    else
        lua_pushvalue(mState, LUA_GLOBALSINDEX);
    if (ok)
    {
        lua_pushboolean(mState, value);
        // A key that is one plain component is stored by its interned text.
        if (mLastFieldIndex < 0 && std::strcmp(mLastFieldName, key.getName()) == 0)
            storeField(key, -2);
        else
            storeTop(-2);
    }
    lua_settop(mState, top);
    return ok;
}

bool cScript::writePointer(cFxString<char> table, cFxString<char> path, void* value)
{
    return writeValue(table, path, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
}

bool cScript::writeNil(cFxString<char> table, cFxString<char> path)
{
    return writeValue(table, path, [](lua_State* L) { lua_pushnil(L); });
}

bool cScript::writeVector(const cFxString<char>& table, const cFxString<char>& path, float x, float y,
                          const float* z)
{
    const int top = lua_gettop(mState);
    int depth = 0;
    bool ok = jumpToTable(table, path, true, depth);
    if (ok)
    {
        // After the create walk the parent is on top; the current value of the last component is
        // pushed so an existing table is reused.
        if (mLastFieldIndex >= 0)
            lua_rawgeti(mState, -1, mLastFieldIndex);
        else
            lua_getfield(mState, -1, mLastFieldName);
        // A missing field becomes a new table: the stack holds parent, table, copy, so
        // storeTop(-3) puts the copy in the parent and leaves the table on top.
        if (lua_isnil(mState, -1))
        {
            lua_pop(mState, 1);
            lua_newtable(mState);
            lua_pushvalue(mState, -1);
            storeTop(-3);
        }
        // A field that already holds a non-table value, such as a number, is left as it is and the
        // write fails.
        ok = lua_istable(mState, -1);
        if (ok)
            setVectorFields(*this, x, y, z);
    }
    lua_settop(mState, top);
    return ok;
}

bool cScript::writeXyz(cFxString<char> table, cFxString<char> path, const cFxVector4& value)
{
    return writeVector(table, path, value.x, value.y, &value.z);
}

bool cScript::writeXy(cFxString<char> table, cFxString<char> path, const cFxVector2& value)
{
    // A 2D write leaves any existing z field of the table in place.
    return writeVector(table, path, value.x, value.y, nullptr);
}

bool cScript::isExistingTable(cFxString<char> path) const
{
    const int top = lua_gettop(mState);
    int depth = 0;
    // True for any non-nil value the path leads to, not only tables; an empty path names the
    // global table and gives true.
    const bool ok = jumpToTable(path, "", false, depth);
    lua_settop(mState, top);
    return ok;
}

int cScript::getChildCount(cFxString<char> path) const
{
    const int top = lua_gettop(mState);
    int depth = 0;
    int count = 0;
    // stackGetChildCount counts every key, array slots included, so {10, 20, x = 1} gives 3.
    if (jumpToTable(path, "", false, depth) && lua_istable(mState, -1))
        count = stackGetChildCount();
    lua_settop(mState, top);
    return count;
}

cFxString<char> cScript::getChildName(cFxString<char> path, int i) const
{
    lua_State* L = mState;
    const int top = lua_gettop(L);
    int depth = 0;
    cFxString<char> name("none");
    // The i-th key in lua_next order, which follows the table's internal layout rather than
    // insertion; a negative or too large i, or a path that is no table, gives "none".
    if (i >= 0 && jumpToTable(path, "", false, depth) && lua_istable(L, -1))
    {
        lua_pushnil(L);
        int n = 0;
        while (lua_next(L, -2) != 0)
        {
            if (n++ == i)
            {
                // A copy: converting the key itself would break the traversal.
                lua_pushvalue(L, -2);
                const char* text = lua_tostring(L, -1);
                // lua_tostring yields null for keys that are neither strings nor numbers, such as
                // a table used as a key; those give an empty name.
                name = text ? text : "";
                break;
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return name;
}

bool cScript::doesMethodExist(cFxString<char> table, cFxString<char> path)
{
    const int top = lua_gettop(mState);
    int depth = 0;
    // lua_isfunction is true for Lua and C functions alike; a table with __call does not count.
    const bool ok = jumpToTable(table, path, false, depth) && lua_isfunction(mState, -1);
    lua_settop(mState, top);
    return ok;
}

namespace
{
// Reads by key first look at the table's own slot, without pushing
// anything: when that decides the read as the stack operations would (no
// metamethod can take part and no value is converted), the value is taken
// from the slot. Otherwise the read goes the way of the stack.
enum class eDirect
{
    // The slot's value settles the read as failed; `out` is untouched.
    kNo,
    // `out` was filled from the slot.
    kYes,
    // The stack reader must decide, because it would convert the value or needs code only it has.
    kByStack,
};

// table[key] when the table's own slot decides it: its value, or nil when
// the table has no __index. Null when the read needs a metamethod or the
// value is no table.
[[gnu::always_inline]] inline const TValue* ownSlot(lua_State* L, const TValue* table, TString* key)
{
    // Values that are not tables, such as userdata with a metatable, always go by the stack.
    if (!ttistable(table))
        return nullptr;
    Table* h = hvalue(table);
    const TValue* value = luaH_getstr(h, key);
    // A present value wins whatever the metatable says, since __index is consulted only for absent
    // keys. An absent key with no __index yields Lua's shared nil object, which the direct readers
    // treat as kNo.
    if (!ttisnil(value) || fasttm(L, h->metatable, TM_INDEX) == nullptr)
        return value;
    return nullptr;
}

// The slot of table[key] of the table on top when it holds a value (not
// nil): a write there takes the value in place, as lua_setfield would, with
// no metamethod. Null otherwise.
[[gnu::always_inline]] inline TValue* heldSlot(lua_State* L, TString* key)
{
    // The table must be the value on top, as for the stack writes.
    const TValue* table = L->top - 1;
    if (!ttistable(table))
        return nullptr;
    Table* h = hvalue(table);
    TValue* slot = const_cast<TValue*>(luaH_getstr(h, key));
    // An absent key would need a new slot and could meet __newindex, so such writes go through
    // storeField.
    if (ttisnil(slot))
        return nullptr;
    // As a raw set does: the table's cache of absent metamethods is dropped.
    h->flags = 0;
    return slot;
}

// Strings convertible to numbers, numbers read as strings and wide strings
// are converted by the stack readers on a copy.
eDirect directFloat(const cScript&, const TValue* v, float& out)
{
    // Strings go by the stack because lua_isnumber accepts "2.5" and lua_tonumber converts it;
    // every other type fails, as readFloatAt would.
    if (ttisnumber(v))
    {
        out = static_cast<float>(nvalue(v));
        return eDirect::kYes;
    }
    return ttisstring(v) ? eDirect::kByStack : eDirect::kNo;
}

eDirect directInt(const cScript&, const TValue* v, int& out)
{
    if (ttisnumber(v))
    {
        lua_Integer integer;
        const lua_Number number = nvalue(v);
        // Two steps: lua_number2integer turns the double into a lua_Integer, which is then
        // narrowed to int.
        lua_number2integer(integer, number);
        out = static_cast<int>(integer);
        return eDirect::kYes;
    }
    return ttisstring(v) ? eDirect::kByStack : eDirect::kNo;
}

eDirect directBool(const cScript&, const TValue* v, bool& out)
{
    if (!ttisboolean(v))
        return eDirect::kNo;
    out = bvalue(v) != 0;
    return eDirect::kYes;
}

eDirect directString(const cScript&, const TValue* v, cFxString<char>& out)
{
    if (ttisstring(v))
    {
        // `out` takes the characters of the interned string; a number goes by the stack, which
        // produces its text form.
        out = svalue(v);
        return eDirect::kYes;
    }
    return ttisnumber(v) ? eDirect::kByStack : eDirect::kNo;
}

eDirect directWideString(const cScript&, const TValue* v, cFxString<char16_t>&)
{
    // The big-endian decoding lives only in readWideStringAt, so any string or number is handed to
    // it; other types fail.
    return ttisstring(v) || ttisnumber(v) ? eDirect::kByStack : eDirect::kNo;
}

// The numbers at `keys` of the table `v`, all or none.
template <int tCount> eDirect directNumbers(const cScript& s, const TValue* v, const cKey* const (&keys)[tCount],
                                            float (&out)[tCount])
{
    // All components or none: values collect in `out` and the caller copies them only on kYes.
    if (!ttistable(v))
        return eDirect::kNo;
    for (int i = 0; i < tCount; ++i)
    {
        const TValue* n = ownSlot(s.getLuaState(), v, s.internedKey(*keys[i]));
        // A component that needs __index makes the stack reader redo the whole read, even when
        // earlier components were found.
        if (n == nullptr)
            return eDirect::kByStack;
        // A present non-number, or an absent key with no __index, fails just as numberField would,
        // since it accepts only real numbers.
        if (!ttisnumber(n))
            return eDirect::kNo;
        out[i] = static_cast<float>(nvalue(n));
    }
    return eDirect::kYes;
}

// Key lists in the order the callers unpack them: r g b a, x y z, x y.
const cKey* const kRgbaKeys[4] = {&kFieldR, &kFieldG, &kFieldB, &kFieldA};
const cKey* const kXyzKeys[3] = {&kFieldX, &kFieldY, &kFieldZ};
const cKey* const kXyKeys[2] = {&kFieldX, &kFieldY};

eDirect directRgba(const cScript& s, const TValue* v, cFxVector4& out)
{
    float c[4];
    const eDirect read = directNumbers(s, v, kRgbaKeys, c);
    if (read == eDirect::kYes)
        out.setXYZW(c[0], c[1], c[2], c[3]);
    return read;
}

eDirect directXyz(const cScript& s, const TValue* v, cFxVector4& out)
{
    float c[3];
    const eDirect read = directNumbers(s, v, kXyzKeys, c);
    if (read == eDirect::kYes)
    {
        out.x = c[0];
        out.y = c[1];
        out.z = c[2];
    }
    return read;
}

eDirect directXy(const cScript& s, const TValue* v, cFxVector2& out)
{
    float c[2];
    const eDirect read = directNumbers(s, v, kXyKeys, c);
    if (read == eDirect::kYes)
        out.setXY(c[0], c[1]);
    return read;
}
} // namespace

TString* cScript::internKey(const cKey& key) const
{
    // The key's number indexes mKeyStrings, so it has to stay below kMaxKeys; a key past it is
    // reported through cDebugStream::stopMsg with its one-based position. Numbers are shared by
    // all states, so a key has the same entry in each state's table.
    const int id = key.getId();
    if (id >= kMaxKeys)
        cDebugStream::stopMsg("Script::cScript: the key \"%s\" is key %d; the program has room for %d", key.getName(),
                              id + 1, kMaxKeys);
    // Fixed: the collector never frees it, so the pointer stays valid until
    // the state closes.
    TString* const text = luaS_new(mState, key.getName());
    luaS_fix(text);
    // Each state fills its own entry, since the string belongs to that state.
    mKeyStrings[id] = text;
    return text;
}

void cScript::pushReferencedTable(const void* table) const
{
    // Pushes the table by its pointer with no stack or type check: the caller must leave room for
    // one value and pass a live Table.
    sethvalue(mState, mState->top, static_cast<Table*>(const_cast<void*>(table)));
    ++mState->top;
}

// Example: index 1 is base[0], index -1 is top - 1.
TValue* cScript::stackSlot(int index) const
{
    // Only stack positions: pseudo-indices are never given here.
    return index > 0 ? mState->base + (index - 1) : mState->top + index;
}

void cScript::pushKey(const cKey& key) const
{
    // No stack check is made: callers need room for one more value.
    setsvalue2s(mState, mState->top, internedKey(key));
    ++mState->top;
}

void cScript::getField(int table, const cKey& key) const
{
    // As lua_getfield, with the key's string already interned.
    TString* const text = internedKey(key);
    // The fast path copies the slot's value straight to the top; otherwise luaV_gettable runs the
    // full lookup, __index included, with a key value built from the interned string.
    const TValue* slot = stackSlot(table);
    if (const TValue* value = ownSlot(mState, slot, text))
    {
        setobj2s(mState, mState->top, value);
    }
    else
    {
        TValue name;
        setsvalue(mState, &name, text);
        luaV_gettable(mState, slot, &name, mState->top);
    }
    // Both paths wrote at the old top, so the increment makes the result the new top value.
    ++mState->top;
}

void cScript::stackPushField(const char* name) const
{
    lua_getfield(mState, -1, name);
}

void cScript::stackPushField(const cKey& key) const
{
    getField(-1, key);
}

// The text points into the pushed value, which the caller must later pop; a number is converted on
// that copy, and any other type gives an empty text.
const char* cScript::stackPushFieldText(const cKey& key) const
{
    stackPushField(key);
    return lua_isstring(mState, -1) ? lua_tostring(mState, -1) : "";
}

void cScript::storeField(const char* name, int table)
{
    lua_setfield(mState, table, name);
}

void cScript::storeField(const cKey& key, int table)
{
    // As lua_setfield, with the key's string already interned.
    TValue name;
    setsvalue(mState, &name, internedKey(key));
    // luaV_settable honours __newindex and applies the write barrier; the value at the old top - 1
    // is then dropped.
    luaV_settable(mState, stackSlot(table), &name, mState->top - 1);
    --mState->top;
}

template <class tName, class tRead> bool cScript::readField(const tName& name, tRead read) const
{
    // Pushes the field of the table on top, reads it at -1 and pops it, so the stack is unchanged
    // whatever the read returns.
    stackPushField(name);
    const bool ok = read(-1);
    lua_pop(mState, 1);
    return ok;
}

template <class tDirect, class tRead> bool cScript::readByKey(const cKey& key, tDirect direct, tRead read) const
{
    // The table is the value on top; a field whose read needs a metamethod, or a kByStack answer,
    // falls back to readField.
    if (const TValue* value = ownSlot(mState, mState->top - 1, internedKey(key)))
    {
        const eDirect result = direct(value);
        if (result != eDirect::kByStack)
            return result == eDirect::kYes;
    }
    return readField(key, read);
}

// Both overloads share the stack reader; the key overload first tries the table's slot in place.
#define SCRIPT_STACK_READ(name, type, reader, directReader)                                                  \
    bool cScript::name(const char* field, type& out) const                                                   \
    {                                                                                                        \
        return readField(field, [&](int i) { return reader(*this, i, out); });                                \
    }                                                                                                        \
    bool cScript::name(const cKey& field, type& out) const                                                   \
    {                                                                                                        \
        return readByKey(                                                                                    \
            field, [&](const TValue* v) { return directReader(*this, v, out); },                              \
            [&](int i) { return reader(*this, i, out); });                                                    \
    }

SCRIPT_STACK_READ(tryStackReadRgba, cFxVector4, readRgbaAt, directRgba)
SCRIPT_STACK_READ(tryStackReadXyz, cFxVector4, readXyzAt, directXyz)
SCRIPT_STACK_READ(tryStackReadXy, cFxVector2, readXyAt, directXy)
SCRIPT_STACK_READ(tryStackReadString, cFxString<char>, readStringAt, directString)
SCRIPT_STACK_READ(tryStackReadWideString, cFxString<char16_t>, readWideStringAt, directWideString)
SCRIPT_STACK_READ(tryStackReadFloat, float, readFloatAt, directFloat)
SCRIPT_STACK_READ(tryStackReadInt, int, readIntAt, directInt)
SCRIPT_STACK_READ(tryStackReadBool, bool, readBoolAt, directBool)
#undef SCRIPT_STACK_READ

namespace
{
// A script's rectangle edge in whole pixels: truncated towards zero as a cast
// would, but a value no int holds saturates and NaN reads as 0 (a cast of
// either is undefined).
int boundsEdge(float v)
{
    // Examples: 12.9 gives 12, -3.5 gives -3, 3e9 gives the int maximum.
    if (std::isnan(v))
        return 0;
    // 2147483648.0f is exactly 2^31, the first float no int holds; -2^31 itself still converts.
    if (v >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (v < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(v);
}
} // namespace

bool cScript::tryStackReadBounds(const char* name, int& x, int& y, int& w, int& h) const
{
    return readField(name,
                     [&](int i)
                     {
                         // Made absolute as in readRgbaAt, since each numberField pushes a value.
                         i = lua_gettop(mState) + i + 1;
                         float v[4];
                         if (!lua_istable(mState, i) || !numberField(*this, i, kFieldX, v[0]) ||
                             !numberField(*this, i, kFieldY, v[1]) || !numberField(*this, i, kFieldW, v[2]) ||
                             !numberField(*this, i, kFieldH, v[3]))
                             return false;
                         x = boundsEdge(v[0]);
                         y = boundsEdge(v[1]);
                         w = boundsEdge(v[2]);
                         h = boundsEdge(v[3]);
                         return true;
                     });
}

bool cScript::tryStackReadString(int key, cFxString<char>& out) const
{
    // The table must be on top; the integer key is looked up with lua_gettable, so __index takes
    // part.
    return readKey(mState, key, [&](lua_State*, int i) { return readStringAt(*this, i, out); });
}

bool cScript::tryStackReadInt(int key, int& out) const
{
    return readKey(mState, key, [&](lua_State*, int i) { return readIntAt(*this, i, out); });
}

void cScript::stackReadRgba(const char* name, cFxVector4& out) const
{
    tryStackReadRgba(name, out);
}

void cScript::stackReadXyz(const char* name, cFxVector4& out) const
{
    tryStackReadXyz(name, out);
}

void cScript::stackReadXy(const char* name, cFxVector2& out) const
{
    tryStackReadXy(name, out);
}

template <class tName> cFxString<char> cScript::stackReadStringOf(const tName& name) const
{
    cFxString<char> out("");
    tryStackReadString(name, out);
    return out;
}

cFxString<char> cScript::stackReadString(const char* name) const
{
    return stackReadStringOf(name);
}

cFxString<char> cScript::stackReadString(const cKey& key) const
{
    return stackReadStringOf(key);
}

cFxString<char> cScript::stackReadString(int key) const
{
    cFxString<char> out("");
    tryStackReadString(key, out);
    return out;
}

float cScript::stackReadFloat(const char* name) const
{
    float out = 0.0f;
    tryStackReadFloat(name, out);
    return out;
}

int cScript::stackReadInt(const char* name) const
{
    int out = 0;
    tryStackReadInt(name, out);
    return out;
}

int cScript::stackReadInt(int key) const
{
    int out = 0;
    tryStackReadInt(key, out);
    return out;
}

bool cScript::stackReadBool(const char* name) const
{
    bool out = false;
    tryStackReadBool(name, out);
    return out;
}

#define SCRIPT_STACK_WRITE(name, type, push)                                                                 \
    bool cScript::name(const char* field, type value)                                                        \
    {                                                                                                        \
        push;                                                                                                \
        storeField(field, -2);                                                                               \
        return true;                                                                                         \
    }                                                                                                        \
    bool cScript::name(const cKey& field, type value)                                                        \
    {                                                                                                        \
        push;                                                                                                \
        storeField(field, -2);                                                                               \
        return true;                                                                                         \
    }

// Both overloads push the value and store it in the table at -2, which stays on top; they always
// return true.
SCRIPT_STACK_WRITE(stackWriteString, cFxString<char>, lua_pushstring(mState, value.getCStr()))
#undef SCRIPT_STACK_WRITE

// Numbers and booleans are no collectable values: a field that holds a
// value takes them in place, with no write barrier.
bool cScript::stackWriteFloat(const char* name, float value)
{
    lua_pushnumber(mState, value);
    storeField(name, -2);
    return true;
}

bool cScript::stackWriteFloat(const cKey& key, float value)
{
    // When the key already holds a value the number is written straight into the slot; otherwise
    // the push and store go through storeField, which may call __newindex.
    if (TValue* slot = heldSlot(mState, internedKey(key)))
    {
        setnvalue(slot, value);
        return true;
    }
    lua_pushnumber(mState, value);
    storeField(key, -2);
    return true;
}

bool cScript::stackWriteBool(const char* name, bool value)
{
    lua_pushboolean(mState, value);
    storeField(name, -2);
    return true;
}

bool cScript::stackWriteBool(const cKey& key, bool value)
{
    if (TValue* slot = heldSlot(mState, internedKey(key)))
    {
        setbvalue(slot, value ? 1 : 0);
        return true;
    }
    lua_pushboolean(mState, value);
    storeField(key, -2);
    return true;
}

bool cScript::stackWriteNil(const char* name)
{
    lua_pushnil(mState);
    storeField(name, -2);
    return true;
}

bool cScript::stackWriteNil(const cKey& key)
{
    // Nil always goes through storeField, so __newindex takes part when the key is absent.
    lua_pushnil(mState);
    storeField(key, -2);
    return true;
}

template <class tName> bool cScript::stackWriteVector(const tName& name, float x, float y, const float* z)
{
    // The field, an existing value or a new table, is pushed on top and popped at the end whatever
    // happens.
    if (!stackEnsureTable(name, true))
        return false;
    // A field holding a non-table value is left unchanged and the write fails.
    const bool ok = lua_istable(mState, -1);
    if (ok)
        setVectorFields(*this, x, y, z);
    lua_pop(mState, 1);
    return ok;
}

bool cScript::stackWriteXyz(const char* name, const cFxVector4& value)
{
    return stackWriteVector(name, value.x, value.y, &value.z);
}

bool cScript::stackWriteXyz(const cKey& key, const cFxVector4& value)
{
    return stackWriteVector(key, value.x, value.y, &value.z);
}

bool cScript::stackWriteXy(const char* name, const cFxVector2& value)
{
    return stackWriteVector(name, value.x, value.y, nullptr);
}

template <class tName> bool cScript::ensureTable(const tName& name, bool create)
{
    // On success the field's value stays pushed for the caller; on a miss with create false the
    // stack is as before.
    stackPushField(name);
    if (!lua_isnil(mState, -1))
        return true;
    lua_pop(mState, 1);
    if (!create)
        return false;
    // Stack: table, new, copy; storeField(name, -3) stores the copy in the table and pops it,
    // leaving the new table on top.
    lua_newtable(mState);
    lua_pushvalue(mState, -1);
    storeField(name, -3);
    return true;
}

bool cScript::stackEnsureTable(const char* name, bool create)
{
    return ensureTable(name, create);
}

bool cScript::stackEnsureTable(const cKey& key, bool create)
{
    return ensureTable(key, create);
}

bool cScript::stackEnsureTable(int key, bool create)
{
    // The integer key is looked up with lua_gettable, with __index taking part.
    lua_pushinteger(mState, key);
    lua_gettable(mState, -2);
    if (!lua_isnil(mState, -1))
        return true;
    lua_pop(mState, 1);
    if (!create)
        return false;
    // Stack: table, new, key, copy, so lua_settable at -4 stores the copy under the key and pops
    // both, leaving the new table on top.
    lua_newtable(mState);
    lua_pushinteger(mState, key);
    lua_pushvalue(mState, -2);
    lua_settable(mState, -4);
    return true;
}

int cScript::stackGetChildCount() const
{
    lua_State* L = mState;
    int count = 0;
    lua_pushnil(L);
    // lua_next pops the last key when it returns 0, so the stack ends as it began; every key
    // counts, integer keys included.
    while (lua_next(L, -2) != 0)
    {
        ++count;
        lua_pop(L, 1);
    }
    return count;
}

// The function (and self) are on top, the handler at `handler` (0: none).
// Pushes the arguments, calls, stores the results; the caller restores the
// stack. Returns lua_pcall's status.
int cScript::runCall(int handler, int, bool withSelf, const char* format, va_list args)
{
    lua_State* L = mState;
    int argumentCount = 0;
    int resultCount = 0;
    countFormat(format, argumentCount, resultCount);
    // Arguments are pushed by walking the format up to ">"; letters other than f, i, s, b and p
    // push nothing and take no argument.
    const char* p = format ? format : "";
    int pushed = 0;
    for (; *p && *p != '>'; ++p)
    {
        luaL_checkstack(L, 1, "too many arguments");
        switch (*p)
        {
        case 'f':
            // A float passed through "..." arrives as a double by default promotion, so a double
            // is read.
            lua_pushnumber(L, lua_Number(va_arg(args, double)));
            ++pushed;
            break;
        case 'i':
            lua_pushinteger(L, va_arg(args, int));
            ++pushed;
            break;
        case 's':
            lua_pushstring(L, va_arg(args, const char*));
            ++pushed;
            break;
        case 'b':
            // A bool passed through "..." arrives promoted to int.
            lua_pushboolean(L, va_arg(args, int) != 0);
            ++pushed;
            break;
        case 'p':
        {
            // A "p" takes two arguments: the tolua type name first, then the pointer.
            const char* type = va_arg(args, const char*);
            tolua_pushusertype(L, va_arg(args, void*), type);
            ++pushed;
            break;
        }
        default:
            break;
        }
    }
    if (resultCount > 0)
        lua_checkstack(L, resultCount);
    // The self value sits above the function and counts as one more argument.
    const int status = lua_pcall(L, pushed + (withSelf ? 1 : 0), resultCount, handler);
    reportLuaError(L, status);
    // On an error, or with no result part in the format, no output pointer is written.
    if (status != 0 || *p != '>')
        return status;
    // Results occupy the top resultCount slots in format order: with 2 results and top 7, they are
    // slots 6 and 7.
    int slot = lua_gettop(L) - resultCount + 1;
    for (++p; *p; ++p, ++slot)
    {
        switch (*p)
        {
        // Each result letter takes a pointer of its type; an unknown letter skips a slot without
        // consuming an argument.
        case 'f':
            *va_arg(args, float*) = static_cast<float>(lua_tonumber(L, slot));
            break;
        case 'i':
            *va_arg(args, int*) = static_cast<int>(lua_tointeger(L, slot));
            break;
        case 's':
            *va_arg(args, const char**) = lua_tostring(L, slot);
            break;
        case 'b':
            *va_arg(args, bool*) = lua_toboolean(L, slot) != 0;
            break;
        default:
            break;
        }
    }
    return status;
}

bool cScript::callAt(const cFxString<char>& table, const cFxString<char>& method, const char* format,
                     bool withSelf, va_list args)
{
    lua_State* L = mState;
    const int top = lua_gettop(L);
    // The handler is pushed first so it lies below the function; its index is passed to lua_pcall.
    const int handler = pushCatchExceptionFuncOntoStack(L);
    int depth = 0;
    // A path that does not resolve, or leads to a non-function, restores the stack and gives false
    // with no call.
    if (!jumpToTable(table, method, false, depth) || !lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    if (withSelf)
    {
        // With depth 2 or more, the function's parent table sits just below it and is passed as
        // self; a function reached in one step gets the global field named "" instead.
        if (depth >= 2)
            lua_pushvalue(L, -2);
        else
            lua_getfield(L, LUA_GLOBALSINDEX, "");
    }
    // The call's status is not returned: true means the function was found and called, even if it
    // raised an error.
    runCall(handler, 0, withSelf, format, args);
    lua_settop(L, top);
    return true;
}

void cScript::callMethod(cFxString<char> table, cFxString<char> method, cFxString<char> format, ...)
{
    va_list args;
    va_start(args, format);
    callAt(table, method, format.getCStr(), true, args);
    va_end(args);
}

bool cScript::tryCallMethod(cFxString<char> table, cFxString<char> method, cFxString<char> format, ...)
{
    va_list args;
    va_start(args, format);
    const bool called = callAt(table, method, format.getCStr(), true, args);
    va_end(args);
    return called;
}

void cScript::callFunction(cFxString<char> path, cFxString<char> format, ...)
{
    va_list args;
    va_start(args, format);
    // The whole path goes into the table part with an empty method, and no self is pushed.
    callAt(path, "", format.getCStr(), false, args);
    va_end(args);
}

bool cScript::tryStackCallMethod(const char* name, const char* format, ...)
{
    lua_State* L = mState;
    const int top = lua_gettop(L);
    // The table on top is self; the handler is pushed above it, then the method is looked up by
    // name with lua_gettable, so __index takes part.
    const int self = top;
    const int handler = pushCatchExceptionFuncOntoStack(L);
    lua_pushstring(L, name);
    lua_gettable(L, self);
    if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    // self is copied above the function to become its first argument.
    lua_pushvalue(L, self);
    va_list args;
    va_start(args, format);
    runCall(handler, 0, true, format, args);
    va_end(args);
    lua_settop(L, top);
    return true;
}

} // namespace Script
