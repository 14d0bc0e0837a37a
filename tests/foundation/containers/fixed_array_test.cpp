/*
 * Tests cFxFixedArray's placement rules for add and insert, the element lifetimes they cause, and
 * the fatal stops when the fixed capacity is exceeded. sTracked writes each default construction,
 * value construction, copy and destruction to a shared log, which tests clear just before the step
 * they check. Each death test installs the stop reporter inside the child process, so the error
 * text and exit code 255 reach the matcher.
 */
#include "foundation/containers/fixed_array.h"

#include "tests/foundation/container_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records constructions and destructions so the array's element lifetimes
// can be checked.
struct sTracked
{
    // Shared by all tests in the process; each test clears it before the operation whose log it
    // checks.
    static inline std::vector<std::string> sLog;

    sTracked() : mValue("default") { sLog.push_back("make " + mValue); }
    explicit sTracked(const std::string& value) : mValue(value) { sLog.push_back("make " + mValue); }
    sTracked(const sTracked& other) : mValue(other.mValue) { sLog.push_back("copy " + mValue); }
    // Assignment is deliberately not logged, so only constructions and destructions appear.
    sTracked& operator=(const sTracked& other)
    {
        mValue = other.mValue;
        return *this;
    }
    ~sTracked() { sLog.push_back("drop " + mValue); }

    std::string mValue;
};

// Reads values through operator[] up to getCount, so only live elements are reported.
template <int N> std::vector<std::string> valuesOf(const cFxFixedArray<sTracked, N>& array)
{
    std::vector<std::string> values;
    for (int i = 0; i < array.getCount(); ++i)
        values.push_back(array[i].mValue);
    return values;
}

TEST(FixedArray, AppendsAtTheCount)
{
    cFxFixedArray<int, 8> array;
    EXPECT_EQ(array.getCount(), 0);
    array.add(5);
    array.add(7);
    array.insert(99, 9); // beyond the count: appended
    ASSERT_EQ(array.getCount(), 3);
    EXPECT_EQ(array[0], 5);
    EXPECT_EQ(array[1], 7);
    EXPECT_EQ(array[2], 9);
}

TEST(FixedArray, InsertionBelowTheCountShiftsLaterElementsUp)
{
    const struct
    {
        int index;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"x", "a", "b", "c"}},
        {1, {"a", "x", "b", "c"}},
        {2, {"a", "b", "x", "c"}},
        {3, {"a", "b", "c", "x"}},
    };
    // Each case builds a fresh capacity-4 array holding a, b, c, so the insert fills it exactly;
    // index 3 equals the count and appends.
    for (const auto& c : cases)
    {
        cFxFixedArray<sTracked, 4> array;
        for (const char* value : {"a", "b", "c"})
            array.add(sTracked(value));
        array.insert(c.index, sTracked("x"));
        EXPECT_EQ(valuesOf(array), c.expected) << "index " << c.index;
    }
}

TEST(FixedArray, InsertingOneOfItsOwnElementsKeepsItsValue)
{
    cFxFixedArray<sTracked, 4> array;
    for (const char* value : {"a", "b", "c"})
        array.add(sTracked(value));
    // Passes a reference into the array's own storage, which the upward shift moves; the expected
    // result requires the inserted value to still be c.
    array.insert(0, array[2]);
    EXPECT_EQ(valuesOf(array), (std::vector<std::string>{"c", "a", "b", "c"}));
}

TEST(FixedArray, RemoveAllDestroysInAscendingOrder)
{
    cFxFixedArray<sTracked, 4> array;
    for (const char* value : {"a", "b", "c"})
        array.add(sTracked(value));
    sTracked::sLog.clear();
    array.removeAll();
    EXPECT_EQ(array.getCount(), 0);
    EXPECT_EQ(sTracked::sLog, (std::vector<std::string>{"drop a", "drop b", "drop c"}));
}

TEST(FixedArray, ResizeConstructsAndDestroys)
{
    cFxFixedArray<sTracked, 4> array;
    array.add(sTracked("a"));
    sTracked::sLog.clear();
    // Growing default-constructs only the two new slots and leaves "a" untouched; shrinking back
    // destroys just the trailing ones.
    array.resize(3);
    EXPECT_EQ(valuesOf(array), (std::vector<std::string>{"a", "default", "default"}));
    EXPECT_EQ(sTracked::sLog, (std::vector<std::string>{"make default", "make default"}));
    sTracked::sLog.clear();
    array.resize(1);
    EXPECT_EQ(valuesOf(array), (std::vector<std::string>{"a"}));
    EXPECT_EQ(sTracked::sLog, (std::vector<std::string>{"drop default", "drop default"}));
}

using tTwoInts = cFxFixedArray<int, 2>;
using tOneInt = cFxFixedArray<int, 1>;
using tFourInts = cFxFixedArray<int, 4>;

TEST(FixedArrayDeathTest, AddingToAFullArrayStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tTwoInts array;
            array.add(1);
            array.add(2);
            array.add(3);
        },
        ::testing::ExitedWithCode(255), "ERROR: Fixed array full: cannot add element 3 of 2");
}

TEST(FixedArrayDeathTest, InsertingIntoAFullArrayStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tOneInt array;
            array.add(1);
            array.insert(0, 2);
        },
        ::testing::ExitedWithCode(255), "ERROR: Fixed array full");
}

TEST(FixedArrayDeathTest, ResizingBeyondTheCapacityStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            tFourInts array;
            array.resize(5);
        },
        ::testing::ExitedWithCode(255), "ERROR: Fixed array cannot hold 5 elements \\(capacity 4\\)");
}

} // namespace
