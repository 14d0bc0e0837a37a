/*
 * Brings the remotes up in a fixed order: slots cleared and each remote given its channel number,
 * then a heap of its own for the remote library, then that library's allocator hooks, and only
 * then the remote input library.
 */
#include "render/controllers/controller_init.h"

#include "foundation/memory/memory_config.h"
#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad.h"

cFxMemoryHeapDynamic gInputManangerHeap;
cHcInputManagerWii gInputManagerWii;

void* alloc32(unsigned long size)
{
    return gInputManangerHeap.alloc(static_cast<int>(size));
}

uint8_t free32(void* p)
{
    gInputManangerHeap.free(p, 0);
    return 1;
}

void cHcInputManagerWii::init()
{
    for (int i = 0; i < kSlots; ++i)
    {
        mSlotFlags[i] = 0;
        mRemotes[i].mChannel = i;
    }
    mWord = 0;
    gInputManangerHeap.init("WPadMemory", gHcMem2Memory, static_cast<int>(2 * WPADGetWorkMemorySize()));
    WPADRegisterAllocator(alloc32, free32);
    KPADInit();
}

void hcControllerInit(void*, void*)
{
    gInputManagerWii.init();
}
