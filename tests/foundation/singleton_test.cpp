#include "foundation/singleton.h"

#include <gtest/gtest.h>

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

    first->~cCounter();
    EXPECT_EQ(cCounter::getIt(), nullptr);
    EXPECT_EQ(gConstructions, 1);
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
    EXPECT_EQ(cPlain::mIt, nullptr);
}

} // namespace
