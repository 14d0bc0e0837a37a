#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

namespace
{

bool pageResident(void* page)
{
    unsigned char state = 0;
    return mincore(page, 1, &state) == 0 && (state & 1) != 0;
}

// Only the whole pages inside the range are committed, and nothing that is
// already written changes.
TEST(OSHostCommitPagesTest, CommitsTheWholePagesInsideTheRangeAndKeepsTheContents)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* base = static_cast<uint8_t*>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    if (madvise(base, page, MADV_POPULATE_WRITE) != 0)
    {
        munmap(base, 4 * page);
        GTEST_SKIP() << "this host cannot commit pages in one call";
    }
    // The probe committed page 0; start again from four untouched pages.
    munmap(base, 4 * page);
    base = static_cast<uint8_t*>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);

    OSHostCommitPages(base + 100, 3 * page - 50);
    EXPECT_FALSE(pageResident(base));
    EXPECT_TRUE(pageResident(base + page));
    EXPECT_TRUE(pageResident(base + 2 * page));
    EXPECT_FALSE(pageResident(base + 3 * page));
    EXPECT_EQ(base[page], 0);

    std::memset(base, 0x5A, 4 * page);
    OSHostCommitPages(base, 4 * page);
    for (size_t i = 0; i < 4 * page; ++i)
        ASSERT_EQ(base[i], 0x5A) << "byte " << i;

    // Nothing to commit: no page inside the range, or no range.
    OSHostCommitPages(base + 1, page - 2);
    OSHostCommitPages(nullptr, page);
    OSHostCommitPages(base, 0);
    munmap(base, 4 * page);
}

} // namespace

namespace
{

// The flags of the mapping that holds `at`, as /proc/self/smaps lists them,
// with its bounds.
std::string mappingFlags(uintptr_t at, uintptr_t& lo, uintptr_t& hi)
{
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (smaps == nullptr)
        return {};
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, smaps) != nullptr)
    {
        unsigned long start = 0;
        unsigned long end = 0;
        // Only a mapping's first line starts with its bounds.
        if (std::sscanf(line, "%lx-%lx ", &start, &end) == 2)
        {
            inside = at >= start && at < end;
            if (inside)
            {
                lo = start;
                hi = end;
            }
        }
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
        {
            flags = line + 8;
            break;
        }
    }
    std::fclose(smaps);
    return flags;
}

// Huge pages are asked for under the whole 2 MiB pages inside the range only,
// and nothing written changes.
TEST(OSHostAdviseHugePagesTest, AsksForTheWholeHugePagesInsideTheRange)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const size_t span = 8 * kHuge;
    auto* base = static_cast<uint8_t*>(
        mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    const uintptr_t first = (reinterpret_cast<uintptr_t>(base) + 100 + kHuge - 1) & ~(kHuge - 1);
    base[first - reinterpret_cast<uintptr_t>(base) + 5] = 0x5A;

    OSHostAdviseHugePages(base + 100, 4 * kHuge);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(base) + 100 + 4 * kHuge) & ~(kHuge - 1);
    uintptr_t lo = 0;
    uintptr_t hi = 0;
    const std::string flags = mappingFlags(first, lo, hi);
    if (flags.find(" hg") == std::string::npos)
    {
        munmap(base, span);
        GTEST_SKIP() << "this host has no huge pages to ask for";
    }
    EXPECT_EQ(lo, first);
    EXPECT_EQ(hi, end);
    EXPECT_EQ(mappingFlags(first - 1, lo, hi).find(" hg"), std::string::npos);
    EXPECT_EQ(base[first - reinterpret_cast<uintptr_t>(base) + 5], 0x5A);

    // Nothing to ask for: no whole huge page inside, or no range.
    OSHostAdviseHugePages(base + 1, kHuge);
    OSHostAdviseHugePages(nullptr, 4 * kHuge);
    munmap(base, span);
}

} // namespace

namespace
{

bool residentPage(const void* page)
{
    unsigned char state = 0;
    return mincore(const_cast<void*>(page), 1, &state) == 0 && (state & 1) != 0;
}

// The range reads zero; the whole pages inside are given back rather than
// written, and the bytes around it are kept.
TEST(OSHostZeroPagesTest, ZeroesTheRangeAndGivesItsWholePagesBack)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* base = static_cast<uint8_t*>(
        mmap(nullptr, 5 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    std::memset(base, 0x5A, 5 * page);

    OSHostZeroPages(base + 100, 3 * page);
    EXPECT_FALSE(residentPage(base + page));
    EXPECT_FALSE(residentPage(base + 2 * page));
    for (size_t i = 0; i < 5 * page; ++i)
        ASSERT_EQ(base[i], i >= 100 && i < 100 + 3 * page ? 0 : 0x5A) << "byte " << i;

    // A range with no whole page inside is written.
    std::memset(base, 0x5A, 5 * page);
    OSHostZeroPages(base + 10, page - 20);
    for (size_t i = 0; i < page; ++i)
        ASSERT_EQ(base[i], i >= 10 && i < page - 10 ? 0 : 0x5A) << "byte " << i;
    OSHostZeroPages(nullptr, page);
    OSHostZeroPages(base, 0);
    EXPECT_EQ(base[0], 0x5A);
    munmap(base, 5 * page);
}

} // namespace
