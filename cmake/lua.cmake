# Lua 5.1 built from the distribution's source package (fetched by
# scripts/setup.sh into .deps/lua5.1) with a 32-bit float number type.
# The sources are copied into the build tree unchanged; only the
# configuration header is replaced by the project's own, which includes the
# distribution's header and overrides the number type.
set(LUA_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.deps/lua5.1" CACHE PATH "Unpacked lua5.1 source package")
if(NOT EXISTS "${LUA_SOURCE_DIR}/src/lapi.c")
  message(FATAL_ERROR "Lua 5.1 sources not found in ${LUA_SOURCE_DIR}; run scripts/setup.sh first")
endif()

set(LUA_BUILD_SRC "${CMAKE_BINARY_DIR}/lua/src")
file(GLOB lua_dist_files "${LUA_SOURCE_DIR}/src/*.c" "${LUA_SOURCE_DIR}/src/*.h")
set(lua_sources)
foreach(f IN LISTS lua_dist_files)
  get_filename_component(base "${f}" NAME)
  if(base STREQUAL "luaconf.h")
    configure_file("${f}" "${LUA_BUILD_SRC}/luaconf_dist.h" COPYONLY)
  else()
    configure_file("${f}" "${LUA_BUILD_SRC}/${base}" COPYONLY)
    if(base MATCHES "\\.c$" AND NOT base MATCHES "^(lua|luac|print)\\.c$")
      list(APPEND lua_sources "${LUA_BUILD_SRC}/${base}")
    endif()
  endif()
endforeach()
# The Debian packaging generates this header at build time for its search paths.
set(lua_multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT lua_multiarch)
  set(lua_multiarch "${CMAKE_SYSTEM_PROCESSOR}-linux-gnu")
endif()
file(CONFIGURE OUTPUT "${LUA_BUILD_SRC}/lua5.1-deb-multiarch.h"
     CONTENT "#define DEB_HOST_MULTIARCH \"${lua_multiarch}\"\n")
configure_file("${PROJECT_SOURCE_DIR}/cmake/lua/luaconf.h" "${LUA_BUILD_SRC}/luaconf.h" COPYONLY)

add_library(lua51 STATIC ${lua_sources})
target_compile_definitions(lua51 PUBLIC LUA_USE_POSIX)
target_compile_options(lua51 PRIVATE -w)
# The internal headers (lstate.h, lobject.h, ...) are public on purpose: the
# value persistence library works on Lua's internal structures.
target_include_directories(lua51 SYSTEM PUBLIC "${LUA_BUILD_SRC}")
target_link_libraries(lua51 PUBLIC m)
