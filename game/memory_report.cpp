/*
 * Walks every heap slot of the memory manager and prints, on debug stream 0, a title line and one
 * line per present heap with its name, used and free kilobytes.
 */
#include "game/memory_report.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_manager.h"

namespace Debug
{

void showMemoryUsage(const char* title)
{
    cDebugStream::outputString(0, "\n---- CURRENT MEMORY ---- %s ----\n", title ? title : "");
    for (int i = 0; i < cFxMemoryManager::kMaxHeaps; ++i)
    {
        cFxMemoryHeap* heap = gFxMemManager.getHeap(i);
        if (heap == nullptr)
            continue;
        const char* name = heap->getName();
        // The integer division truncates, so 1500 used bytes print as 1 and anything under 1024 as
        // 0.
        cDebugStream::outputString(0, "%-24s  %10d  %10d\n", (name && name[0]) ? name : "Unknown",
                                   heap->getUsedBytes() / 1024, heap->getFreeBytes() / 1024);
    }
}

} // namespace Debug
