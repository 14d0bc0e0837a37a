#include <gtest/gtest.h>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/controllers/controller_init.h"
#include "platform/wpad/wpad.h"
#include "platform/wpad/wpad_host.h"

namespace
{

// The bring-up runs once per program; the test gives it its own second
// memory area and watches the main heap.
TEST(ControllerInitTest, TheRemoteLibraryGetsTwiceItsWorkMemoryInItsOwnHeapAndAllocatesOnlyThere)
{
    WPADHostReset();
    cFxMemoryHeapPassThru mem2;
    ASSERT_TRUE(mem2.init("Mem2", 1 << 20));
    cFxMemoryHeap* savedMem2 = gHcMem2Memory;
    gHcMem2Memory = &mem2;
    const int mainBefore = gHcMainMemory->getUsedBytes();

    hcControllerInit(nullptr, nullptr);

    EXPECT_STREQ(gInputManangerHeap.getName(), "WPadMemory");
    // The whole heap is one region of the second memory area.
    EXPECT_GE(mem2.getUsedBytes(), static_cast<int>(2 * WPADGetWorkMemorySize()));
    EXPECT_LT(mem2.getUsedBytes(), static_cast<int>(2 * WPADGetWorkMemorySize()) + 64);
    void* work = WPADHostGetWorkMemory();
    ASSERT_NE(work, nullptr);
    EXPECT_GE(gInputManangerHeap.getUsedBytes(), static_cast<int>(WPADGetWorkMemorySize()));
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), mainBefore);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_READY);
    for (int i = 0; i < cHcInputManagerWii::kSlots; ++i)
    {
        EXPECT_EQ(gInputManagerWii.mRemotes[i].mChannel, i);
        EXPECT_EQ(gInputManagerWii.mSlotFlags[i], 0);
    }

    // The library gives its memory back through free32.
    WPADHostReset();
    EXPECT_LT(gInputManangerHeap.getUsedBytes(), 64);
    gInputManangerHeap.shutdown();
    gHcMem2Memory = savedMem2;
}

} // namespace
