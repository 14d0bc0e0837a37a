/*
 * Tests cHcConfiguration's global parameter table. allocateParameters sizes the table,
 * setParameter fills a slot by parameter index and container, and getParameter finds a name and
 * converts its text to an int or a bool. Every test allocates its own table, and TearDown shuts
 * the single instance down so the next test starts with none.
 */
#include "foundation/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace
{

using tName = cFxName<char16_t>;

class ConfigurationTest : public ::testing::Test
{
protected:
    // The tables come from the main heap, so memory must be set up before any test allocates.
    void SetUp() override { hcBaseEnsureMemoryInitialised(); }
    void TearDown() override { cHcConfiguration::mSingleInstance.shutdown(); }
};

TEST_F(ConfigurationTest, MainsSettingsReadBack)
{
    cHcConfiguration::allocateParameters(5, 1);
    cHcConfiguration::setParameter(0, 0, tName(u"mGfxWidth"), tName(u"640"));
    cHcConfiguration::setParameter(1, 0, tName(u"mGfxHeight"), tName(u"448"));
    // These two are set but not read back here.
    cHcConfiguration::setParameter(2, 0, tName(u"d3d_multithreaded"), tName(u"true"));
    cHcConfiguration::setParameter(3, 0, tName(u"mIgnorePixelAspectRatio"), tName(u"true"));
    cHcConfiguration::setParameter(4, 0, tName(u"mMeasureWidescreenSize"), tName(u"true"));

    int value = 0;
    EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"mGfxWidth"), value));
    EXPECT_EQ(value, 640);
    EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"mGfxHeight"), value));
    EXPECT_EQ(value, 448);
    bool flag = false;
    EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"mMeasureWidescreenSize"), flag));
    EXPECT_TRUE(flag);

    // An unknown name returns false and leaves the value at 480.
    value = 480;
    EXPECT_FALSE(cHcConfiguration::getParameter(tName(u"mMultiSampleType"), value));
    EXPECT_EQ(value, 480);
}

// The parse, as the cases show: 0x or 0X reads hex, 0b reads binary and a leading 0 reads octal,
// so 019 stops at the 9 and reads 1. Reading stops at the first invalid character, as in 12ab, and
// no digits at all reads 0. Each leading minus negates, so --5 is 5 and ---0x10 is -16. Every case
// returns true.
TEST_F(ConfigurationTest, IntegerValues)
{
    const struct
    {
        const char16_t* text;
        int value;
    } cases[] = {{u"0x1F", 31},   {u"0b101", 5}, {u"017", 15},   {u"-12", -12},     {u"0", 0},
                 {u"12ab", 12},   {u"", 0},      {u"0XfF", 255}, {u"019", 1},       {u"abc", 0},
                 {u"-0x10", -16}, {u"0b", 0},    {u"--5", 5},    {u"---0x10", -16}, {u"-", 0}};
    // One slot, overwritten by every case.
    cHcConfiguration::allocateParameters(1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        cHcConfiguration::setParameter(0, 0, tName(u"p"), tName(c.text));
        // Starting at 77 shows that the cases reading 0 really write 0.
        int value = 77;
        EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"p"), value));
        EXPECT_EQ(value, c.value);
    }
}

// Every leading '-' negates; a long run of them is read without recursion.
TEST_F(ConfigurationTest, LongRunsOfMinusSignsAreRead)
{
    // An even run of 100000 minus signs leaves 7 positive, a run of 100001 makes it -7, and minus
    // signs with no digits read 0.
    const struct
    {
        std::size_t dashes;
        const char16_t* digits;
        int value;
    } cases[] = {{100000, u"", 0}, {100000, u"7", 7}, {100001, u"7", -7}};
    cHcConfiguration::allocateParameters(1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dashes);
        const std::u16string text = std::u16string(c.dashes, u'-') + c.digits;
        cHcConfiguration::setParameter(0, 0, tName(u"p"), tName(text.c_str()));
        int value = 77;
        EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"p"), value));
        EXPECT_EQ(value, c.value);
    }
}

// TRUE, False, 1 and 0 convert, with case ignored. Anything else, even a trailing space, returns
// false.
TEST_F(ConfigurationTest, BoolValues)
{
    const struct
    {
        const char16_t* text;
        bool converts;
        bool value;
    } cases[] = {{u"TRUE", true, true}, {u"1", true, true}, {u"False", true, false}, {u"0", true, false},
                 {u"yes", false, true}, {u"", false, true}, {u"true ", false, true}, {u"2", false, true}};
    cHcConfiguration::allocateParameters(1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        cHcConfiguration::setParameter(0, 0, tName(u"b"), tName(c.text));
        // Starting at true lets the failed cases show the value left untouched.
        bool value = true;
        EXPECT_EQ(cHcConfiguration::getParameter(tName(u"b"), value), c.converts);
        EXPECT_EQ(value, c.value); // left untouched when it does not convert
    }
}

// A name stored in container 1 is not found. The same name in container 0 of another parameter is
// found.
TEST_F(ConfigurationTest, OnlyContainerZeroIsSearched)
{
    cHcConfiguration::allocateParameters(2, 2);
    cHcConfiguration::setParameter(0, 1, tName(u"w"), tName(u"1"));
    int value = 5;
    EXPECT_FALSE(cHcConfiguration::getParameter(tName(u"w"), value));
    cHcConfiguration::setParameter(1, 0, tName(u"w"), tName(u"2"));
    EXPECT_TRUE(cHcConfiguration::getParameter(tName(u"w"), value));
    EXPECT_EQ(value, 2);
}

// Allocating again releases the old table first, so the used bytes return to the same figure.
// Shutdown zeroes both counts and the pointer and gives the memory back, and a table of zero
// parameters leaves the pointer null.
TEST_F(ConfigurationTest, TablesAreReturnedToTheMainHeap)
{
    cHcConfiguration::allocateParameters(3, 1);
    int used = gHcMainMemory->getUsedBytes();
    cHcConfiguration::allocateParameters(3, 1); // the first table is released
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), used);
    cHcConfiguration& c = cHcConfiguration::mSingleInstance;
    EXPECT_EQ(c.mParameterCount, 3u);
    c.shutdown();
    EXPECT_EQ(c.mParameterCount, 0u);
    EXPECT_EQ(c.mContainerCount, 0u);
    EXPECT_EQ(c.mParameters, nullptr);
    EXPECT_LT(gHcMainMemory->getUsedBytes(), used);
    cHcConfiguration::allocateParameters(0, 1);
    EXPECT_EQ(c.mParameters, nullptr);
}

// An index equal to the parameter count stops the program with exit code 255. In the child, the
// tidy-up callback prints the stop text to stderr, where it is matched against the assertion and
// the file name.
TEST_F(ConfigurationTest, IndexBeyondTheTableStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cHcConfiguration::allocateParameters(2, 1);
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback.store([] { std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf); });
            cHcConfiguration::setParameter(2, 0, tName(u"x"), tName(u"y"));
        },
        ::testing::ExitedWithCode(255), "ERROR: index < c.mParameterCount\nFILE: configuration.cpp");
}

} // namespace
