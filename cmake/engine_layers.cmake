# The one-way order of the engine's libraries: README.md draws it under
# "## Layers", cmake/check_layers.py checks it.

# Records a library of the engine for the layer check; engine_library and the
# libraries made by hand call it.
function(engine_layer_library name)
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARIES ${name})
endfunction()

# After every engine library is made: writes the links CMake declares between
# them to engine_links.txt in the build folder and refuses the configuration
# when a library links one that links it back, directly or through others, or
# one that is not below it in the layers. The includes, and the calls in the
# built libraries (engine_archives.txt names them), are checked by the test
# EngineLayers.LinksIncludesAndCallsRunOneWay.
function(engine_check_layers)
  get_property(libraries GLOBAL PROPERTY ENGINE_LIBRARIES)
  set(text "")
  set(archives "")
  foreach(library IN LISTS libraries)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND archives "${library}: $<TARGET_FILE:${library}>\n")
    endif()
    get_target_property(direct ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    set(deps)
    foreach(dep IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep IN_LIST libraries AND NOT dep IN_LIST deps)
        list(APPEND deps ${dep})
      endif()
    endforeach()
    list(JOIN deps " " deps)
    string(APPEND text "${library}: ${deps}\n")
  endforeach()
  set(links ${CMAKE_BINARY_DIR}/engine_links.txt)
  file(CONFIGURE OUTPUT ${links} CONTENT "${text}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/engine_archives.txt CONTENT "${archives}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/check_layers.py)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_layers.py --root ${PROJECT_SOURCE_DIR}
            --readme ${PROJECT_SOURCE_DIR}/README.md --links ${links} --links-only
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The engine's libraries do not depend one way only:\n${output}")
  endif()
endfunction()
