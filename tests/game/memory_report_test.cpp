// The per-heap memory report.

#include "game/memory_report.h"

#include <gtest/gtest.h>

#include <string>

#include "game/heap_wrappers.h"
#include "tests/game/debug_capture_test_support.h"

namespace
{
// A pass-through heap registered with an empty name, holding one 1024-byte block of a 3 KiB
// budget, must be listed as Unknown, with 1 and 2 in its columns.
TEST(MemoryReportTest, ListsEveryRegisteredHeapUnderTheTitle)
{
    Mem::cQelPassThroughHeap unnamed;
    ASSERT_TRUE(unnamed.init("", 3 * 1024));
    void* block = unnamed.alloc(1024);

    std::string report;
    {
        cDebugCapture capture(true);
        ::testing::internal::CaptureStderr();
        Debug::showMemoryUsage("Report title");
        report = ::testing::internal::GetCapturedStderr();
    }
    // The block is freed only after the capture ends, so the captured report still counts it.
    unnamed.free(block, 1024);
    unnamed.shutdown();

    // rfind from position 0 is a prefix test: the report must begin with the title line.
    EXPECT_EQ(report.rfind("\n---- CURRENT MEMORY ---- Report title ----\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nUnknown                            1           2\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\nHcMainMemory   "), std::string::npos) << report;
}
} // namespace
