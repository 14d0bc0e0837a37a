/*
 * Implements the main-heap redirection and the aligned allocation helpers that shader objects and
 * their tables use. cHcShaderHeapScope saves gHcMainMemory, points it at the given heap and
 * restores it when destroyed. hcShaderAlloc and hcShaderFree use whatever the main heap designates
 * at the time they run, so a block must be freed under the same redirection it was allocated
 * under.
 */
#include <climits>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "render/shaders/shader_heap_internal.h"

namespace
{
constexpr int kShaderAlignment = 16;
}

cHcShaderHeapScope::cHcShaderHeapScope(cFxMemoryHeap* heap, bool threadSafe) : mThreadSafe(threadSafe)
{
    // The lock is taken before the pointer is read, so saving and swapping it cannot interleave
    // with another holder of the lock.
    if (mThreadSafe)
        gHcMainMemory.lockPointer();
    mSaved = gHcMainMemory;
    gHcMainMemory = heap;
}

cHcShaderHeapScope::~cHcShaderHeapScope()
{
    gHcMainMemory = mSaved;
    if (mThreadSafe)
        gHcMainMemory.unlockPointer();
}

void* hcShaderAlloc(std::size_t bytes, const char* what)
{
    cFxMemoryHeap* heap = gHcMainMemory;
    if (heap == nullptr)
        cDebugStream::stopMsg("Shaders: no main heap for %s (%zu bytes)", what, bytes);
    // A size over INT_MAX cannot be passed to allocAligned's int parameter, so it is treated like
    // a failed allocation.
    void* block = bytes <= static_cast<std::size_t>(INT_MAX)
                      ? heap->allocAligned(static_cast<int>(bytes), kShaderAlignment)
                      : nullptr;
    // Through the assertion handler, so that a group load refuses the file
    // (a count beyond anything the file holds) instead of the program ending.
    FxAssertMsg(block != nullptr, "Shaders: heap '%s' has no room for %s (%zu bytes)", heap->getName(), what,
                bytes);
    // Reached only if the assertion handler returns, so a failed allocation never comes back to
    // the caller.
    if (block == nullptr)
        cDebugStream::stopMsg("Shaders: heap '%s' has no room for %s (%zu bytes)", heap->getName(), what,
                              bytes);
    return block;
}

void hcShaderFree(void* block, std::size_t bytes)
{
    if (block != nullptr)
        static_cast<cFxMemoryHeap*>(gHcMainMemory)->freeAligned(block, static_cast<int>(bytes));
}
