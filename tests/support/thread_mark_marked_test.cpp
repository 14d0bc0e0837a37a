// A marked file's test may start threads (run by thread_mark_test.cpp).
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/threaded_tests.h"

ENGINE_TESTS_START_THREADS();

TEST(MarkedThreadTest, DISABLED_StartsAThread)
{
    std::thread([] {}).join();
}
