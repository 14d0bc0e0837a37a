// Marks the tests that start threads, directly or through the code they call
// (the disc's reader thread, the background worker, a retrace thread...):
//
//   ENGINE_TEST_STARTS_THREADS(Suite, Name);   the test TEST(Suite, Name)
//   ENGINE_TEST_SUITE_STARTS_THREADS(Suite);    every test of the suite
//
// written at namespace scope before the test, the suite and name as in its
// TEST, TEST_F or TEST_P line.
//
// The marks are what the Tsan build goes by: with ENGINE_TESTS_THREADS_ONLY
// a test program is made of its folder's files that hold a mark and its
// helpers (the files not named *_test.cpp), lists and runs only the marked
// tests, and CTest labels them "threads". The default build keeps the marks
// true: a test that starts a thread without a mark fails there, naming the
// mark to add (tests/support/test_main.cpp).
#pragma once

namespace enginetest
{
// One per mark, linked into a list by static initialisation (no allocation:
// the engine's heaps may not be set up yet).
struct sThreadedTest
{
    // A null name marks the whole suite.
    sThreadedTest(const char* suite, const char* name);

    const char* mSuite;
    const char* mName;
    const sThreadedTest* mNext;
};

// True when the test (its suite and name as GoogleTest reports them, with
// any instantiation prefix or parameter suffix) is marked.
bool isThreadedTest(const char* suite, const char* name);
} // namespace enginetest

#define ENGINE_TEST_STARTS_THREADS(suite, name)                                                              \
    [[maybe_unused]] static const ::enginetest::sThreadedTest engineThreadedTest_##suite##_##name(#suite,    \
                                                                                                  #name)
#define ENGINE_TEST_SUITE_STARTS_THREADS(suite)                                                              \
    [[maybe_unused]] static const ::enginetest::sThreadedTest engineThreadedSuite_##suite(#suite, nullptr)
