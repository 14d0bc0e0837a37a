/*
 * Checks that disabling interrupts nests. The outer call returns 1 and the nested one 0. A thread
 * trying to disable stays blocked through the inner restore and runs only after the outer restore.
 */
#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

ENGINE_TEST_SUITE_STARTS_THREADS(OSInterruptsTest);
TEST(OSInterruptsTest, NestedDisableRestoresOnlyAtTheOuterLevel)
{
    const int outer = OSDisableInterrupts();
    EXPECT_EQ(outer, 1);
    const int inner = OSDisableInterrupts();
    EXPECT_EQ(inner, 0);

    cBlockingProbe other([] { OSRestoreInterrupts(OSDisableInterrupts()); });
    EXPECT_TRUE(other.staysBlocked());
    OSRestoreInterrupts(inner); // still disabled
    EXPECT_TRUE(other.staysBlocked());
    OSRestoreInterrupts(outer);
    EXPECT_TRUE(other.finishes());
}

} // namespace
