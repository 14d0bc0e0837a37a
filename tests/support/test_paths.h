// Where the test programs find the repository's files and the programs the
// build made. The two folders are compiled into one generated file of the
// test support library (test_paths.cpp in its build folder), not into every
// test's object: a test program's objects then name no checkout, and a clone
// in another folder reuses them from the compiler cache.
#pragma once

#include <string>

const char* engineSourceRoot();
const char* engineBuildRoot();

// The repository's root; a file or folder named from it, or from the build's
// root. A test program's data folder is its folder's data/,
// ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER); the built tools it runs are
// ENGINE_BUILT_FILE(ASSET_TOOL_FILE) and the like, each ..._FILE defined by
// its CMakeLists.txt. (Those names stay out of the macros here: a header
// precompiled with a macro that the command line defines is refused.)
#define ENGINE_SOURCE_DIR (engineSourceRoot())
#define ENGINE_SOURCE_FILE(path) (std::string(engineSourceRoot()) + "/" path)
#define ENGINE_BUILT_FILE(path) (std::string(engineBuildRoot()) + "/" path)
