// Allocation churn on the binned heap against the C library's malloc and free:
// 4,096 live blocks of 16 to 1,039 bytes, and every iteration replaces one of
// them (free, then allocate a block of a new size). Both sides replay the same
// scripted sequence of slots and sizes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "foundation/memory/binned_heap.h"

namespace
{
constexpr int kLiveBlocks = 4096;
constexpr int kSmallestBlock = 16;
constexpr int kLargestBlock = 1039;
// Must stay a power of two, because the loop wraps its step by masking with kScriptLength - 1.
// With 65,536 entries, step 65,535 masks back to 0.
constexpr int kScriptLength = 1 << 16; // a power of two, replayed in a loop
// 32 << 20 is 33,554,432 bytes for the binned heap. At most 4,096 × 1,039 = 4,255,744 bytes are
// live at once.
constexpr int kRegionSize = 32 << 20;

struct sChurnScript
{
    std::vector<uint32_t> slots;
    std::vector<int> sizes;
};

const sChurnScript& churnScript()
{
    // The function-local static is built once, on first use, from a fixed seed. Both benchmarks
    // therefore replay the identical sequence.
    static const sChurnScript script = []
    {
        sChurnScript s;
        std::mt19937 random(20240601);
        // uniform_int_distribution includes both bounds, so slots run 0 to 4,095 and sizes run 16
        // to 1,039.
        std::uniform_int_distribution<uint32_t> slot(0, kLiveBlocks - 1);
        std::uniform_int_distribution<int> size(kSmallestBlock, kLargestBlock);
        for (int i = 0; i < kScriptLength; ++i)
        {
            s.slots.push_back(slot(random));
            s.sizes.push_back(size(random));
        }
        return s;
    }();
    return script;
}

struct cMallocAllocator
{
    void* alloc(int size) { return std::malloc(static_cast<size_t>(size)); }
    // The size is ignored because malloc tracks it. The binned heap's free needs it, which is why
    // churn keeps every block's size.
    void free(void* p, int) { std::free(p); }
};

struct cBinnedAllocator
{
    explicit cBinnedAllocator(cFxMemoryHeapBinned& heap) : mHeap(heap) {}
    void* alloc(int size) { return mHeap.alloc(size); }
    void free(void* p, int size) { mHeap.free(p, size); }
    // This is held by reference, so the adaptor must not outlive the heap it wraps.
    cFxMemoryHeapBinned& mHeap;
};

template <class tAllocator> void churn(benchmark::State& state, tAllocator& allocator)
{
    const sChurnScript& script = churnScript();
    std::vector<void*> blocks(kLiveBlocks);
    std::vector<int> sizes(kLiveBlocks);
    // The first 4,096 script sizes seed the live set. The timed loop starts again from entry 0, so
    // those sizes are reused.
    for (int i = 0; i < kLiveBlocks; ++i)
    {
        sizes[i] = script.sizes[i];
        blocks[i] = allocator.alloc(sizes[i]);
    }
    size_t step = 0;
    for (auto _ : state)
    {
        const uint32_t slot = script.slots[step];
        const int size = script.sizes[step];
        step = (step + 1) & (kScriptLength - 1);
        // Freeing before allocating keeps exactly 4,096 blocks live, and lets the allocator reuse
        // the block it just got back.
        allocator.free(blocks[slot], sizes[slot]);
        void* p = allocator.alloc(size);
        if (p == nullptr)
        {
            state.SkipWithError("allocation failed");
            break;
        }
        // The write goes through a volatile pointer, so it cannot be dropped. Each new block is
        // really touched.
        static_cast<volatile char*>(p)[0] = 1;
        blocks[slot] = p;
        sizes[slot] = size;
    }
    // Every live block goes back to the allocator, which leaves the binned heap empty before
    // shutdown.
    for (int i = 0; i < kLiveBlocks; ++i)
        allocator.free(blocks[i], sizes[i]);
    // One item is one free-and-allocate pair.
    state.SetItemsProcessed(state.iterations());
}

void BM_BinnedHeapChurn(benchmark::State& state)
{
    void* region = std::malloc(kRegionSize);
    cFxMemoryHeapBinned heap;
    if (!heap.init("Churn", region, kRegionSize))
    {
        state.SkipWithError("heap set-up failed");
        std::free(region);
        return;
    }
    cBinnedAllocator allocator(heap);
    churn(state, allocator);
    // Shutdown comes only after churn has returned every block.
    heap.shutdown();
    std::free(region);
}

void BM_MallocChurn(benchmark::State& state)
{
    cMallocAllocator allocator;
    churn(state, allocator);
}
} // namespace

BENCHMARK(BM_BinnedHeapChurn);
BENCHMARK(BM_MallocChurn);
