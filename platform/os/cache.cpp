/*
 * Stands in for the processor's caches with host memory. The locked cache is a static
 * 32-byte-aligned buffer addressed by its console address, and the enable flag is only stored and
 * reported back. Block and data loads are plain copies; LCLoadData also records its sizes in a
 * fixed table for tests, and the cache maintenance and queue-wait calls do nothing.
 */
#include "platform/os/cache.h"

#include <atomic>
#include <cstring>

namespace
{

// Its 32-byte alignment matches the 32-byte blocks that LCLoadBlocks and LCStoreBlocks copy.
alignas(32) unsigned char sLockedCache[LC_SIZE];
std::atomic<bool> sLockedCacheEnabled{false};
// Written by the one thread that draws; read by tests after it.
std::atomic<uint32_t> sLoadCount{0};
uint32_t sLoadSizes[kLCHostLoadRecordSize];

} // namespace

void DCFlushRange(void*, uint32_t) {}
void DCFlushRangeNoSync(void*, uint32_t) {}
void DCStoreRange(void*, uint32_t) {}
void DCStoreRangeNoSync(void*, uint32_t) {}
void DCInvalidateRange(void*, uint32_t) {}
void ICInvalidateRange(void*, uint32_t) {}

void LCEnable()
{
    sLockedCacheEnabled = true;
}

void LCDisable()
{
    sLockedCacheEnabled = false;
}

bool LCHostIsEnabled()
{
    return sLockedCacheEnabled;
}

void* LCHostAddress(uint32_t consoleAddress)
{
    // The offset is found by subtraction after the lower check, so the top end cannot wrap:
    // 0xE0003FFF maps to the last byte, while 0xE0004000 gives offset 16384, which is not below
    // LC_SIZE, so it returns null.
    if (consoleAddress < LC_BASE_ADDRESS || consoleAddress - LC_BASE_ADDRESS >= LC_SIZE)
        return nullptr;
    return sLockedCache + (consoleAddress - LC_BASE_ADDRESS);
}

void LCLoadBlocks(void* destinationInCache, const void* source, uint32_t numBlocks)
{
    std::memcpy(destinationInCache, source, static_cast<std::size_t>(numBlocks) * 32);
}

void LCStoreBlocks(void* destination, const void* sourceInCache, uint32_t numBlocks)
{
    std::memcpy(destination, sourceInCache, static_cast<std::size_t>(numBlocks) * 32);
}

void LCLoadData(void* destinationInCache, const void* source, uint32_t bytes)
{
    std::memcpy(destinationInCache, source, bytes);
    // Every load is counted, even after the table is full, so LCHostLoadCount can exceed 64 while
    // only the first 64 sizes are kept.
    const uint32_t index = sLoadCount.fetch_add(1, std::memory_order_relaxed);
    if (index < kLCHostLoadRecordSize)
        sLoadSizes[index] = bytes;
}

void LCHostResetLoadRecord()
{
    // Only the count is cleared; the old sizes stay in the table but cannot be read, because
    // LCHostLoadSize rejects any index at or above the count.
    sLoadCount.store(0, std::memory_order_relaxed);
}

uint32_t LCHostLoadCount()
{
    return sLoadCount.load(std::memory_order_relaxed);
}

uint32_t LCHostLoadSize(uint32_t index)
{
    return index < kLCHostLoadRecordSize && index < LCHostLoadCount() ? sLoadSizes[index] : 0;
}

uint32_t LCQueueWait(uint32_t)
{
    return 0;
}
