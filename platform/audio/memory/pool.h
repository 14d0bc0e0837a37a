// The middleware's memory: the pool given to FMOD_Memory_Initialize, or the
// host's allocator when none was given, with the figures FMOD_Memory_GetStats
// reports. Internal to platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snd
{

// 32-byte aligned (disc reads need it); null when the pool cannot hold it.
void* poolAlloc(size_t size);
void poolFree(void* block);

// A copy of text in the pool; null when it cannot hold it.
char* poolString(const char* text);

// Many small records freed together: chunks of the pool, filled in order.
class cArena
{
public:
    cArena() = default;
    ~cArena() { release(); }
    cArena(const cArena&) = delete;
    cArena& operator=(const cArena&) = delete;

    // Zero-filled, 8-byte aligned; null when the pool cannot hold it.
    void* allocate(size_t size);
    template <typename T> T* allocateArray(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            return nullptr;
        return static_cast<T*>(allocate(count * sizeof(T)));
    }
    char* copyString(const char* text, size_t length);
    void release();

private:
    struct sChunk;
    sChunk* mChunks = nullptr;
};

} // namespace snd
