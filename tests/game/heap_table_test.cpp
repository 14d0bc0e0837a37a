// Look-ups in the heap table and the out-of-memory report.

#include "game/heap_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "tests/game/debug_capture_test_support.h"

namespace
{
// Sums every row's mSize in a long long; the expected total changes whenever a row is added,
// dropped or resized.
TEST(HeapTableTest, RowsSumToTheTableTotal)
{
    long long total = 0;
    for (const Mem::sMemTableEntry& row : Mem::pMemTable)
        total += row.mSize;
    EXPECT_EQ(total, 74205184);
}

TEST(HeapTableTest, GetTableEntryIgnoresCase)
{
    const struct
    {
        const char* name;
        // A row of -1 means the look-up must give null; any other value is the index into
        // Mem::pMemTable whose address it must return.
        int row; // -1: no row
    } cases[] = {
        {"Fmod", 13},        {"fmod", 13},           {"FMOD", 13},
        {"hcmainmemory", 0}, {"HomeButtonMenu", 17}, {"Fmo", -1},
        {"Fmod ", -1},       {"Entities2", -1},      {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases)
    {
        // SCOPED_TRACE is given "(null)" for the null case, so it never receives a null pointer.
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const Mem::sMemTableEntry* entry = Mem::getTableEntry(c.name);
        // The pointers are compared, so the look-up must hand back the table's own row. Case
        // differences still match, while a prefix ("Fmo"), a trailing space, an unknown name, the
        // empty string and null give no row.
        EXPECT_EQ(entry, c.row < 0 ? nullptr : &Mem::pMemTable[c.row]);
    }
}

TEST(HeapTableTest, GetHeapSizeGivesTheSizeColumn)
{
    EXPECT_EQ(Mem::getHeapSize("Fmod"), 11264000);
    EXPECT_EQ(Mem::getHeapSize("alwayson"), 26624);
}

void printStopText()
{
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

TEST(HeapTableDeathTest, GetHeapSizeOfAnUnknownNameStops)
{
    // The block runs in a child process. It installs printStopText as the tidy-up callback so that
    // the stop's text reaches stderr, where EXPECT_EXIT matches it after an exit code of 255; the
    // brackets are escaped because the last argument is a regular expression.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopText;
            Mem::getHeapSize("Nope");
        },
        ::testing::ExitedWithCode(255), "ERROR: Mem::getHeapSize: there is no heap named \\[Nope\\]");
}

// An allocation that a table heap cannot meet prints the memory report under
// a title naming the heap and the size, and returns null.
TEST(OutOfMemoryTest, FailedAllocationPrintsTheReport)
{
    cFxMemoryHeap* heap = Mem::getTableEntry("AlwaysOn")->mHeap;
    ASSERT_NE(heap, nullptr);
    cDebugCapture capture(true);
    ::testing::internal::CaptureStderr();
    // The request is larger than the heap: the table gives "alwayson" 26624 bytes, so 100000
    // cannot be met.
    void* p = heap->alloc(100000);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(
        report.find("\n---- CURRENT MEMORY ---- Mem::outOfMemoryCallback in heap [AlwaysOn] requiring 100000 "
                    "bytes ----\n"),
        std::string::npos)
        << report;
    // Besides the title, the report lists other heaps by name.
    EXPECT_NE(report.find("GlobalNew  "), std::string::npos) << report;
    EXPECT_NE(report.find("Mem (2)  "), std::string::npos) << report;
}

TEST(OutOfMemoryTest, DisableMallocAssertSilencesTheReport)
{
    cFxMemoryHeap* heap = Mem::getTableEntry("AlwaysOn")->mHeap;
    ASSERT_NE(heap, nullptr);
    cDebugCapture capture(true);
    Mem::g_DisableMallocAssert = true;
    ::testing::internal::CaptureStderr();
    void* p = heap->alloc(100000);
    const std::string report = ::testing::internal::GetCapturedStderr();
    // Cleared before the checks run, so that a failing expectation cannot leave later tests with
    // the report silenced.
    Mem::g_DisableMallocAssert = false;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(report.find("CURRENT MEMORY"), std::string::npos) << report;
}
} // namespace
