/*
 * Tests cFxHeapArray, whose storage comes only from the heap it is given and changes through
 * reserve, which takes a function to move elements into new storage. sHeapArrayTracked logs
 * destructions and moveTracked marks each source as moved, so the log shows which old elements
 * were moved and that all were destroyed. Other tests compare zero-filled storage with the test
 * heap's fill pattern, check that a failed reserve leaves the array as it was, and check that a
 * missing heap or move function is handled. The death test covers resize past capacity.
 */
#include "foundation/containers/heap_array.h"

#include "tests/foundation/container_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using container_test::cTestHeap;

struct sHeapArrayTracked
{
    // Only destructions are logged, since moves show up in the dropped value's text.
    static inline std::vector<std::string> sLog;

    sHeapArrayTracked() : mValue("default") {}
    explicit sHeapArrayTracked(const std::string& value) : mValue(value) {}
    ~sHeapArrayTracked() { sLog.push_back("drop " + mValue); }

    std::string mValue;
};

// Moves an element: constructs it in the new storage from the old one, whose
// value is left marked as moved.
void moveTracked(sHeapArrayTracked& destination, sHeapArrayTracked& source)
{
    // The destination is raw storage, so the element is constructed in place; renaming the source
    // makes its later destruction log as "drop moved x".
    new (&destination) sHeapArrayTracked(source.mValue);
    source.mValue = "moved " + source.mValue;
}

void fillTracked(cFxHeapArray<sHeapArrayTracked>& array, std::initializer_list<const char*> values)
{
    // Reserves the exact capacity, lets resize default-construct the elements, then assigns the
    // values; a failed ASSERT returns from this helper only.
    ASSERT_TRUE(array.reserve(static_cast<int>(values.size()), &moveTracked));
    array.resize(static_cast<int>(values.size()));
    int i = 0;
    for (const char* value : values)
        array[i++].mValue = value;
}

// Elements without a constructor of their own leave their storage as it is.
struct sRaw
{
    // The empty user-provided constructor leaves mBytes uninitialised, so the bytes show exactly
    // what reserve left in the storage.
    sRaw() {}
    unsigned char mBytes[12];
};

TEST(HeapArray, ReserveAllocatesFromTheArraysHeap)
{
    cTestHeap heap;
    cFxHeapArray<int> array(&heap);
    ASSERT_TRUE(array.reserve(10, nullptr));
    EXPECT_EQ(array.getCapacity(), 10);
    EXPECT_EQ(array.getCount(), 0);
    // Heap usage is exactly capacity times element size.
    EXPECT_EQ(heap.getUsed(), 10 * static_cast<int>(sizeof(int)));
    array.resize(10);
    for (int i = 0; i < 10; ++i)
        array[i] = i * i;
    EXPECT_EQ(array[9], 81);
    // reserve(0) frees the only block, and the heap records no bad free.
    ASSERT_TRUE(array.reserve(0, nullptr));
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_EQ(heap.getBadFrees(), 0);
}

TEST(HeapArray, ReserveToASmallerCapacityKeepsTheFirstElements)
{
    cTestHeap heap;
    cFxHeapArray<sHeapArrayTracked> array(&heap);
    fillTracked(array, {"a", "b", "c", "d"});
    sHeapArrayTracked::sLog.clear();
    // Shrinking to 2 keeps the count at the new capacity and moves only the first two elements.
    ASSERT_TRUE(array.reserve(2, &moveTracked));
    ASSERT_EQ(array.getCount(), 2);
    EXPECT_EQ(array.getCapacity(), 2);
    EXPECT_EQ(array[0].mValue, "a");
    EXPECT_EQ(array[1].mValue, "b");
    // Every old element is destroyed in ascending order, moved or not.
    EXPECT_EQ(sHeapArrayTracked::sLog, (std::vector<std::string>{"drop moved a", "drop moved b", "drop c", "drop d"}));
    EXPECT_EQ(heap.getBlockCount(), 1);
    // Frees the storage while the array still holds its heap.
    array.reserve(0, nullptr);
}

TEST(HeapArray, ReserveToALargerCapacityMovesEveryElement)
{
    cTestHeap heap;
    cFxHeapArray<sHeapArrayTracked> array(&heap);
    fillTracked(array, {"a", "b"});
    ASSERT_TRUE(array.reserve(5, &moveTracked));
    EXPECT_EQ(array.getCount(), 2);
    EXPECT_EQ(array.getCapacity(), 5);
    EXPECT_EQ(array[1].mValue, "b");
    array.reserve(0, nullptr);
}

TEST(HeapArray, ReserveZeroFreesTheStorage)
{
    cTestHeap heap;
    cFxHeapArray<sHeapArrayTracked> array(&heap);
    fillTracked(array, {"a", "b", "c"});
    sHeapArrayTracked::sLog.clear();
    ASSERT_TRUE(array.reserve(0, nullptr));
    EXPECT_EQ(array.getCount(), 0);
    EXPECT_EQ(array.getCapacity(), 0);
    EXPECT_EQ(array.getData(), nullptr);
    EXPECT_EQ(sHeapArrayTracked::sLog, (std::vector<std::string>{"drop a", "drop b", "drop c"}));
    EXPECT_EQ(heap.getBlockCount(), 0);
    EXPECT_EQ(heap.getBadFrees(), 0);
}

TEST(HeapArray, StorageGainedWithZeroFillReadsAsZeros)
{
    const struct
    {
        bool zeroFill;
        unsigned char expected;
    } cases[] = {{true, 0}, {false, cTestHeap::kFillPattern}};
    for (const auto& c : cases)
    {
        cTestHeap heap;
        cFxHeapArray<sRaw> array(&heap, c.zeroFill);
        ASSERT_TRUE(array.reserve(4, nullptr));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(array.getData());
        for (size_t i = 0; i < 4 * sizeof(sRaw); ++i)
            ASSERT_EQ(bytes[i], c.expected) << "byte " << i << " zero fill " << c.zeroFill;
        array.reserve(0, nullptr);
    }
}

TEST(HeapArray, ZeroFillClearsBeforeElementsAreMovedIn)
{
    cTestHeap heap;
    cFxHeapArray<int> array(&heap, true);
    ASSERT_TRUE(array.reserve(2, nullptr));
    array.resize(2);
    array[0] = 7;
    array[1] = 8;
    // Slots 2 to 5 must read zero after the move, so zero fill covers the storage gained while
    // moved values survive.
    ASSERT_TRUE(array.reserve(6, [](int& to, int& from) { to = from; }));
    ASSERT_EQ(array.getCount(), 2);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[1], 8);
    const int* data = array.getData();
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(data[i], 0) << "slot " << i;
    array.reserve(0, nullptr);
}

TEST(HeapArray, FailedReserveLeavesTheArrayUnchanged)
{
    // A 64-byte heap fits four ints but not 100, so the second reserve must fail.
    cTestHeap heap(64);
    cFxHeapArray<int> array(&heap);
    ASSERT_TRUE(array.reserve(4, nullptr));
    array.resize(4);
    array[3] = 42;
    int* data = array.getData();
    EXPECT_FALSE(array.reserve(100, [](int& to, int& from) { to = from; }));
    // Data pointer, capacity, count and contents all stay as before the failed reserve.
    EXPECT_EQ(array.getData(), data);
    EXPECT_EQ(array.getCapacity(), 4);
    EXPECT_EQ(array.getCount(), 4);
    EXPECT_EQ(array[3], 42);
    array.reserve(0, nullptr);
}

TEST(HeapArray, ReserveWithoutAHeapFails)
{
    cFxHeapArray<int> array;
    EXPECT_FALSE(array.reserve(4, nullptr));
    // Reserving zero needs no allocation, so it succeeds even without a heap.
    EXPECT_TRUE(array.reserve(0, nullptr));
}

TEST(HeapArray, ReserveWithoutAMoveFunctionCarriesNoElementOver)
{
    cTestHeap heap;
    cFxHeapArray<sHeapArrayTracked> array(&heap);
    fillTracked(array, {"a", "b"});
    // Old elements are not carried into the new storage when no move function is given.
    ASSERT_TRUE(array.reserve(4, nullptr));
    // The new storage holds no constructed element, so the count is 0.
    EXPECT_EQ(array.getCount(), 0);
    EXPECT_EQ(array.getCapacity(), 4);
    array.reserve(0, nullptr);
}

TEST(HeapArrayDeathTest, ResizingBeyondTheCapacityStops)
{
    EXPECT_EXIT(
        {
            container_test::installStopReporter();
            cTestHeap heap;
            cFxHeapArray<int> array(&heap);
            array.reserve(2, nullptr);
            array.resize(3);
        },
        ::testing::ExitedWithCode(255), "ERROR: Heap array cannot hold 3 elements \\(capacity 2\\)");
}

} // namespace
