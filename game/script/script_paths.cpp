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

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "scriptapi/runtime/tolua.h"

namespace Script
{

namespace
{
// Each reader checks the value at `index` and fills `out` only when it is
// of the accepted kind.
bool numberField(lua_State* L, int index, const char* name, float& out)
{
    lua_getfield(L, index, name);
    const bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok)
        out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return ok;
}

bool readRgbaAt(lua_State* L, int index, cFxVector4& out)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float r, g, b, a;
    if (!lua_istable(L, index) || !numberField(L, index, "r", r) || !numberField(L, index, "g", g) ||
        !numberField(L, index, "b", b) || !numberField(L, index, "a", a))
        return false;
    out.setXYZW(r, g, b, a);
    return true;
}

bool readXyzAt(lua_State* L, int index, cFxVector4& out)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float x, y, z;
    if (!lua_istable(L, index) || !numberField(L, index, "x", x) || !numberField(L, index, "y", y) ||
        !numberField(L, index, "z", z))
        return false;
    out.x = x;
    out.y = y;
    out.z = z;
    return true;
}

bool readXyAt(lua_State* L, int index, cFxVector2& out)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    float x, y;
    if (!lua_istable(L, index) || !numberField(L, index, "x", x) || !numberField(L, index, "y", y))
        return false;
    out.setXY(x, y);
    return true;
}

bool readStringAt(lua_State* L, int index, cFxString<char>& out)
{
    if (!lua_isstring(L, index))
        return false;
    // Converting a number in place is harmless: the slot is a copy.
    out = lua_tostring(L, index);
    return true;
}

bool readWideStringAt(lua_State* L, int index, cFxString<char16_t>& out)
{
    if (!lua_isstring(L, index))
        return false;
    size_t length = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(lua_tolstring(L, index, &length));
    std::vector<char16_t> units;
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        const char16_t unit = char16_t((bytes[i] << 8) | bytes[i + 1]);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    out = cFxString<char16_t>(units.data(), int(units.size()));
    return true;
}

bool readFloatAt(lua_State* L, int index, float& out)
{
    if (!lua_isnumber(L, index))
        return false;
    out = static_cast<float>(lua_tonumber(L, index));
    return true;
}

bool readIntAt(lua_State* L, int index, int& out)
{
    if (!lua_isnumber(L, index))
        return false;
    out = static_cast<int>(lua_tointeger(L, index));
    return true;
}

bool readBoolAt(lua_State* L, int index, bool& out)
{
    if (!lua_isboolean(L, index))
        return false;
    out = lua_toboolean(L, index) != 0;
    return true;
}

void pushWideString(lua_State* L, const cFxString<char16_t>& value)
{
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

void setNumberField(lua_State* L, const char* name, float value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

// The table on top gets x, y (and z when given).
void setVectorFields(lua_State* L, float x, float y, const float* z)
{
    setNumberField(L, "x", x);
    setNumberField(L, "y", y);
    if (z != nullptr)
        setNumberField(L, "z", *z);
}

// Reads a field of the table on top with `read`, leaving the stack as found.
template <class tRead> bool readField(lua_State* L, const char* name, tRead read)
{
    lua_getfield(L, -1, name);
    const bool ok = read(L, -1);
    lua_pop(L, 1);
    return ok;
}

template <class tRead> bool readKey(lua_State* L, int key, tRead read)
{
    lua_pushinteger(L, key);
    lua_gettable(L, -2);
    const bool ok = read(L, -1);
    lua_pop(L, 1);
    return ok;
}

// Counts the letters of a format before ">" and after it.
void countFormat(const char* format, int& arguments, int& results)
{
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
    const int tableLength = table.length();
    const int pathLength = path.length();
    const bool both = tableLength > 0 && pathLength > 0;
    const int total = tableLength + pathLength + (both ? 1 : 0);
    if (total >= kPathBufferSize)
        return false;
    char* out = mPathBuffer;
    std::memcpy(out, table.getCStr(), size_t(tableLength));
    out += tableLength;
    if (both)
        *out++ = '/';
    std::memcpy(out, path.getCStr(), size_t(pathLength));
    out[pathLength] = '\0';
    return true;
}

// Walks the joined path in the buffer (see jumpToTable). Components are cut
// in place, so the last field name points into the buffer.
bool cScript::walk(bool create, int& depth) const
{
    lua_State* L = mState;
    depth = 0;
    mLastFieldName = nullptr;
    mLastFieldIndex = -1;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    char* component = mPathBuffer;
    if (*component == '\0')
        return !create;
    for (;;)
    {
        char* slash = std::strchr(component, '/');
        const bool last = slash == nullptr;
        if (!last)
            *slash = '\0';
        int index = -1;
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
            if (n + 1 > 0x7FFFFFFFLL)
                return false;
            index = int(n + 1);
        }
        else if (std::strlen(component) > size_t(kMaxNameComponent))
            return false;
        mLastFieldName = component;
        mLastFieldIndex = index;
        if (!lua_istable(L, -1))
            return false;
        if (last && create)
            return true;
        luaL_checkstack(L, 2, "path too deep");
        if (index >= 0)
            lua_rawgeti(L, -1, index);
        else
            lua_getfield(L, -1, component);
        ++depth;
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
    lua_settop(mState, -2 - depth);
}

// Pops the value on top into the table at `parent` under the last component.
bool cScript::storeTop(int parent)
{
    if (mLastFieldIndex >= 0)
        lua_rawseti(mState, parent, mLastFieldIndex);
    else
        lua_setfield(mState, parent, mLastFieldName);
    return true;
}

template <class tPush>
bool cScript::writeValue(const cFxString<char>& table, const cFxString<char>& path, tPush push)
{
    const int top = lua_gettop(mState);
    int depth = 0;
    bool ok = jumpToTable(table, path, true, depth);
    if (ok)
    {
        push(mState);
        storeTop(-2);
    }
    lua_settop(mState, top);
    return ok;
}

#define SCRIPT_PATH_READ(name, type, reader)                                                                 \
    bool cScript::name(cFxString<char> table, cFxString<char> path, type& out) const                         \
    {                                                                                                        \
        const int top = lua_gettop(mState);                                                                  \
        int depth = 0;                                                                                       \
        const bool ok = jumpToTable(table, path, false, depth) && reader(mState, -1, out);                   \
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
    bool ok = jumpToTable(table, "", false, depth) && lua_istable(mState, -1);
    if (ok)
    {
        lua_getfield(mState, -1, field.getCStr());
        ok = readWideStringAt(mState, -1, out);
    }
    lua_settop(mState, top);
    return ok;
}

void cScript::readRgba(cFxString<char> table, cFxString<char> path, cFxVector4& out) const
{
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
        if (mLastFieldIndex >= 0)
            lua_rawgeti(mState, -1, mLastFieldIndex);
        else
            lua_getfield(mState, -1, mLastFieldName);
        if (lua_isnil(mState, -1))
        {
            lua_pop(mState, 1);
            lua_newtable(mState);
            lua_pushvalue(mState, -1);
            storeTop(-3);
        }
        ok = lua_istable(mState, -1);
        if (ok)
            setVectorFields(mState, x, y, z);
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
    return writeVector(table, path, value.x, value.y, nullptr);
}

bool cScript::isExistingTable(cFxString<char> path) const
{
    const int top = lua_gettop(mState);
    int depth = 0;
    const bool ok = jumpToTable(path, "", false, depth);
    lua_settop(mState, top);
    return ok;
}

int cScript::getChildCount(cFxString<char> path) const
{
    const int top = lua_gettop(mState);
    int depth = 0;
    int count = 0;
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
    const bool ok = jumpToTable(table, path, false, depth) && lua_isfunction(mState, -1);
    lua_settop(mState, top);
    return ok;
}

#define SCRIPT_STACK_READ(name, type, reader)                                                                \
    bool cScript::name(const char* field, type& out) const                                                   \
    {                                                                                                        \
        return readField(mState, field, [&](lua_State* L, int i) { return reader(L, i, out); });             \
    }

SCRIPT_STACK_READ(tryStackReadRgba, cFxVector4, readRgbaAt)
SCRIPT_STACK_READ(tryStackReadXyz, cFxVector4, readXyzAt)
SCRIPT_STACK_READ(tryStackReadXy, cFxVector2, readXyAt)
SCRIPT_STACK_READ(tryStackReadString, cFxString<char>, readStringAt)
SCRIPT_STACK_READ(tryStackReadWideString, cFxString<char16_t>, readWideStringAt)
SCRIPT_STACK_READ(tryStackReadFloat, float, readFloatAt)
SCRIPT_STACK_READ(tryStackReadInt, int, readIntAt)
SCRIPT_STACK_READ(tryStackReadBool, bool, readBoolAt)
#undef SCRIPT_STACK_READ

namespace
{
// A script's rectangle edge in whole pixels: truncated towards zero as a cast
// would, but a value no int holds saturates and NaN reads as 0 (a cast of
// either is undefined).
int boundsEdge(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (v < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(v);
}
} // namespace

bool cScript::tryStackReadBounds(const char* name, int& x, int& y, int& w, int& h) const
{
    return readField(mState, name,
                     [&](lua_State* L, int i)
                     {
                         i = lua_gettop(L) + i + 1;
                         float v[4];
                         if (!lua_istable(L, i) || !numberField(L, i, "x", v[0]) ||
                             !numberField(L, i, "y", v[1]) || !numberField(L, i, "w", v[2]) ||
                             !numberField(L, i, "h", v[3]))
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
    return readKey(mState, key, [&](lua_State* L, int i) { return readStringAt(L, i, out); });
}

bool cScript::tryStackReadInt(int key, int& out) const
{
    return readKey(mState, key, [&](lua_State* L, int i) { return readIntAt(L, i, out); });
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

cFxString<char> cScript::stackReadString(const char* name) const
{
    cFxString<char> out("");
    tryStackReadString(name, out);
    return out;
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

bool cScript::stackWriteString(const char* name, cFxString<char> value)
{
    lua_pushstring(mState, value.getCStr());
    lua_setfield(mState, -2, name);
    return true;
}

bool cScript::stackWriteFloat(const char* name, float value)
{
    lua_pushnumber(mState, value);
    lua_setfield(mState, -2, name);
    return true;
}

bool cScript::stackWriteBool(const char* name, bool value)
{
    lua_pushboolean(mState, value);
    lua_setfield(mState, -2, name);
    return true;
}

bool cScript::stackWriteNil(const char* name)
{
    lua_pushnil(mState);
    lua_setfield(mState, -2, name);
    return true;
}

bool cScript::stackWriteVector(const char* name, float x, float y, const float* z)
{
    if (!stackEnsureTable(name, true))
        return false;
    const bool ok = lua_istable(mState, -1);
    if (ok)
        setVectorFields(mState, x, y, z);
    lua_pop(mState, 1);
    return ok;
}

bool cScript::stackWriteXyz(const char* name, const cFxVector4& value)
{
    return stackWriteVector(name, value.x, value.y, &value.z);
}

bool cScript::stackWriteXy(const char* name, const cFxVector2& value)
{
    return stackWriteVector(name, value.x, value.y, nullptr);
}

bool cScript::stackEnsureTable(const char* name, bool create)
{
    lua_getfield(mState, -1, name);
    if (!lua_isnil(mState, -1))
        return true;
    lua_pop(mState, 1);
    if (!create)
        return false;
    lua_newtable(mState);
    lua_pushvalue(mState, -1);
    lua_setfield(mState, -3, name);
    return true;
}

bool cScript::stackEnsureTable(int key, bool create)
{
    lua_pushinteger(mState, key);
    lua_gettable(mState, -2);
    if (!lua_isnil(mState, -1))
        return true;
    lua_pop(mState, 1);
    if (!create)
        return false;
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
    const char* p = format ? format : "";
    int pushed = 0;
    for (; *p && *p != '>'; ++p)
    {
        luaL_checkstack(L, 1, "too many arguments");
        switch (*p)
        {
        case 'f':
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
            lua_pushboolean(L, va_arg(args, int) != 0);
            ++pushed;
            break;
        case 'p':
        {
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
    const int status = lua_pcall(L, pushed + (withSelf ? 1 : 0), resultCount, handler);
    reportLuaError(L, status);
    if (status != 0 || *p != '>')
        return status;
    int slot = lua_gettop(L) - resultCount + 1;
    for (++p; *p; ++p, ++slot)
    {
        switch (*p)
        {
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
    const int handler = pushCatchExceptionFuncOntoStack(L);
    int depth = 0;
    if (!jumpToTable(table, method, false, depth) || !lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    if (withSelf)
    {
        if (depth >= 2)
            lua_pushvalue(L, -2);
        else
            lua_getfield(L, LUA_GLOBALSINDEX, "");
    }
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
    callAt(path, "", format.getCStr(), false, args);
    va_end(args);
}

bool cScript::tryStackCallMethod(const char* name, const char* format, ...)
{
    lua_State* L = mState;
    const int top = lua_gettop(L);
    const int self = top;
    const int handler = pushCatchExceptionFuncOntoStack(L);
    lua_pushstring(L, name);
    lua_gettable(L, self);
    if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    lua_pushvalue(L, self);
    va_list args;
    va_start(args, format);
    runCall(handler, 0, true, format, args);
    va_end(args);
    lua_settop(L, top);
    return true;
}

} // namespace Script
