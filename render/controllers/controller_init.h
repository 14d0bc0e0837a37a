// Bring-up of the remotes' libraries, once from main before anything reads a
// controller: the remote library gets an allocator over a heap of its own in
// the second memory area, then the remote input library starts. Reading the
// remotes afterwards is the input service's business.
#pragma once

#include <cstdint>

#include "foundation/memory/heaps/dynamic_heap.h"

// One Wii Remote object: only these fields are ever initialised.
class cHcGameWPadWii
{
public:
    float mFloats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mChannel = 0;
    int32_t mWords[2] = {0, 0};
};

// A classic pad object: holds nothing that is initialised.
class cHcGamePadWii
{
};

class cHcInputManagerWii
{
public:
    static constexpr int kSlots = 4;
    // Clears the slots, numbers the remotes, makes "WPadMemory" of twice the
    // remote library's work memory in the second memory area, registers
    // alloc32/free32 and starts the remote input library.
    void init();

    uint8_t mSlotFlags[kSlots] = {};
    cHcGamePadWii mPads[kSlots];
    cHcGameWPadWii mRemotes[kSlots];
    uint32_t mWord = 0;
};

// Spelled as the rest of the code names it.
extern cFxMemoryHeapDynamic gInputManangerHeap;
extern cHcInputManagerWii gInputManagerWii;

// The allocator handed to the remote library, over gInputManangerHeap.
void* alloc32(unsigned long size);
uint8_t free32(void* p);

// Neither argument is read.
void hcControllerInit(void* allocator, void* deallocator);
