// The one pattern every registration is built from. A wrapper is named by
// the native it calls and the list of its parameters' kinds; it tests each
// argument at its stack position, then that no argument follows the last,
// converts, calls the native and pushes the result followed by the in-out
// values. A failed test hands the call to the overload registered before it
// or raises "#ferror in function '<name>'.". Methods take their object as a
// Self parameter; a null object raises "invalid 'self' in function '<name>'".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/text/string.h"
#include "scriptapi/runtime/tolua.h"

namespace Bind
{

// A text as a template argument.
template <std::size_t N>
struct sName
{
    constexpr sName(const char (&text)[N]) { std::copy_n(text, N, mText); }
    char mText[N];
};

template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<char, A + B + C - 2> joinText(const char (&a)[A], const char (&b)[B], const char (&c)[C])
{
    std::array<char, A + B + C - 2> out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < A; ++i)
        out[at++] = a[i];
    for (std::size_t i = 0; i + 1 < B; ++i)
        out[at++] = b[i];
    for (std::size_t i = 0; i < C; ++i)
        out[at++] = c[i];
    return out;
}

template <sName Name>
struct sMessages
{
    static constexpr auto kCall = joinText("#ferror in function '", Name.mText, "'.");
    static constexpr auto kSelf = joinText("invalid 'self' in function '", Name.mText, "'");
    static constexpr auto kField = joinText("invalid 'self' in accessing variable '", Name.mText, "'");
};

// Numbers become integers truncated toward zero; NaN is 0 and values beyond
// 32 bits are clamped, which a plain conversion leaves undefined.
inline int toInt(lua_Number value)
{
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// --- Parameter kinds. Each names its stack slots, its test, what it stores
// while the native runs, what the native receives and what it pushes after.

// The calling state, invisible to the script.
struct State
{
    static constexpr int kSlots = 0;
    using Store = lua_State*;
    static bool test(lua_State*, int, tolua_Error*) { return true; }
    static Store read(lua_State* L, int) { return L; }
    static lua_State* arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

struct Str
{
    static constexpr int kSlots = 1;
    using Store = const char*;
    static bool test(lua_State* L, int at, tolua_Error* err) { return tolua_isstring(L, at, 0, err) != 0; }
    static Store read(lua_State* L, int at) { return tolua_tostring(L, at, ""); }
    static const char* arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// Defaults are whole numbers (integral template arguments, which every
// compiler of the project accepts).
template <int Default = 0, bool Optional = false>
struct Num
{
    static constexpr int kSlots = 1;
    using Store = float;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isnumber(L, at, Optional, err) != 0;
    }
    static Store read(lua_State* L, int at) { return static_cast<float>(tolua_tonumber(L, at, lua_Number(Default))); }
    static float arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

template <int Default = 0, bool Optional = false>
struct Int
{
    static constexpr int kSlots = 1;
    using Store = int;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isnumber(L, at, Optional, err) != 0;
    }
    static Store read(lua_State* L, int at) { return toInt(tolua_tonumber(L, at, lua_Number(Default))); }
    static int arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

template <bool Default = false, bool Optional = false>
struct Bool
{
    static constexpr int kSlots = 1;
    using Store = bool;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isboolean(L, at, Optional, err) != 0;
    }
    static Store read(lua_State* L, int at) { return tolua_toboolean(L, at, Default) != 0; }
    static bool arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// A native object passed around as a light pointer.
struct Ptr
{
    static constexpr int kSlots = 1;
    using Store = void*;
    static bool test(lua_State* L, int at, tolua_Error* err) { return tolua_isuserdata(L, at, 0, err) != 0; }
    static Store read(lua_State* L, int at) { return tolua_touserdata(L, at, nullptr); }
    static void* arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// Any Lua value: the native receives its stack position.
struct Value
{
    static constexpr int kSlots = 1;
    using Store = int;
    static bool test(lua_State*, int, tolua_Error*) { return true; }
    static Store read(lua_State* L, int at) { return tolua_tovalue(L, at, 0); }
    static int arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// An object of a bound class passed by reference ("const T" names accept
// T). A released (null) object fails the test like a value of another type.
template <class T, sName Type>
struct Obj
{
    static constexpr int kSlots = 1;
    using Store = T*;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        if (!tolua_isusertype(L, at, Type.mText, 0, err))
            return false;
        if (tolua_tousertype(L, at, nullptr) != nullptr)
            return true;
        err->index = at;
        err->type = Type.mText;
        return false;
    }
    static Store read(lua_State* L, int at) { return static_cast<T*>(tolua_tousertype(L, at, nullptr)); }
    static T& arg(Store& s) { return *s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// A method's object: null is tested after the arguments and raises the
// "invalid 'self'" error.
template <class T, sName Type>
struct Self
{
    static constexpr int kSlots = 1;
    static constexpr bool kIsSelf = true;
    using Store = T*;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isusertype(L, at, Type.mText, 0, err) != 0;
    }
    static Store read(lua_State* L, int at) { return static_cast<T*>(tolua_tousertype(L, at, nullptr)); }
    static T* arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// The class table as a constructor's first argument.
template <sName Type>
struct Class
{
    static constexpr int kSlots = 1;
    using Store = int;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isusertable(L, at, Type.mText, 0, err) != 0;
    }
    static Store read(lua_State*, int) { return 0; }
    static int arg(Store& s) { return s; }
    static int pushBack(lua_State*, Store&) { return 0; }
};

// In-out values: the native gets the address of a local that starts as the
// argument (the default when an optional one is absent) and is pushed after
// the call.
template <int Default = 0, bool Optional = false>
struct NumInOut
{
    static constexpr int kSlots = 1;
    using Store = float;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isnumber(L, at, Optional, err) != 0;
    }
    static Store read(lua_State* L, int at) { return static_cast<float>(tolua_tonumber(L, at, lua_Number(Default))); }
    static float* arg(Store& s) { return &s; }
    static int pushBack(lua_State* L, Store& s)
    {
        tolua_pushnumber(L, s);
        return 1;
    }
};

template <bool Default = false, bool Optional = false>
struct BoolInOut
{
    static constexpr int kSlots = 1;
    using Store = bool;
    static bool test(lua_State* L, int at, tolua_Error* err)
    {
        return tolua_isboolean(L, at, Optional, err) != 0;
    }
    static Store read(lua_State* L, int at) { return tolua_toboolean(L, at, Default) != 0; }
    static bool* arg(Store& s) { return &s; }
    static int pushBack(lua_State* L, Store& s)
    {
        tolua_pushboolean(L, s);
        return 1;
    }
};

// A new object handed to Lua, owned by the collector or not.
struct sNewObject
{
    void* mObject;
    const char* mType;
    bool mOwned;
};

inline int pushResult(lua_State* L, bool value)
{
    tolua_pushboolean(L, value);
    return 1;
}
inline int pushResult(lua_State* L, float value)
{
    tolua_pushnumber(L, value);
    return 1;
}
inline int pushResult(lua_State* L, int value)
{
    tolua_pushnumber(L, lua_Number(value));
    return 1;
}
inline int pushResult(lua_State* L, const char* value)
{
    tolua_pushstring(L, value);
    return 1;
}
inline int pushResult(lua_State* L, const cFxString<char>& value)
{
    tolua_pushstring(L, value.getCStr());
    return 1;
}
inline int pushResult(lua_State* L, const sNewObject& value)
{
    if (value.mOwned)
        tolua_pushusertype_and_takeownership(L, value.mObject, value.mType);
    else
        tolua_pushusertype(L, value.mObject, value.mType);
    return 1;
}

template <class... P>
constexpr std::array<int, sizeof...(P) + 1> positions()
{
    std::array<int, sizeof...(P) + 1> at{};
    constexpr int slots[] = {P::kSlots..., 0};
    int next = 1;
    for (std::size_t i = 0; i < sizeof...(P); ++i)
    {
        at[i] = next;
        next += slots[i];
    }
    at[sizeof...(P)] = next;
    return at;
}

template <class P>
constexpr bool isSelf()
{
    if constexpr (requires { P::kIsSelf; })
        return P::kIsSelf;
    else
        return false;
}

template <class P, class tStore>
bool isNullSelf(const tStore& value)
{
    if constexpr (isSelf<P>())
        return value == nullptr;
    else
        return false;
}

template <class... P, std::size_t... I>
bool testAll(lua_State* L, tolua_Error* err, std::index_sequence<I...>)
{
    constexpr auto at = positions<P...>();
    return (P::test(L, at[I], err) && ...) && tolua_isnoobj(L, at[sizeof...(P)], err);
}

template <sName Name, auto Native, lua_CFunction Fallback, class... P, std::size_t... I>
int call(lua_State* L, std::index_sequence<I...> sequence)
{
    tolua_Error err;
    if (!testAll<P...>(L, &err, sequence))
    {
        // A run-time test: the sanitizers' builds do not take a function
        // pointer comparison as a constant.
        if (Fallback != nullptr)
            return Fallback(L);
        tolua_error(L, sMessages<Name>::kCall.data(), &err);
    }
    [[maybe_unused]] constexpr auto at = positions<P...>();
    std::tuple<typename P::Store...> values{P::read(L, at[I])...};
    if constexpr ((isSelf<P>() || ...))
    {
        if ((isNullSelf<P>(std::get<I>(values)) || ...))
            tolua_error(L, sMessages<Name>::kSelf.data(), nullptr);
    }
    int pushed = 0;
    using tResult = decltype(std::invoke(Native, P::arg(std::get<I>(values))...));
    if constexpr (std::is_void_v<tResult>)
        std::invoke(Native, P::arg(std::get<I>(values))...);
    else
        pushed = pushResult(L, std::invoke(Native, P::arg(std::get<I>(values))...));
    return pushed + (P::pushBack(L, std::get<I>(values)) + ... + 0);
}

// The wrapper of one registration: `Native` is a function or member function
// pointer, `P` the kinds of its Lua arguments in order, `Fallback` the
// wrapper of the overload registered before it under the same name.
template <sName Name, auto Native, lua_CFunction Fallback, class... P>
int wrap(lua_State* L)
{
    return call<Name, Native, Fallback, P...>(L, std::index_sequence_for<P...>{});
}

// Field accessors of a bound class.
template <class T, sName Type, sName Field, auto Member>
int getField(lua_State* L)
{
    T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (self == nullptr)
        tolua_error(L, sMessages<Field>::kField.data(), nullptr);
    return pushResult(L, self->*Member);
}

template <class T, sName Type, sName Field, auto Member>
int setField(lua_State* L)
{
    tolua_Error err;
    using tField = std::remove_reference_t<decltype(std::declval<T&>().*Member)>;
    if (!tolua_isusertype(L, 1, Type.mText, 0, &err))
        tolua_error(L, "#vinvalid 'self' in variable assignment.", &err);
    T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (self == nullptr)
        tolua_error(L, sMessages<Field>::kField.data(), nullptr);
    if constexpr (std::is_same_v<tField, bool>)
    {
        if (!tolua_isboolean(L, 2, 0, &err))
            tolua_error(L, "#vinvalid type in variable assignment.", &err);
        self->*Member = tolua_toboolean(L, 2, 0) != 0;
    }
    else
    {
        if (!tolua_isnumber(L, 2, 0, &err))
            tolua_error(L, "#vinvalid type in variable assignment.", &err);
        self->*Member = static_cast<tField>(tolua_tonumber(L, 2, 0));
    }
    return 0;
}

} // namespace Bind
