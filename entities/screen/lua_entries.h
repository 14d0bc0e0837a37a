// The entries of the Lua table on top of the stack, in traversal order.
#pragma once

extern "C"
{
#include "lua.h"
}

namespace Entity
{

// Calls visit(k) with the k-th value pushed on top of the stack, for k from
// 0 while k < limit; returns the number of entries visited. Stops at the
// limit, so a longer table costs nothing past it. The stack is left as it was.
template <class tVisit> int forEachEntry(lua_State* L, int limit, tVisit&& visit)
{
    int k = 0;
    lua_pushnil(L);
    while (k < limit && lua_next(L, -2) != 0)
    {
        visit(k);
        lua_pop(L, 1);
        ++k;
    }
    if (k == limit)
        lua_pop(L, 1); // the key lua_next left
    return k;
}

// Pushes t[name] of the table on top when it is a table and returns true;
// pushes nothing otherwise.
inline bool pushSubTable(lua_State* L, const char* name)
{
    lua_getfield(L, -1, name);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

} // namespace Entity
