/* The project's Lua configuration: the distribution's defaults with a 32-bit
 * float as the number type, as the game's scripts, precompiled chunks and
 * persisted values expect. */
#ifndef ENGINE_LUACONF_H
#define ENGINE_LUACONF_H

#include "luaconf_dist.h"

#undef LUA_NUMBER_DOUBLE
#undef LUA_NUMBER
#define LUA_NUMBER float

#undef LUAI_UACNUMBER
#define LUAI_UACNUMBER double

#undef LUA_NUMBER_SCAN
#define LUA_NUMBER_SCAN "%f"
#undef LUA_NUMBER_FMT
#define LUA_NUMBER_FMT "%.14g"
#undef lua_number2str
#define lua_number2str(s, n) sprintf((s), LUA_NUMBER_FMT, (double)(n))
#undef lua_str2number
#define lua_str2number(s, p) strtof((s), (p))

/* Out-of-range and NaN numbers convert to the most negative value instead of
 * the undefined behaviour of a plain cast (table keys, string.format("%d")). */
#undef lua_number2int
#define lua_number2int(i, d) \
    ((i) = ((d) >= -2147483648.0f && (d) < 2147483648.0f) ? (int)(d) : (-2147483647 - 1))
#undef lua_number2integer
#define lua_number2integer(i, d)                                              \
    ((i) = ((d) >= -9223372036854775808.0f && (d) < 9223372036854775808.0f) \
               ? (lua_Integer)(d)                                             \
               : (lua_Integer)((-9223372036854775807LL) - 1))

#endif
