// The memory report: its lines, their order, the allocation counts and peaks
// it shows, the free megabytes, and that it says nothing while debug stream 0
// is off.

#include "services/debug/memory_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/heaps/stack_heap.h"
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

const sLine* lineOf(const std::vector<sLine>& lines, const std::string& name)
{
    for (const sLine& line : lines)
        if (line.mName == name)
            return &line;
    return nullptr;
}

// Every heap of a report shows a peak of at least its use.
void expectPeaksNotBelowUse(const std::vector<sLine>& lines, const std::string& when)
{
    for (const sLine& line : lines)
        EXPECT_GE(line.mFigures[3], line.mFigures[0]) << line.mName << " after " << when;
}

// The blocks one heap of the table below holds. `a` grows twice: first it
// moves (b, or c, lies after it), then, the last block of its heap, it grows
// where it is.
struct sHeld
{
    cFxMemoryHeap* mHeap = nullptr;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    void* d = nullptr;
    bool mMoved = false;
};

struct sStep
{
    const char* mWhat;
    void (*mApply)(sHeld&);
    // ALLOCS of the binned, stack and pass-through wrappers after the step.
    int mAllocs[3];
};

// The stack and pass-through kinds reallocate no block (null), and the
// pass-through kind has no aligned reallocation (null, the block kept).
const sStep kSteps[] = {
    {"alloc a", [](sHeld& h) { h.a = h.mHeap->alloc(64); }, {1, 1, 1}},
    {"realloc b from null", [](sHeld& h) { h.b = h.mHeap->realloc(nullptr, 0, 64); }, {2, 1, 1}},
    {"alloc c", [](sHeld& h) { h.c = h.mHeap->alloc(64); }, {3, 2, 2}},
    {"realloc a, moving",
     [](sHeld& h)
     {
         void* moved = h.mHeap->realloc(h.a, 64, 4096);
         h.mMoved = moved != h.a;
         h.a = moved;
     },
     {3, 2, 2}},
    {"realloc a, growing", [](sHeld& h) { h.a = h.mHeap->realloc(h.a, 4096, 256 * 1024); }, {3, 2, 2}},
    {"allocAligned d", [](sHeld& h) { h.d = h.mHeap->allocAligned(100, 64); }, {4, 3, 3}},
    {"reallocAligned d",
     [](sHeld& h)
     {
         if (void* moved = h.mHeap->reallocAligned(h.d, 100, 1000, 64))
             h.d = moved;
     },
     {4, 3, 3}},
    {"free a", [](sHeld& h) { h.mHeap->free(h.a, 256 * 1024); }, {3, 2, 2}},
    {"free b", [](sHeld& h) { h.mHeap->free(h.b, 64); }, {2, 2, 2}},
    {"free c", [](sHeld& h) { h.mHeap->free(h.c, 64); }, {1, 1, 1}},
    {"freeAligned d", [](sHeld& h) { h.mHeap->freeAligned(h.d, 1000); }, {0, 0, 0}},
};

// ALLOCS counts the blocks in use, however they were made and released, and
// no heap shows a peak below its use: the wrappers' heaps, whose use grows
// in a reallocation too, and the plain root they are carved from, which
// keeps no peak.
TEST(MemoryReportTest, AllocsCountTheBlocksInUseAndNoPeakIsBelowItsUse)
{
    cFxMemoryHeapPassThru root;
    ASSERT_TRUE(root.init("ReportRoot", 1 << 24));
    Mem::cQelBinnedHeap binned;
    ASSERT_TRUE(binned.init("ReportBinned", &root, 1 << 20));
    Mem::cQelStackHeap stack;
    ASSERT_TRUE(stack.init("ReportStack", &root, 1 << 20, cFxMemoryHeapStack::eFreePolicyReleaseBlocks,
                           cFxMemoryHeapStack::eShutdownPolicyDefault));
    Mem::cQelPassThroughHeap passThrough;
    ASSERT_TRUE(passThrough.init("ReportPassThrough", 1 << 20));
    const char* const names[3] = {"ReportBinned", "ReportStack", "ReportPassThrough"};
    sHeld held[3];
    held[0].mHeap = &binned;
    held[1].mHeap = &stack;
    held[2].mHeap = &passThrough;

    for (const sStep& step : kSteps)
    {
        for (sHeld& heap : held)
            step.mApply(heap);
        const std::vector<sLine> lines = heapLines(report(step.mWhat));
        for (int k = 0; k < 3; ++k)
        {
            const sLine* line = lineOf(lines, names[k]);
            ASSERT_NE(line, nullptr) << names[k];
            EXPECT_EQ(line->mFigures[5], step.mAllocs[k]) << names[k] << " after " << step.mWhat;
        }
        const sLine* rootLine = lineOf(lines, "ReportRoot");
        ASSERT_NE(rootLine, nullptr);
        EXPECT_EQ(rootLine->mFigures[0], 2 * 1024) << "the two carved heaps";
        EXPECT_EQ(rootLine->mFigures[5], 0) << "a heap outside the wrappers counts no blocks";
        expectPeaksNotBelowUse(lines, step.mWhat);
    }
    EXPECT_TRUE(held[0].mMoved) << "the binned block moved";
    EXPECT_TRUE(held[1].mMoved) << "the stack block moved";

    passThrough.shutdown();
    stack.shutdown();
    binned.shutdown();
    root.shutdown();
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
