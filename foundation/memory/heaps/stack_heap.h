#pragma once

#include <cstdint>

#include "foundation/memory/heaps/memory_heap.h"

// Heap kind 2: a double-ended stack on a region of its own. Blocks come from
// the bottom end (growing up) or the top end (growing down):
//
//   size word (data size n | 1 while in use) | n data bytes | footer (n)
//
// Words are 32 bits. Data sizes are multiples of kDataAlignment and every
// block is placed so that its data starts on that alignment; the gaps this
// leaves (and the tails of blocks shrunk in place) hold fill words, which
// count as housekeeping. A free inside an end leaves a hole that is reclaimed
// once the blocks beyond it are freed; marks release whole sequences at once.
class cFxMemoryHeapStack : public cFxMemoryHeap
{
public:
    static constexpr int kHeapKind = 2;
    static constexpr int kDataAlignment = 8;
    static constexpr int kWordBytes = 4;
    static constexpr int kBlockHousekeeping = 2 * kWordBytes; // size word and footer
    static constexpr uint32_t kFillWord = 0xA1A1A1A1u;

    // Policies 0, 1 and 2 ignore every free; any other value releases blocks.
    enum eFreePolicy : int
    {
        eFreePolicyIgnoreFrees = 0,
        eFreePolicyReleaseBlocks = 4,
    };
    // Stored and read by nothing.
    enum eShutdownPolicy : int
    {
        eShutdownPolicyDefault = 1,
    };

    cFxMemoryHeapStack();

    // Takes its region from `parent`.
    bool init(const char* name, cFxMemoryHeap* parent, int size, eFreePolicy freePolicy,
              eShutdownPolicy shutdownPolicy);
    // Works on a region of the caller's; neither is checked.
    bool init(const char* name, void* region, int size, eFreePolicy freePolicy,
              eShutdownPolicy shutdownPolicy);

    bool shutdown() override;
    void* alloc(int size) override;
    void free(void* p, int size) override;
    void* realloc(void* p, int oldSize, int newSize) override;
    void* allocAligned(int size, int alignment) override;
    void freeAligned(void* p, int size) override;
    void* reallocAligned(void* p, int oldSize, int newSize, int alignment) override;
    bool validate() const override;
    // Visits the bottom blocks in use; top blocks are not visited.
    void forAllAllocated(tAllocatedBlockFunction fn, void* context) override;
    bool isInAllocatedRange(void* p, int size) override;
    bool isStackHeap() override;

    virtual void* alloc(int size, bool top);
    virtual void free(void* p, int size, bool top);

    // The bottom end's position as an offset from the region's start (0 when
    // not initialised); restoreToMark releases every bottom block above it.
    int mark() const;
    bool restoreToMark(int mark);

protected:
    bool setUp(const char* name, void* region, int size, cFxMemoryHeap* parent);
    void clearRegion();
    signed char* regionEnd() const;
    void* allocBlock(int size, bool top, int alignment);
    bool isValidBlock(const signed char* block) const;
    bool resizeInPlace(signed char* block, int size);
    void* reallocBlock(void* p, int oldSize, int newSize, int alignment);
    void releaseTopBlocks();
    void releaseBottomBlocks();

    signed char* mRegion;
    int mRegionSize;
    signed char* mBottom;     // first byte above the bottom blocks
    signed char* mLastBottom; // highest bottom block, or null
    signed char* mTop;        // first byte of the top blocks
    int mTopBytes;            // data, housekeeping and fill words of the top end
    eFreePolicy mFreePolicy;
    eShutdownPolicy mShutdownPolicy;
};
