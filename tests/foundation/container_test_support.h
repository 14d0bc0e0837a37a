#pragma once

// Test support for the container tests: a heap over malloc that can be given
// a byte budget and fills fresh blocks with a pattern, and a tidy-up callback
// that shows the fatal stop's text to death tests.

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace container_test
{

class cTestHeap : public cFxMemoryHeap
{
public:
    static constexpr unsigned char kFillPattern = 0xCD;

    explicit cTestHeap(int budget = 1 << 30) : mBudget(budget) { mInitialised = true; }
    ~cTestHeap() override
    {
        for (auto& block : mBlocks)
            std::free(block.first);
    }

    bool shutdown() override
    {
        ++mShutdownCalls;
        return true;
    }
    void* alloc(int size) override
    {
        ++mAllocCalls;
        if (size <= 0 || mUsed + size > mBudget)
            return nullptr;
        void* p = std::malloc(size);
        std::memset(p, kFillPattern, size);
        mBlocks[p] = size;
        mUsed += size;
        return p;
    }
    void free(void* p, int size) override
    {
        if (p == nullptr)
            return;
        auto it = mBlocks.find(p);
        if (it == mBlocks.end() || it->second != size)
        {
            ++mBadFrees;
            return;
        }
        mUsed -= size;
        mBlocks.erase(it);
        std::free(p);
    }
    void* realloc(void*, int, int) override { return nullptr; }
    void* allocAligned(int size, int) override { return alloc(size); }
    void freeAligned(void* p, int size) override { free(p, size); }
    void* reallocAligned(void*, int, int, int) override { return nullptr; }
    bool validate() const override { return true; }
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override
    {
        for (auto& block : mBlocks)
            fn(block.first, block.second, context);
    }

    int getBlockCount() const { return static_cast<int>(mBlocks.size()); }
    int getUsed() const { return mUsed; }
    int getAllocCalls() const { return mAllocCalls; }
    int getBadFrees() const { return mBadFrees; }
    int getShutdownCalls() const { return mShutdownCalls; }
    void setBudget(int budget) { mBudget = budget; }

private:
    int mBudget;
    int mUsed = 0;
    int mAllocCalls = 0;
    int mBadFrees = 0;
    int mShutdownCalls = 0;
    std::map<void*, int> mBlocks;
};

// Installed inside a death test so that the stop text reaches stderr, where
// the death test's pattern can match it.
inline void showStopText()
{
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

inline void installStopReporter()
{
    cDebugStream::mTidyupCallback = &showStopText;
}

} // namespace container_test
