#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace
{

// The arenas are reserved once per process, so this one test walks their
// whole life: default sizes, usable memory, fixed sizes afterwards.
TEST(OSArenaTest, ArenasHaveTheirSizesAreUsableAndAreReservedOnce)
{
    uint8_t* lo1 = static_cast<uint8_t*>(OSGetMEM1ArenaLo());
    uint8_t* hi1 = static_cast<uint8_t*>(OSGetMEM1ArenaHi());
    uint8_t* lo2 = static_cast<uint8_t*>(OSGetMEM2ArenaLo());
    uint8_t* hi2 = static_cast<uint8_t*>(OSGetMEM2ArenaHi());
    ASSERT_NE(lo1, nullptr);
    ASSERT_NE(lo2, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(hi1 - lo1), OS_HOST_DEFAULT_MEM1_ARENA_SIZE);
    EXPECT_EQ(static_cast<uint32_t>(hi2 - lo2), OS_HOST_DEFAULT_MEM2_ARENA_SIZE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lo1) % 32, 0u);
    EXPECT_TRUE(hi1 <= lo2 || hi2 <= lo1);

    std::memset(lo1, 0xAB, 64);
    std::memset(hi2 - 64, 0xCD, 64);
    EXPECT_EQ(lo1[63], 0xAB);
    EXPECT_EQ(hi2[-1], 0xCD);

    EXPECT_FALSE(OSHostSetArenaSizes(1024 * 1024, 1024 * 1024));

    OSSetMEM1ArenaLo(lo1 + 4096);
    EXPECT_EQ(OSGetMEM1ArenaLo(), lo1 + 4096);
    OSSetMEM1ArenaLo(lo1);
    OSSetMEM2ArenaHi(hi2 - 4096);
    EXPECT_EQ(OSGetMEM2ArenaHi(), hi2 - 4096);
    OSSetMEM2ArenaHi(hi2);
}

} // namespace

namespace
{

// Sizes can be chosen only before the first query; a fresh process shows it.
TEST(OSArenaDeathTest, SizesChosenBeforeFirstUseAreApplied)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool accepted = OSHostSetArenaSizes(1024 * 1024, 3 * 1024 * 1024);
            const bool sized =
                static_cast<uint8_t*>(OSGetMEM1ArenaHi()) - static_cast<uint8_t*>(OSGetMEM1ArenaLo()) ==
                    1024 * 1024 &&
                static_cast<uint8_t*>(OSGetMEM2ArenaHi()) - static_cast<uint8_t*>(OSGetMEM2ArenaLo()) ==
                    3 * 1024 * 1024;
            std::_Exit(accepted && sized ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
