// The memory report: its lines, their order, the free megabytes, and that
// it says nothing while debug stream 0 is off.

#include "services/debug/memory_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/heap_wrappers.h"
#include "tests/game/debug_capture_test_support.h"

namespace
{

// The report of `title` as printed on the report channel.
std::string report(const char* title)
{
    cDebugCapture capture(true);
    ::testing::internal::CaptureStderr();
    Debug::showMemoryUsage(title);
    return ::testing::internal::GetCapturedStderr();
}

// The heap lines of a report: name and the six figures.
struct sLine
{
    std::string mName;
    long long mFigures[6];
};

std::vector<sLine> heapLines(const std::string& text)
{
    std::vector<sLine> lines;
    std::istringstream in(text.substr(text.find("ALLOCS")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.find("BIGGEST") == std::string::npos)
    {
        if (line.empty())
            continue;
        sLine parsed;
        parsed.mName = line.substr(0, 24);
        parsed.mName.erase(parsed.mName.find_last_not_of(' ') + 1);
        std::istringstream figures(line.substr(24));
        std::string dash;
        figures >> parsed.mFigures[0] >> parsed.mFigures[1] >> parsed.mFigures[2] >> parsed.mFigures[3] >>
            parsed.mFigures[4] >> dash >> parsed.mFigures[5];
        lines.push_back(parsed);
    }
    return lines;
}

TEST(MemoryReportTest, HeapLinesInTheReportsFormatsWithTruncatedKilobytesByDescendingPeak)
{
    Mem::cQelPassThroughHeap unnamed;
    ASSERT_TRUE(unnamed.init("", 3 * 1024 + 700));
    Mem::cQelPassThroughHeap busy;
    ASSERT_TRUE(busy.init("ReportBusy", 1 << 30));
    void* small = unnamed.alloc(1536);
    void* large = busy.alloc(600 * 1024);
    busy.free(busy.alloc(200 * 1024), 200 * 1024);

    const std::string text = report("Report title");
    unnamed.free(small, 1536);
    busy.free(large, 600 * 1024);
    busy.shutdown();
    unnamed.shutdown();

    EXPECT_EQ(text.rfind("\n---- CURRENT MEMORY ---- Report title ----\n", 0), 0u) << text;
    EXPECT_NE(
        text.find("HEAP NAME                  USED (kb)   FREE (kb)  TOTAL (kb)   PEAK (kb)  WASTED (kb)  -"
                  "      ALLOCS\n\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\n---- BIGGEST ALLOCATIONS (SESSION) ---- \n\n"), std::string::npos) << text;
    // 1536 bytes used of 3772: 1 kb used, 2 kb free, 3 kb in all; the
    // divisions truncate.
    EXPECT_NE(
        text.find(
            "\nUnknown                            1           2           3           1           2  -  "
            "         1\n"),
        std::string::npos)
        << text;

    const std::vector<sLine> lines = heapLines(text);
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i - 1].mFigures[3], lines[i].mFigures[3])
            << lines[i].mName << " after " << lines[i - 1].mName;
    bool busyFound = false;
    for (const sLine& line : lines)
        if (line.mName == "ReportBusy")
        {
            busyFound = true;
            EXPECT_EQ(line.mFigures[0], 600);
            EXPECT_EQ(line.mFigures[1], 1024 * 1024 - 600);
            EXPECT_EQ(line.mFigures[3], 800) << "the peak of 800 kb";
            EXPECT_EQ(line.mFigures[4], 1024 * 1024 - 800);
            EXPECT_EQ(line.mFigures[5], 1) << "one block is allocated";
        }
    EXPECT_TRUE(busyFound);
}

TEST(MemoryReportTest, SaysNothingWhileStreamZeroIsOff)
{
    ::testing::internal::CaptureStderr();
    Debug::showMemoryUsage("unseen");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(MemoryReportTest, FreeMegabytesStopAtTheFirstEmptySlotWhileTheReportListsTheHeapsBeyond)
{
    const float before = Debug::getMegabytesFree();
    Mem::cQelPassThroughHeap gap;
    ASSERT_TRUE(gap.init("ReportGap", 1024));
    Mem::cQelPassThroughHeap beyond;
    ASSERT_TRUE(beyond.init("ReportBeyond", 1 << 30));
    gap.shutdown();

    const float after = Debug::getMegabytesFree();
    const std::string text = report("gap");
    beyond.shutdown();
    EXPECT_NEAR(after, before, 1.0f) << "the 1024 free megabytes beyond the gap are not counted";
    EXPECT_NE(text.find("\nReportBeyond  "), std::string::npos) << text;
}

} // namespace
