// Where shader objects live: the main heap, which the group loader and the
// registry's removal redirect to the registry's shader heap for their whole
// run, so that a shader and everything it allocates while it loads (passes,
// stages, tables) come from and return to that heap.
#pragma once

#include <cstddef>

class cFxMemoryHeap;

// Makes gHcMainMemory designate `heap` for the scope. Thread-safe mode holds
// the main-heap pointer's lock for the whole scope, which keeps other threads'
// main-heap allocations and other loaders' redirections waiting until it ends.
class cHcShaderHeapScope
{
public:
    cHcShaderHeapScope(cFxMemoryHeap* heap, bool threadSafe);
    ~cHcShaderHeapScope();
    cHcShaderHeapScope(const cHcShaderHeapScope&) = delete;
    cHcShaderHeapScope& operator=(const cHcShaderHeapScope&) = delete;

private:
    cFxMemoryHeap* mSaved;
    bool mThreadSafe;
};

// 16-byte-aligned blocks of the current main heap. Running out stops the
// program with a message naming `what` and the heap: a shader half built is
// of no use.
void* hcShaderAlloc(std::size_t bytes, const char* what);
// Frees into the current main heap; null does nothing.
void hcShaderFree(void* block, std::size_t bytes);

template <class T> T* hcShaderAllocArray(int count, const char* what)
{
    return count > 0 ? static_cast<T*>(hcShaderAlloc(sizeof(T) * static_cast<std::size_t>(count), what))
                     : nullptr;
}

template <class T> void hcShaderFreeArray(T* block, int count)
{
    if (block != nullptr)
        hcShaderFree(block, sizeof(T) * static_cast<std::size_t>(count));
}
