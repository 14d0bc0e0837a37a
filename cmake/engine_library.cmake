# engine_library(NAME DEPS...)
# One static library per folder: every .cpp below the calling folder is a
# source, headers are included from the repository root.
function(engine_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  engine_layer_library(${name})
  if(NOT sources)
    # A subsystem with no sources yet still names its dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# Test code is compiled for a short build rather than fast code: what the
# tests exercise is the libraries', compiled at the build type's level.
set(ENGINE_TEST_COMPILE_OPTIONS -Wall -Wextra -Og)

# Unity builds: a test program's, a library's or a tool's files are compiled
# ENGINE_UNITY_BATCH_SIZE at a time, each batch one translation unit, which
# parses the headers they share once (the top CMakeLists.txt turns them on for
# the libraries and tools, engine_tests below for the test programs). Names at
# file scope of one file (an anonymous namespace's, a static's, a macro, a
# `using namespace`) are then seen by the files after it in its batch, so each
# file keeps such names its own. A file that cannot leaves the batches with
#   set_source_files_properties(file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# and a whole target with set_property(TARGET name PROPERTY UNITY_BUILD OFF),
# both written in the folder that makes the target, after the line making it.
option(ENGINE_UNITY_BUILD "Compile the libraries', tools' and test programs' files in batches (unity builds)" ON)
set(ENGINE_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")

# engine_test_support(NAME SOURCES source... [DEPS dep...])
# Test code that more than one program uses (test programs, a benchmark),
# compiled once into a static library. Its sources are left out of the test
# program of the folder they are in, which links the library instead.
function(engine_test_support name)
  cmake_parse_arguments(SUPPORT "" "" "SOURCES;DEPS" ${ARGN})
  set(sources)
  foreach(source IN LISTS SUPPORT_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PUBLIC ${SUPPORT_DEPS})
  set_property(GLOBAL APPEND PROPERTY ENGINE_TEST_SUPPORT_SOURCES ${sources})
endfunction()

# With ENGINE_TEST_BATCHES (scripts/test.sh turns it on) a test program's
# tests run in ENGINE_TEST_BATCH_SHARDS processes (scripts/gtest_batch.py),
# not one process each: CTest still lists, reports and names every test, each
# taking its result from its batch (scripts/gtest_result.sh). A test that
# stops its process fails alone, and the rest run on.
option(ENGINE_TEST_BATCHES "Run each test program's tests in a few processes" OFF)
set(ENGINE_TEST_BATCH_SHARDS 4 CACHE STRING "Processes that share a test program's tests with ENGINE_TEST_BATCHES")

# The batches of test program NAME: CTest runs them before the program's
# tests. Called at the end of the folder's CMake lines, so that properties the
# folder gives its own tests (add_test) are not given to the batches.
function(engine_test_batches name results)
  math(EXPR last "${ENGINE_TEST_BATCH_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    set(batch "${name} (batch ${number} of ${ENGINE_TEST_BATCH_SHARDS})")
    add_test(NAME ${batch}
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gtest_batch.py --results ${results}
                     --shard ${shard}/${ENGINE_TEST_BATCH_SHARDS} --timeout 300 -- $<TARGET_FILE:${name}>)
    # A batch holds a test that may take the single test's limit, and more.
    set_tests_properties(${batch} PROPERTIES FIXTURES_SETUP ${name}_batches TIMEOUT 3600 COST 1000)
  endforeach()
endfunction()

# engine_tests(NAME DEPS...)
# One test program per tests/<folder>; every .cpp in the folder is part of it
# (but a support library's, above, and compile_fail/). Files named
# *_test.cpp hold the tests, other files their helpers. The programs share one
# main (tests/support/test_main.cpp) and one precompiled GoogleTest.
#
# Tests that start threads are marked (tests/support/threaded_tests.h). With
# ENGINE_TESTS_THREADS_ONLY (the Tsan build) a program is made of its
# folder's files holding a mark and its helpers only, lists only the marked
# tests, which carry the label "threads", and a folder with no mark builds
# nothing (its program is still defined, out of the build, for the folder's
# own CMake lines).
function(engine_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A compile_fail/ folder holds code the compiler must refuse (run by a test
  # of its own), not part of the program.
  list(FILTER sources EXCLUDE REGEX "/compile_fail/")
  get_property(support_sources GLOBAL PROPERTY ENGINE_TEST_SUPPORT_SOURCES)
  if(support_sources)
    list(REMOVE_ITEM sources ${support_sources})
  endif()
  if(NOT sources)
    return()
  endif()
  set(discover_properties TIMEOUT 300)
  set(exclude)
  if(ENGINE_TESTS_THREADS_ONLY)
    # The marks are read here: an edit of a test file configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
    set(helpers)
    set(marked)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "_test\\.cpp$")
        list(APPEND helpers ${source})
      else()
        file(STRINGS ${source} mark REGEX "ENGINE_TEST(_SUITE)?_STARTS_THREADS\\(" LIMIT_COUNT 1)
        if(mark)
          list(APPEND marked ${source})
        endif()
      endif()
    endforeach()
    if(marked)
      set(sources ${helpers} ${marked})
      list(APPEND discover_properties LABELS threads)
    else()
      set(exclude EXCLUDE_FROM_ALL)
    endif()
  endif()
  add_executable(${name} ${exclude} ${sources})
  target_compile_options(${name} PRIVATE ${ENGINE_TEST_COMPILE_OPTIONS})
  # Named from the repository's root (tests/support/test_paths.h).
  file(RELATIVE_PATH data_folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/data)
  target_compile_definitions(${name} PRIVATE ENGINE_TEST_DATA_FOLDER="${data_folder}")
  target_link_libraries(${name} PRIVATE ${ARGN} engine_test_main GTest::gtest Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM engine_test_main)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${ENGINE_UNITY_BUILD}
                        UNITY_BUILD_BATCH_SIZE ${ENGINE_UNITY_BATCH_SIZE})
  if(ENGINE_UNITY_BUILD)
    # The compiler takes a batch's files for headers, and warns of a test
    # class whose base uses one of their anonymous namespaces, which in a
    # header would be a fault; here each is compiled once.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ENGINE_TEST_BATCHES AND NOT exclude)
    set(results ${CMAKE_CURRENT_BINARY_DIR}/${name}_results)
    # Discovery and each test's command run through the result reader.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 ${PROJECT_SOURCE_DIR}/scripts/gtest_result.sh ${results})
    list(APPEND discover_properties FIXTURES_REQUIRED ${name}_batches)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL engine_test_batches [[${name}]] [[${results}]])")
  endif()
  if(NOT exclude)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${discover_properties})
  endif()
endfunction()
