// The module `Entity`: the class cCompAnimsInterface, which the animation
// sound-event script receives to fill the event tables. No collector: the
// object lives for the script's one call on its caller's stack.
#include "entities/anims/comp_anims.h"
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/script_api.h"

namespace
{

using namespace Bind;
using Entity::cCompAnimsInterface;
using Interface = Self<cCompAnimsInterface, "Entity::cCompAnimsInterface">;
using N = Num<>;

} // namespace

int tolua_cCompAnimsInterface_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "Entity::cCompAnimsInterface");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "Entity", 0);
    tolua_beginmodule(L, "Entity");
    tolua_cclass(L, "cCompAnimsInterface", "Entity::cCompAnimsInterface", "", nullptr);
    tolua_beginmodule(L, "cCompAnimsInterface");
    tolua_function(L, "addEvent", wrap<"addEvent", &cCompAnimsInterface::addEvent, nullptr, Interface, Str, N, Str>);
    tolua_function(L, "registerAnimSound",
                   wrap<"registerAnimSound", &cCompAnimsInterface::registerAnimSound, nullptr, Interface, Str, Str,
                        Str, Str, N, N, N>);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
