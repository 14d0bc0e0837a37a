// Allocation churn on the binned heap against the C library's malloc and free:
// 4,096 live blocks, and every iteration replaces one of them (free, then
// allocate a block of a new size). Two size ranges: 16 to 1,039 bytes and 16
// to 128 bytes. Three allocators replay the same scripted sequence of slots
// and sizes: the plain binned heap, the game's heap path (the game's wrapper
// over a thread-safe binned heap, uncontended) and malloc. A reallocation
// mix (`…ReallocMix`) keeps the same 4,096 live blocks and resizes one per
// iteration by a random factor between a half and two (16 to 4,096 bytes,
// drawn from the project's generator), on the same three allocators.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "foundation/maths/random.h"
#include "foundation/memory/heaps/binned_heap.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_wrappers.h"

namespace
{
constexpr int kLiveBlocks = 4096;
constexpr int kScriptLength = 1 << 16; // a power of two, replayed in a loop
constexpr int kRegionSize = 32 << 20;

struct sChurnScript
{
    std::vector<uint32_t> slots;
    std::vector<int> sizes;
};

sChurnScript makeScript(int smallest, int largest)
{
    sChurnScript s;
    std::mt19937 random(20240601);
    std::uniform_int_distribution<uint32_t> slot(0, kLiveBlocks - 1);
    std::uniform_int_distribution<int> size(smallest, largest);
    for (int i = 0; i < kScriptLength; ++i)
    {
        s.slots.push_back(slot(random));
        s.sizes.push_back(size(random));
    }
    return s;
}

const sChurnScript& churnScript(int largest)
{
    static const sChurnScript wide = makeScript(16, 1039);
    static const sChurnScript small = makeScript(16, 128);
    return largest == 128 ? small : wide;
}

struct cMallocAllocator
{
    void* alloc(int size) { return std::malloc(static_cast<size_t>(size)); }
    void free(void* p, int) { std::free(p); }
    void* realloc(void* p, int, int size) { return std::realloc(p, static_cast<size_t>(size)); }
};

// Calls a heap of type tHeap; through the heap interface for cFxMemoryHeap,
// as the game's callers do.
template <class tHeap> struct tHeapAllocator
{
    explicit tHeapAllocator(tHeap& heap) : mHeap(heap) {}
    void* alloc(int size) { return mHeap.alloc(size); }
    void free(void* p, int size) { mHeap.free(p, size); }
    void* realloc(void* p, int oldSize, int size) { return mHeap.realloc(p, oldSize, size); }
    tHeap& mHeap;
};

template <class tAllocator> void churn(benchmark::State& state, tAllocator& allocator)
{
    const sChurnScript& script = churnScript(static_cast<int>(state.range(0)));
    std::vector<void*> blocks(kLiveBlocks);
    std::vector<int> sizes(kLiveBlocks);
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
        allocator.free(blocks[slot], sizes[slot]);
        void* p = allocator.alloc(size);
        if (p == nullptr)
        {
            state.SkipWithError("allocation failed");
            break;
        }
        static_cast<volatile char*>(p)[0] = 1;
        blocks[slot] = p;
        sizes[slot] = size;
    }
    for (int i = 0; i < kLiveBlocks; ++i)
        allocator.free(blocks[i], sizes[i]);
    state.SetItemsProcessed(state.iterations());
}

// Each step's slot and the factor its block is resized by, scripted once.
struct sReallocScript
{
    std::vector<uint32_t> slots;
    std::vector<float> factors;
};

const sReallocScript& reallocScript()
{
    static const sReallocScript script = []
    {
        // The project's 15-bit generator, restarted so the script is the same
        // on every run.
        sReallocScript s;
        FxSRand(20261213);
        for (int i = 0; i < kScriptLength; ++i)
        {
            s.slots.push_back(static_cast<uint32_t>(FxRand() % kLiveBlocks));
            const float exponent =
                2.0f * static_cast<float>(FxRand()) / static_cast<float>(kFxRandMax) - 1.0f;
            s.factors.push_back(std::exp2(exponent));
        }
        return s;
    }();
    return script;
}

template <class tAllocator> void reallocMix(benchmark::State& state, tAllocator& allocator)
{
    const sReallocScript& script = reallocScript();
    std::vector<void*> blocks(kLiveBlocks);
    std::vector<int> sizes(kLiveBlocks);
    for (int i = 0; i < kLiveBlocks; ++i)
    {
        sizes[i] = 16 + (i * 37) % 1024;
        blocks[i] = allocator.alloc(sizes[i]);
    }
    size_t step = 0;
    for (auto _ : state)
    {
        const uint32_t slot = script.slots[step];
        const int wanted = static_cast<int>(static_cast<float>(sizes[slot]) * script.factors[step]);
        const int size = wanted < 16 ? 16 : wanted > 4096 ? 4096 : wanted;
        step = (step + 1) & (kScriptLength - 1);
        void* p = allocator.realloc(blocks[slot], sizes[slot], size);
        if (p == nullptr)
        {
            state.SkipWithError("reallocation failed");
            break;
        }
        static_cast<volatile char*>(p)[size - 1] = 1;
        blocks[slot] = p;
        sizes[slot] = size;
    }
    for (int i = 0; i < kLiveBlocks; ++i)
        allocator.free(blocks[i], sizes[i]);
    state.SetItemsProcessed(state.iterations());
}

// Runs `body` on a plain binned heap over a region of its own.
template <class tBody> void onBinnedHeap(benchmark::State& state, tBody body)
{
    void* region = std::malloc(kRegionSize);
    cFxMemoryHeapBinned heap;
    if (!heap.init("Churn", region, kRegionSize))
    {
        state.SkipWithError("heap set-up failed");
        std::free(region);
        return;
    }
    tHeapAllocator<cFxMemoryHeapBinned> allocator(heap);
    body(allocator);
    heap.shutdown();
    std::free(region);
}

// Runs `body` on a game heap carved from a root, as the heap table makes them.
template <class tBody> void onGameHeap(benchmark::State& state, tBody body)
{
    cFxMemoryHeapPassThru root;
    Mem::cQelBinnedHeap heap;
    if (!root.init("Root", kRegionSize + (1 << 20)) || !heap.init("Churn", &root, kRegionSize))
    {
        state.SkipWithError("heap set-up failed");
        return;
    }
    tHeapAllocator<cFxMemoryHeap> allocator(heap);
    body(allocator);
    heap.shutdown();
    root.shutdown();
}

void BM_BinnedHeapReallocMix(benchmark::State& state)
{
    onBinnedHeap(state, [&state](auto& allocator) { reallocMix(state, allocator); });
}

void BM_GameHeapReallocMix(benchmark::State& state)
{
    onGameHeap(state, [&state](auto& allocator) { reallocMix(state, allocator); });
}

void BM_MallocReallocMix(benchmark::State& state)
{
    cMallocAllocator allocator;
    reallocMix(state, allocator);
}

void BM_BinnedHeapChurn(benchmark::State& state)
{
    onBinnedHeap(state, [&state](auto& allocator) { churn(state, allocator); });
}

void BM_GameHeapChurn(benchmark::State& state)
{
    onGameHeap(state, [&state](auto& allocator) { churn(state, allocator); });
}

void BM_MallocChurn(benchmark::State& state)
{
    cMallocAllocator allocator;
    churn(state, allocator);
}
} // namespace

// The argument is the largest block size.
BENCHMARK(BM_BinnedHeapChurn)->Arg(1039)->Arg(128);
BENCHMARK(BM_GameHeapChurn)->Arg(1039)->Arg(128);
BENCHMARK(BM_MallocChurn)->Arg(1039)->Arg(128);
BENCHMARK(BM_BinnedHeapReallocMix);
BENCHMARK(BM_GameHeapReallocMix);
BENCHMARK(BM_MallocReallocMix);
