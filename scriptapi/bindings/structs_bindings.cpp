// The module `Script`: the classes sPickResult and sVector.
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/script_api.h"
#include "scriptapi/script_structs.h"

namespace
{

using namespace Bind;
using Script::sPickResult;
using Script::sVector;

// Class::read returns 0, so the int parameter only fills the class table's slot; Owned decides in
// pushResult whether the object is pushed with ownership taken, as new_local and .call do, or
// plain, as new does.
template <class T, sName Type, bool Owned>
sNewObject construct(int)
{
    return {new T(), Type.mText, Owned};
}

template <bool Owned>
sNewObject constructVector(int, float x, float y, float z)
{
    return {new sVector(x, y, z), "Script::sVector", Owned};
}

// A deleted object's user datum no longer holds it, so the collector and
// later calls cannot reach the freed memory.
template <class T>
void destroy(lua_State* L, T* self)
{
    // Slot 1 holds the object, since State takes no stack slot.
    tolua_release(L, 1);
    delete self;
}

template <class T>
int collect(lua_State* L)
{
    // A null user datum makes this delete a null pointer, which does nothing.
    delete static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

int tolua_collect_Script__sPickResult(lua_State* L)
{
    return collect<sPickResult>(L);
}

int tolua_collect_Script__sVector(lua_State* L)
{
    return collect<sVector>(L);
}

template <class T, sName Type, sName Field, auto Member>
void field(lua_State* L)
{
    // In setField the member's type decides the check: a bool field accepts only a boolean, any
    // other field a number cast to its type.
    tolua_variable(L, Field.mText, getField<T, Type, Field, Member>, setField<T, Type, Field, Member>);
}

using PickClass = Class<"Script::sPickResult">;
using VectorClass = Class<"Script::sVector">;
using VectorSelf = Self<sVector, "Script::sVector">;

// The three-number forms are registered first; the empty forms replace them
// in the table and fall back to them.
constexpr lua_CFunction kVectorNew00 = wrap<"new", &constructVector<false>, nullptr, VectorClass, Num<>, Num<>, Num<>>;
constexpr lua_CFunction kVectorNewLocal00 =
    wrap<"new_local", &constructVector<true>, nullptr, VectorClass, Num<>, Num<>, Num<>>;
// Under '.call' the class table itself is the first argument, as in new, so the same Class test
// applies.
constexpr lua_CFunction kVectorCall00 =
    wrap<".call", &constructVector<true>, nullptr, VectorClass, Num<>, Num<>, Num<>>;

} // namespace

int tolua_LuaStructs_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "Script::sPickResult");
    tolua_usertype(L, "Script::sVector");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Script", 0);
    tolua_beginmodule(L, "Script");

    tolua_cclass(L, "sPickResult", "Script::sPickResult", "", tolua_collect_Script__sPickResult);
    tolua_beginmodule(L, "sPickResult");
    // sPickResult has only empty constructors, so anything after the class table fails the
    // no-object test at slot 2 and raises the call error.
    tolua_function(L, "new", wrap<"new", &construct<sPickResult, "Script::sPickResult", false>, nullptr, PickClass>);
    tolua_function(L, "new_local",
                   wrap<"new_local", &construct<sPickResult, "Script::sPickResult", true>, nullptr, PickClass>);
    tolua_function(L, ".call", wrap<".call", &construct<sPickResult, "Script::sPickResult", true>, nullptr, PickClass>);
    tolua_function(L, "delete",
                   wrap<"delete", &destroy<sPickResult>, nullptr, State, Self<sPickResult, "Script::sPickResult">>);
    field<sPickResult, "Script::sPickResult", "mHit", &sPickResult::mHit>(L);
    field<sPickResult, "Script::sPickResult", "mX", &sPickResult::mX>(L);
    field<sPickResult, "Script::sPickResult", "mY", &sPickResult::mY>(L);
    field<sPickResult, "Script::sPickResult", "mZ", &sPickResult::mZ>(L);
    tolua_endmodule(L);

    tolua_cclass(L, "sVector", "Script::sVector", "", tolua_collect_Script__sVector);
    tolua_beginmodule(L, "sVector");
    tolua_function(L, "new", kVectorNew00);
    tolua_function(L, "new_local", kVectorNewLocal00);
    tolua_function(L, ".call", kVectorCall00);
    // sVector:new() passes the empty form; sVector:new(1, 2, 3) fails its no-object test at slot 2
    // and falls back to kVectorNew00; sVector:new(1, 2) fails both, since the three-number form
    // needs slot 4, and raises "#ferror in function 'new'.".
    tolua_function(L, "new", wrap<"new", &construct<sVector, "Script::sVector", false>, kVectorNew00, VectorClass>);
    tolua_function(L, "new_local",
                   wrap<"new_local", &construct<sVector, "Script::sVector", true>, kVectorNewLocal00, VectorClass>);
    tolua_function(L, ".call",
                   wrap<".call", &construct<sVector, "Script::sVector", true>, kVectorCall00, VectorClass>);
    // delete releases the datum before freeing, so a second delete on the same object fails the
    // null-self check instead of freeing twice.
    tolua_function(L, "delete", wrap<"delete", &destroy<sVector>, nullptr, State, VectorSelf>);
    tolua_function(L, "set", wrap<"set", &sVector::set, nullptr, VectorSelf, Num<>, Num<>, Num<>>);
    field<sVector, "Script::sVector", "mX", &sVector::mX>(L);
    field<sVector, "Script::sVector", "mY", &sVector::mY>(L);
    field<sVector, "Script::sVector", "mZ", &sVector::mZ>(L);
    tolua_endmodule(L);

    // Closes Script, then the global table, matching the begins above.
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
