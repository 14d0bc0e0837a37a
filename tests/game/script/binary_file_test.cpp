// The whole-file reader.

#include "game/script/binary_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "game/heap_table.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

ENGINE_TEST_STARTS_THREADS(BinaryFileTest, BlocksAreTheFileRoundedUpTo32Bytes);
TEST(BinaryFileTest, BlocksAreTheFileRoundedUpTo32Bytes)
{
    cFileTestEnvironment& env = cFileTestEnvironment::get();
    // Mem::undecided is the heap the reader takes its block from; its used-byte count is compared
    // before and after each file to show the block is given back whole.
    cFxMemoryHeap& heap = *Mem::undecided;
    const struct
    {
        const char* name;
        int size;
        int block;
    } cases[] = {{"Data/hundred.bin", 100, 128}, {"Data/sixtyfour.bin", 64, 64}, {"Data/one.bin", 1, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = cFileTestEnvironment::counting(size_t(c.size));
        env.writeDiscFile(c.name, bytes);
        // This is read after the file is written, so between here and the check below only the
        // reader's own block can move the count.
        const int before = heap.getUsedBytes();
        {
            // The inner scope makes the file's destructor run before the used-byte check that
            // follows it.
            File::cBinaryFile file(cFxString<char>("@app:") + c.name, heap);
            ASSERT_NE(file.getBinaryData(), nullptr);
            EXPECT_EQ(file.getBinaryDataSize(), c.size);
            // This passes the rounded block size rather than c.size, so the whole block, and not
            // just the file's bytes, must lie inside one allocation of the heap.
            EXPECT_TRUE(heap.isInAllocatedRange(const_cast<void*>(file.getBinaryData()), c.block));
            EXPECT_EQ(std::memcmp(file.getBinaryData(), bytes.data(), bytes.size()), 0);
        }
        // The block goes back with the size it was taken with.
        EXPECT_EQ(heap.getUsedBytes(), before);
    }
}

TEST(BinaryFileTest, MissingFileHasNoBlock)
{
    // A file that cannot be found leaves no data pointer and a size of 0.
    File::cBinaryFile file("@app:Data/absent.bin", *Mem::undecided);
    EXPECT_EQ(file.getBinaryData(), nullptr);
    EXPECT_EQ(file.getBinaryDataSize(), 0);
}

TEST(BinaryFileTest, AlignUp)
{
    // A file whose read found nothing serves here only as the object alignUp is called on.
    File::cBinaryFile file("@app:Data/absent.bin", *Mem::undecided);
    const struct
    {
        int value, alignment, expected;
    } cases[] = {{100, 32, 128}, {64, 32, 64}, {0, 32, 0}, {5, 0, 5}, {5, -4, 5}, {7, 1, 7}, {33, 16, 48}};
    for (const auto& c : cases)
        EXPECT_EQ(file.alignUp(c.value, c.alignment), c.expected) << c.value << " " << c.alignment;
}

} // namespace
