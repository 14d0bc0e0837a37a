// The processor's caches. The host has coherent memory, so the data and
// instruction cache maintenance calls do nothing. The locked cache (16 KiB of
// cache lines used as fast scratch memory at a fixed console address) is a
// plain buffer; its DMA transfers are copies that finish at once.
#pragma once

#include <cstdint>

void DCFlushRange(void* start, uint32_t bytes);
void DCFlushRangeNoSync(void* start, uint32_t bytes);
void DCStoreRange(void* start, uint32_t bytes);
void DCStoreRangeNoSync(void* start, uint32_t bytes);
void DCInvalidateRange(void* start, uint32_t bytes);
void ICInvalidateRange(void* start, uint32_t bytes);

// Console address of the locked cache's first byte and its size.
constexpr uint32_t LC_BASE_ADDRESS = 0xE0000000u;
constexpr uint32_t LC_SIZE = 16 * 1024;

void LCEnable();
void LCDisable();
bool LCHostIsEnabled();
// The host memory behind a console address inside the locked cache, or null
// for an address outside it.
void* LCHostAddress(uint32_t consoleAddress);
// Copies numBlocks 32-byte blocks between main memory and the locked cache.
void LCLoadBlocks(void* destinationInCache, const void* source, uint32_t numBlocks);
void LCStoreBlocks(void* destination, const void* sourceInCache, uint32_t numBlocks);
// Copies `bytes` bytes from main memory into the locked cache (the DMA
// transfer of a whole data block) and notes its size in the load record.
void LCLoadData(void* destinationInCache, const void* source, uint32_t bytes);
// Test support: the sizes of the LCLoadData transfers since the last reset
// (the first kLCHostLoadRecordSize are kept).
constexpr uint32_t kLCHostLoadRecordSize = 64;
void LCHostResetLoadRecord();
uint32_t LCHostLoadCount();
uint32_t LCHostLoadSize(uint32_t index);
// Waits until at most `remaining` transfers are queued: always already so.
uint32_t LCQueueWait(uint32_t remaining);
