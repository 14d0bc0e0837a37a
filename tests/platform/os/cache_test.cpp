// The locked cache as plain memory at its console address.

#include "platform/os/cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

// The table probes both edges of the cache window: its first and last byte map, while the byte
// just past the end, an address just below 0xE0000000 and zero must give null.
TEST(LockedCacheTest, ConsoleAddressesMapInsideTheCacheOnly)
{
    const struct
    {
        uint32_t address;
        bool inside;
    } cases[] = {
        {LC_BASE_ADDRESS, true},
        {0xE0002A00u, true},
        {0xE0003E00u, true},
        {LC_BASE_ADDRESS + LC_SIZE - 1, true},
        {LC_BASE_ADDRESS + LC_SIZE, false},
        {0xDFFFFFFFu, false},
        {0, false},
    };
    unsigned char* base = static_cast<unsigned char*>(LCHostAddress(LC_BASE_ADDRESS));
    // Every inside address is compared against the base's host pointer, so the mapping must be one
    // flat block with console offsets kept as host offsets.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        void* host = LCHostAddress(c.address);
        EXPECT_EQ(host != nullptr, c.inside);
        if (c.inside)
        {
            EXPECT_EQ(host, base + (c.address - LC_BASE_ADDRESS));
        }
    }
}

TEST(LockedCacheTest, BlocksTravelWholeAndTheSwitchIsRemembered)
{
    LCEnable();
    EXPECT_TRUE(LCHostIsEnabled());
    alignas(32) unsigned char source[96];
    alignas(32) unsigned char back[96] = {};
    for (int i = 0; i < 96; ++i)
        source[i] = static_cast<unsigned char>(i * 7);
    void* cache = LCHostAddress(0xE0002A00u);
    // Three 32-byte blocks (96 bytes) go in, but only two (64 bytes) come back. Byte 64 of the
    // zero-filled buffer therefore stays 0.
    LCLoadBlocks(cache, source, 3);
    EXPECT_EQ(LCQueueWait(0), 0u);
    LCStoreBlocks(back, cache, 2);
    EXPECT_EQ(std::memcmp(back, source, 64), 0);
    EXPECT_EQ(back[64], 0); // the third block was not stored
    LCDisable();
    EXPECT_FALSE(LCHostIsEnabled());
}

} // namespace
