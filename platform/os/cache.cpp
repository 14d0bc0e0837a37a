#include "platform/os/cache.h"

#include <atomic>
#include <cstring>

namespace
{

alignas(32) unsigned char sLockedCache[LC_SIZE];
std::atomic<bool> sLockedCacheEnabled{false};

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

uint32_t LCQueueWait(uint32_t)
{
    return 0;
}
