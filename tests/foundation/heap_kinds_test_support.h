// Helpers shared by the tests of the heap kinds: heaps that leave the registry
// when the test ends, a recorder for the out-of-memory callback and a capture
// of the error lines the heaps print.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_manager.h"

// A heap that shuts down (or at least leaves the registry) when the test ends,
// so that no test leaves a dangling heap in the global registry.
template <class tHeap> class tScopedHeap : public tHeap
{
public:
    ~tScopedHeap() override
    {
        if (this->isInitialized())
            this->shutdown();
        gFxMemManager.removeHeapFromList(this);
    }
};

struct sOutOfMemoryRecord
{
    int calls = 0;
    cFxMemoryHeap* heap = nullptr;
    int size = 0;
};

inline void recordOutOfMemory(cFxMemoryHeap* heap, int size, void* data)
{
    sOutOfMemoryRecord* record = static_cast<sOutOfMemoryRecord*>(data);
    ++record->calls;
    record->heap = heap;
    record->size = size;
}

// The debug streams stay disabled, as in the program, except while a test
// reads the heaps' error lines: then stream 0 carries them to the report
// channel (standard error).
class HeapKindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        cDebugStream::init();
        cFxError::setError(0);
    }
    void TearDown() override { cDebugStream::init(); }

    template <class tFunction> std::string errorLines(tFunction&& function)
    {
        cDebugStream::setStreamEnabled(0, true);
        testing::internal::CaptureStderr();
        function();
        std::string lines = testing::internal::GetCapturedStderr();
        cDebugStream::setStreamEnabled(0, false);
        return lines;
    }
};

inline std::string formatted(const char* format, const char* name, const void* p)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, name, p);
    return text;
}
