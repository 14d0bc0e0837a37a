// Marks a test file whose tests start threads, directly or through the code
// they call (the disc's reader thread, the background worker, a retrace
// thread...). Write ENGINE_TESTS_START_THREADS(); at the start of a line at
// namespace scope, after the includes.
//
// The mark is what the Tsan build goes by: it compiles and runs only marked
// files (with their folder's files not named *_test.cpp), and their tests
// carry the CTest label "threads". The default build keeps the mark true: a
// test that starts a thread from an unmarked file fails there, naming the
// file to mark (tests/support/test_main.cpp).
#pragma once

namespace enginetest
{
// One per marked file, linked into a list by static initialisation (no
// allocation: the engine's heaps may not be set up yet).
struct sThreadedFile
{
    explicit sThreadedFile(const char* file);

    const char* mFile;
    const sThreadedFile* mNext;
};

// True when tests defined in file (as a test names its file) are marked.
bool isThreadedFile(const char* file);
} // namespace enginetest

#define ENGINE_TESTS_START_THREADS() \
    [[maybe_unused]] static const ::enginetest::sThreadedFile engineTestsStartThreads(__FILE__)
