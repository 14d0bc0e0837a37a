# The host's image, sound and compression libraries, as interface targets
# whose form the program linking them picks: engine_png, engine_vorbis
# (libvorbis and libogg), engine_zlib. A program whose
# ENGINE_STATIC_MEDIA_LIBRARIES property is true takes the distribution's
# static archives, when it has them, so that the dynamic loader maps, binds
# and relocates four libraries fewer at every start; every other program
# (tests, tools, the sanitizer builds) keeps the shared libraries.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET GLOBAL vorbis ogg)

find_library(ENGINE_ZLIB_ARCHIVE NAMES libz.a)
find_library(ENGINE_PNG_ARCHIVE NAMES libpng16.a)
find_library(ENGINE_VORBIS_ARCHIVE NAMES libvorbis.a)
find_library(ENGINE_OGG_ARCHIVE NAMES libogg.a)
mark_as_advanced(ENGINE_ZLIB_ARCHIVE ENGINE_PNG_ARCHIVE ENGINE_VORBIS_ARCHIVE ENGINE_OGG_ARCHIVE)

# engine_media_library(NAME SHARED_TARGET ARCHIVES...): the archives, in link
# order, when the consuming program asks for them and all were found; the
# shared target otherwise. The archives' own C-library needs (libm) stay
# shared.
function(engine_media_library name shared)
  add_library(${name} INTERFACE)
  set(found TRUE)
  foreach(archive IN LISTS ARGN)
    if(NOT archive)
      set(found FALSE)
    endif()
  endforeach()
  if(NOT found)
    target_link_libraries(${name} INTERFACE ${shared})
    return()
  endif()
  set(wants_static "$<BOOL:$<TARGET_PROPERTY:ENGINE_STATIC_MEDIA_LIBRARIES>>")
  foreach(archive IN LISTS ARGN)
    target_link_libraries(${name} INTERFACE "$<${wants_static}:${archive}>")
  endforeach()
  target_link_libraries(${name} INTERFACE "$<${wants_static}:m>" "$<$<NOT:${wants_static}>:${shared}>")
endfunction()

engine_media_library(engine_zlib ZLIB::ZLIB ${ENGINE_ZLIB_ARCHIVE})
engine_media_library(engine_png PkgConfig::PNG ${ENGINE_PNG_ARCHIVE} ${ENGINE_ZLIB_ARCHIVE})
engine_media_library(engine_vorbis PkgConfig::VORBIS ${ENGINE_VORBIS_ARCHIVE} ${ENGINE_OGG_ARCHIVE})
