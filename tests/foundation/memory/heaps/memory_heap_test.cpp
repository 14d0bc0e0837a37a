// The heap interface: description, accounting helpers, the out-of-memory path
// and the block listing.

#include "foundation/memory/heaps/memory_heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/memory/memory_manager.h"

namespace
{
// A minimal heap kind over a fixed list of blocks, exposing the protected
// helpers of the base.
class cProbeHeap : public cFxMemoryHeap
{
public:
    using cFxMemoryHeap::addAllocBytes;
    using cFxMemoryHeap::addHousekeepingBytes;
    using cFxMemoryHeap::alignUp;
    using cFxMemoryHeap::initBase;
    using cFxMemoryHeap::removeAllocBytes;
    using cFxMemoryHeap::removeHousekeepingBytes;
    using cFxMemoryHeap::shutdownBase;

    // initBase runs first and fails if the heap is already initialised. The description then
    // records the name and gives size as free bytes, with no parent.
    bool start(const char* name, int size, bool registerHeap = false)
    {
        if (!initBase(registerHeap))
            return false;
        mInitialised = true;
        mInfo.init(name, size, nullptr);
        return true;
    }
    // Turns out-of-band housekeeping on or off, which decides whether the housekeeping helpers
    // change the counts.
    void setOutOfBand(bool outOfBand) { mInfo.mOutOfBandHousekeeping = outOfBand; }

    bool shutdown() override { return shutdownBase(false); }
    // Every request fails and runs the base's out-of-memory path, with this heap as the one that
    // failed.
    void* alloc(int size) override
    {
        callOutOfMemoryCallbacks(this, size);
        return nullptr;
    }
    void free(void*, int) override {}
    void* realloc(void*, int, int) override { return nullptr; }
    void* allocAligned(int, int) override { return nullptr; }
    void freeAligned(void*, int) override {}
    void* reallocAligned(void*, int, int, int) override { return nullptr; }
    // Returns mValid, so a test can make the heap look damaged to outputBlocks.
    bool validate() const override { return mValid; }
    // Reports mBlocks in order. This vector hides the base's static mBlocks, which the listing
    // test reads by its qualified name.
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override
    {
        for (const sBlock& block : mBlocks)
            fn(block.address, block.size, context);
    }

    struct sBlock
    {
        void* address;
        int size;
    };
    std::vector<sBlock> mBlocks;
    bool mValid = true;
};

TEST(MemoryHeapTest, AlignUpRoundsToPowersOfTwo)
{
    struct sCase
    {
        int value;
        int alignment;
        int expected;
    };
    // An alignment of 0 or below leaves the value unchanged, and an exact multiple stays put. 13
    // rounds up to 16 for 8, and 33 rounds up to 64 for 32.
    const sCase cases[] = {
        {13, 8, 16}, {16, 8, 16}, {13, 0, 13}, {13, -8, 13}, {0, 16, 0}, {1, 32, 32}, {33, 32, 64}, {7, 1, 7},
    };
    cProbeHeap heap;
    for (const sCase& c : cases)
        EXPECT_EQ(heap.alignUp(c.value, c.alignment), c.expected) << c.value << " to " << c.alignment;
}

TEST(MemoryHeapTest, DescriptionKeepsSixtyThreeCharactersOfTheName)
{
    const std::string longName(70, 'h');
    cFxMemoryHeapInfo info;
    // The kind is set before init, and the test expects init to leave it untouched.
    info.mHeapKind = 7;
    info.init(longName.c_str(), 500, nullptr);
    EXPECT_EQ(std::string(info.mName), longName.substr(0, 63));
    EXPECT_EQ(info.mFreeBytes, 500);
    EXPECT_EQ(info.mUsedBytes, 0);
    EXPECT_EQ(info.mHeapKind, 7);

    // A null name leaves an empty name.
    info.init(nullptr, 0, nullptr);
    EXPECT_STREQ(info.mName, "");

    cProbeHeap heap;
    ASSERT_TRUE(heap.start(longName.c_str(), 100));
    // The heap's own description truncates the name the same way.
    EXPECT_EQ(std::strlen(heap.getName()), 63u);
    cFxMemoryHeapInfo copy;
    heap.getInfo(copy);
    EXPECT_STREQ(copy.mName, heap.getName());
    EXPECT_EQ(copy.mFreeBytes, 100);
}

TEST(MemoryHeapTest, FreshDescriptionIsClear)
{
    cFxMemoryHeapInfo info;
    EXPECT_STREQ(info.mName, "");
    EXPECT_EQ(info.mUsedBytes, 0);
    EXPECT_EQ(info.mFreeBytes, 0);
    EXPECT_EQ(info.mHeapKind, 0);
    EXPECT_EQ(info.mParentHeap, nullptr);
}

TEST(MemoryHeapTest, HousekeepingIsNotCountedWhileOutOfBand)
{
    cProbeHeap heap;
    ASSERT_TRUE(heap.start("Counts", 100));
    heap.addAllocBytes(30);
    heap.addHousekeepingBytes(8);
    // In-band, housekeeping counts as used: 30 + 8 = 38, leaving 100 - 38 = 62 free.
    EXPECT_EQ(heap.getUsedBytes(), 38);
    EXPECT_EQ(heap.getFreeBytes(), 62);
    heap.setOutOfBand(true);
    // While out-of-band, adding and removing housekeeping leaves used at 38.
    heap.addHousekeepingBytes(8);
    heap.removeHousekeepingBytes(4);
    EXPECT_EQ(heap.getUsedBytes(), 38);
    heap.setOutOfBand(false);
    // Back in-band, removing 8 cancels the earlier in-band add, so both counts return to the
    // start.
    heap.removeHousekeepingBytes(8);
    heap.removeAllocBytes(30);
    EXPECT_EQ(heap.getUsedBytes(), 0);
    EXPECT_EQ(heap.getFreeBytes(), 100);
}

TEST(MemoryHeapTest, InitBaseRegistersOnlyWhenAsked)
{
    cProbeHeap unregistered;
    EXPECT_TRUE(unregistered.start("Unregistered", 10, false));
    // A second initBase on an initialised heap fails.
    EXPECT_FALSE(unregistered.initBase(false)); // already initialised
    EXPECT_TRUE(unregistered.shutdownBase(false));
    // A heap started without registering is not in the manager's list, so removing it fails.
    EXPECT_FALSE(gFxMemManager.removeHeapFromList(&unregistered));

    cProbeHeap registered;
    EXPECT_TRUE(registered.start("Registered", 10, true));
    // Shutting down with true removes the registered heap itself, so the later removal finds
    // nothing.
    EXPECT_TRUE(registered.shutdownBase(true));
    EXPECT_FALSE(gFxMemManager.removeHeapFromList(&registered));

    cProbeHeap never;
    // shutdownBase fails on a heap that was never initialised.
    EXPECT_FALSE(never.shutdownBase(true));
}

// The callbacks record their calls here (the plain one has no arguments).
std::vector<std::string> sCalls;
// Last arguments seen by extendedCallback, compared with the failing heap, size and data passed
// in.
cFxMemoryHeap* sCallbackHeap = nullptr;
int sCallbackSize = 0;
void* sCallbackData = nullptr;

void plainCallback()
{
    sCalls.push_back("plain");
}

void extendedCallback(cFxMemoryHeap* heap, int size, void* data)
{
    sCalls.push_back("extended");
    sCallbackHeap = heap;
    sCallbackSize = size;
    sCallbackData = data;
}

TEST(MemoryHeapTest, OutOfMemoryPathRecordsTheErrorThenRunsBothCallbacks)
{
    cProbeHeap parent;
    ASSERT_TRUE(parent.start("Parent", 10));
    cProbeHeap heap;
    ASSERT_TRUE(heap.start("Child", 10));
    int data = 0;
    heap.setOutOfMemoryCallback(&plainCallback);
    heap.setOutOfMemoryExtendedCallback(&extendedCallback, &data);

    struct sCase
    {
        cFxMemoryHeap* failing;
        int size;
        const char* message;
    };
    // The message names the failing heap with the size, and the heap running the callbacks as the
    // sub-heap.
    const sCase cases[] = {
        {&heap, 101, "Failed to allocate 101 bytes from heap 'Child' whilst creating sub-heap 'Child'"},
        {&parent, 4096, "Failed to allocate 4096 bytes from heap 'Parent' whilst creating sub-heap 'Child'"},
    };
    for (const sCase& c : cases)
    {
        sCalls.clear();
        // Clearing the code first shows that this call set it.
        cFxError::setError(0);
        heap.callOutOfMemoryCallbacks(c.failing, c.size);
        EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
        EXPECT_STREQ(cFxError::mLastErrorString, c.message);
        EXPECT_STREQ(cFxError::mLastErrorFile, "cFxMemoryHeap");
        // The plain callback runs before the extended one.
        EXPECT_EQ(sCalls, (std::vector<std::string>{"plain", "extended"}));
        // The extended callback receives the failing heap passed in, even when it is not the heap
        // that owns the callbacks.
        EXPECT_EQ(sCallbackHeap, c.failing);
        EXPECT_EQ(sCallbackSize, c.size);
        EXPECT_EQ(sCallbackData, &data);
    }
}

TEST(MemoryHeapTest, OutOfMemoryPathWithoutCallbacksOnlyRecordsTheError)
{
    cProbeHeap heap;
    ASSERT_TRUE(heap.start("Quiet", 10));
    sCalls.clear();
    EXPECT_EQ(heap.alloc(20), nullptr);
    // No callback is set, so nothing is recorded, but the allocation-failure code is still set.
    EXPECT_TRUE(sCalls.empty());
    EXPECT_EQ(cFxError::mLastErrorCode, kFxErrorMemoryAllocationFailed);
}

class MemoryHeapListingTest : public testing::Test
{
protected:
    // The debug stream that outputBlocks writes to; it is enabled only for these tests.
    static constexpr int kStream = 3;

    void SetUp() override
    {
        cDebugStream::init();
        cDebugStream::setStreamEnabled(kStream, true);
    }
    // Reinitialising the streams keeps stream 3 from staying enabled for later tests.
    void TearDown() override { cDebugStream::init(); }

    // The listing is read from captured stderr, where the enabled stream's output appears.
    std::string listing(cFxMemoryHeap& heap)
    {
        testing::internal::CaptureStderr();
        heap.outputBlocks(kStream);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(MemoryHeapListingTest, ListsEveryBlockAndTheTotals)
{
    cProbeHeap heap;
    ASSERT_TRUE(heap.start("Lister", 100));
    char blocks[48];
    heap.mBlocks = {{blocks, 16}, {blocks + 16, 32}};

    char expected[256];
    // Each block line starts with the heap name, then the totals line counts the blocks and their
    // bytes: 16 + 32 = 48.
    std::snprintf(expected, sizeof(expected),
                  "Lister: Block: 16 bytes at address 0x%p\nLister: Block: 32 bytes at address 0x%p\n"
                  "Lister: Total: 2 blocks, 48 bytes\n",
                  static_cast<void*>(blocks), static_cast<void*>(blocks + 16));
    EXPECT_EQ(listing(heap), expected);
    // The base's static counters hold the totals of the last listing.
    EXPECT_EQ(cFxMemoryHeap::mBlocks, 2);
    EXPECT_EQ(cFxMemoryHeap::mBytes, 48);
}

TEST_F(MemoryHeapListingTest, ReportsAnUninitialisedOrInvalidHeap)
{
    cProbeHeap heap;
    // An uninitialised heap prints a notice without a name. An invalid one prints its name and no
    // blocks.
    EXPECT_EQ(listing(heap), "Heap not initialized\n");
    ASSERT_TRUE(heap.start("Broken", 100));
    heap.mValid = false;
    EXPECT_EQ(listing(heap), "Broken: Heap invalid\n");
}

TEST(MemoryUtilsTest, CopyHandlesOverlapAndSetFills)
{
    char bytes[] = "abcdefgh";
    // Copy handles overlapping ranges forward: "abcde" moved 2 bytes right gives "ababcdeh", and
    // the destination pointer is returned.
    EXPECT_EQ(cFxMemoryUtils::Copy(bytes + 2, bytes, 5), bytes + 2);
    EXPECT_STREQ(bytes, "ababcdeh");
    // Copy also handles overlapping ranges backward: bytes "babc" moved 1 left gives "babccdeh".
    cFxMemoryUtils::Copy(bytes, bytes + 1, 4);
    EXPECT_STREQ(bytes, "babccdeh");
    EXPECT_EQ(cFxMemoryUtils::Set(bytes, 'z', 3), bytes);
    EXPECT_STREQ(bytes, "zzzccdeh");
    // A fill value of -1 stores the byte 0xFF.
    cFxMemoryUtils::Set(bytes, -1, 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFFu);
}

} // namespace
