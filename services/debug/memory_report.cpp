#include "services/debug/memory_report.h"

#include <cstdio>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/threads/mutex.h"
#include "game/heap_wrappers.h"

namespace Debug
{

namespace
{
constexpr int kLineSize = 1024;
constexpr int kReportStream = 0;

// Static storage: the report must not allocate. The lock keeps two reports
// (an out-of-memory report on another thread) from sharing the entries.
sDebugMem gDebugMem;
cFxMutex gReportLock;
} // namespace

void sSnapshotEntry::initFromHeap(const cFxMemoryHeap& heap)
{
    mName = heap.getName() != nullptr ? heap.getName() : "";
    mUsed = heap.getUsedBytes();
    mFree = heap.getFreeBytes();
    // A heap outside the wrappers keeps no peak: its use now is the least its
    // peak was. The wrappers note theirs after each operation, and a use read
    // while another thread's operation is under way may be ahead of it.
    mPeak = mUsed;
    mAllocs = 0;
    if (const auto* helper = dynamic_cast<const Mem::cQelHeapHelper*>(&heap))
    {
        const int peak = helper->getPeakBytes();
        mPeak = peak > mUsed ? peak : mUsed;
        mAllocs = helper->getAllocCount();
    }
}

void sSnapshotEntry::fillBuffer(char* buffer, int size) const
{
    std::snprintf(buffer, size_t(size), "%-24s  %10d  %10d  %10d  %10d  %10d  -  %10d\n",
                  mName[0] != '\0' ? mName : "Unknown", mUsed / 1024, mFree / 1024, (mUsed + mFree) / 1024,
                  mPeak / 1024, (mUsed + mFree - mPeak) / 1024, mAllocs);
}

void initDebug()
{
    gDebugMem.mAllocationLineCount = 0;
}

void outputLegend()
{
    char line[kLineSize];
    std::snprintf(line, sizeof(line), "%-24s  %10s  %10s  %10s  %10s  %10s  -  %10s\n\n", "HEAP NAME",
                  "USED (kb)", "FREE (kb)", "TOTAL (kb)", "PEAK (kb)", "WASTED (kb)", "ALLOCS");
    cDebugStream::outputString(kReportStream, "%s", line);
}

void showMemoryUsage(const char* title)
{
    gReportLock.wait();
    char line[kLineSize];
    std::snprintf(line, sizeof(line), "\n---- CURRENT MEMORY ---- %s ----\n", title != nullptr ? title : "");
    cDebugStream::outputString(kReportStream, "%s", line);
    outputLegend();

    sSnapshotEntry* entries = gDebugMem.mSnapshots[0].mEntries;
    int count = 0;
    for (int slot = 0; slot < cFxMemoryManager::kMaxHeaps; ++slot)
        if (const cFxMemoryHeap* heap = gFxMemManager.getHeap(slot))
            entries[count++].initFromHeap(*heap);
    // An exchange sort, ascending by peak, printed from the last entry.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (entries[j].mPeak < entries[i].mPeak)
            {
                const sSnapshotEntry swapped = entries[i];
                entries[i] = entries[j];
                entries[j] = swapped;
            }
    for (int i = count - 1; i >= 0; --i)
    {
        entries[i].fillBuffer(line, sizeof(line));
        cDebugStream::outputString(kReportStream, "%s", line);
    }

    cDebugStream::outputString(kReportStream, "%s", "\n---- BIGGEST ALLOCATIONS (SESSION) ---- \n");
    for (int i = gDebugMem.mAllocationLineCount - 1; i >= 0; --i)
        cDebugStream::outputString(kReportStream, "%s", gDebugMem.mAllocationLines[i]);
    cDebugStream::outputString(kReportStream, "%s", "\n");
    gReportLock.release();
}

void showMemoryUsage(const cFxString<char>& title)
{
    showMemoryUsage(title.getCStr());
}

float getMegabytesFree()
{
    long long free = 0;
    for (int slot = 0; slot < cFxMemoryManager::kMaxHeaps; ++slot)
    {
        const cFxMemoryHeap* heap = gFxMemManager.getHeap(slot);
        if (heap == nullptr)
            break;
        free += heap->getFreeBytes();
    }
    return float(double(free) / 1048576.0);
}

} // namespace Debug
