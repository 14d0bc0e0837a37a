/*
 * Checks two singleton bases. The auto-creating one builds its object on the first getIt call,
 * over storage that reads as zeros, and returns the same pointer afterwards. Once that object is
 * destroyed, getIt returns null instead of building another. Two threads making the first call at
 * once must see one construction and a finished object. The plain one points mIt at the most
 * recently constructed instance and clears it on destruction.
 */
#include "foundation/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/threaded_tests.h"

namespace
{

int gConstructions = 0;

class cCounter : public tFxAutoCreateSingleton<cCounter>
{
public:
    cCounter() : mSetByConstructor(42) { ++gConstructions; }
    int mSetByConstructor;
    int mLeftAlone; // deliberately not initialised: reads as the zero fill
};

class cPlain : public tFxSingleton<cPlain>
{
};

TEST(SingletonTest, AutoCreateConstructsOnceOverZeroFilledStorageAndNeverAgain)
{
    EXPECT_EQ(tFxSingleton<cCounter>::mIt, nullptr);
    cCounter* first = cCounter::getIt();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cCounter::getIt(), first);
    EXPECT_EQ(gConstructions, 1);
    EXPECT_EQ(first->mSetByConstructor, 42);
    EXPECT_EQ(first->mLeftAlone, 0);

    // Destroying the object in place clears the pointer. getIt then yields null, and the
    // constructor count stays 1.
    first->~cCounter();
    EXPECT_EQ(cCounter::getIt(), nullptr);
    EXPECT_EQ(gConstructions, 1);
}

// Its constructor takes long enough for a second thread's first call to
// arrive while it runs.
std::atomic<int> gSlowConstructions{0};

class cSlow : public tFxAutoCreateSingleton<cSlow>
{
public:
    cSlow()
    {
        gSlowConstructions.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mReady = 7;
    }
    int mReady;
};

ENGINE_TEST_STARTS_THREADS(SingletonTest, FirstCallsFromTwoThreadsAtOnceConstructOnceAndSeeItComplete);
TEST(SingletonTest, FirstCallsFromTwoThreadsAtOnceConstructOnceAndSeeItComplete)
{
    ASSERT_EQ(tFxSingleton<cSlow>::mIt, nullptr);
    std::atomic<int> waiting{2};
    cSlow* seen[2] = {};
    int ready[2] = {};
    // Each thread counts itself in and spins until both have, so their first calls arrive
    // together.
    auto firstCall = [&](int i)
    {
        waiting.fetch_sub(1);
        while (waiting.load() > 0)
        {
        }
        seen[i] = cSlow::getIt();
        // Reading mReady shows whether the constructor had finished when getIt returned.
        ready[i] = seen[i] ? seen[i]->mReady : 0;
    };
    std::thread a(firstCall, 0);
    std::thread b(firstCall, 1);
    a.join();
    b.join();
    EXPECT_EQ(gSlowConstructions.load(), 1);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(ready[0], 7);
    EXPECT_EQ(ready[1], 7);
}

TEST(SingletonTest, PlainSingletonFollowsTheLastInstance)
{
    EXPECT_EQ(cPlain::mIt, nullptr);
    {
        cPlain a;
        EXPECT_EQ(cPlain::mIt, &a);
        cPlain b;
        EXPECT_EQ(cPlain::mIt, &b);
    }
    // Both instances are gone here, b first and then a, and the pointer ends null.
    EXPECT_EQ(cPlain::mIt, nullptr);
}

} // namespace
