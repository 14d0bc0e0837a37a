// The pool: blocks with boundary tags in one region, first fit from a list
// of free blocks, neighbours joined when freed. Without a region, blocks come
// from the host (or the caller's callbacks) with the same header, so that the
// figures mean the same either way.
#include "platform/audio/memory/pool.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio/audio_host.h"
#include "platform/audio/fmod.h"

namespace snd
{
namespace
{

// Every block start and block size is a multiple of this, so each payload after the 32-byte header
// stays 32-byte aligned; roundUp's mask also needs it to be a power of two.
constexpr size_t kAlign = 32;

// Header in front of every block; size counts the header. A free block keeps
// its list links in its first payload bytes.
struct sBlock
{
    // nextOf adds this to the block's address to reach the following block, and the following
    // block's previousSize must always equal it.
    uint64_t size;
    uint64_t previousSize; // 0 for the region's first block
    // 1 while handed out and 0 while on the free list; giveBackToRegion merges only with
    // neighbours whose value is 0.
    uint64_t used;
    uint64_t reserved;
};
static_assert(sizeof(sBlock) == kAlign);

// Overlays a free block's first payload bytes, so the links take no space in used blocks;
// kMinBlock leaves room for them.
struct sFreeLinks
{
    sBlock* next;
    sBlock* previous;
};

// The smallest block is a header plus one aligned unit, which holds sFreeLinks; a split happens
// only if the remainder reaches this size.
constexpr size_t kMinBlock = 2 * kAlign;

struct sPool
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    uint8_t* begin = nullptr; // region, null for host blocks
    uint8_t* end = nullptr;
    sBlock* freeList = nullptr;
    FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
    FMOD_MEMORY_FREECALLBACK free = nullptr;
    // These counts use whole block sizes, headers included, in both modes; FMOD_Memory_Initialize
    // refuses while blocks is nonzero.
    uint64_t current = 0;
    uint64_t peak = 0;
    uint64_t blocks = 0;
    int givenLength = 0; // as handed to FMOD_Memory_Initialize
    unsigned int typeFlags = 0;
};

sPool gPool;

// Example: roundUp(33) = (33 + 31) & ~31 = 64.
size_t roundUp(size_t value)
{
    return (value + kAlign - 1) & ~(kAlign - 1);
}

sFreeLinks& links(sBlock* block)
{
    return *reinterpret_cast<sFreeLinks*>(block + 1);
}

// Returns null when the block ends at the region's end. With no region, end is null, so the result
// is always null.
sBlock* nextOf(sBlock* block)
{
    uint8_t* next = reinterpret_cast<uint8_t*>(block) + block->size;
    return next < gPool.end ? reinterpret_cast<sBlock*>(next) : nullptr;
}

sBlock* previousOf(sBlock* block)
{
    if (block->previousSize == 0)
        return nullptr;
    return reinterpret_cast<sBlock*>(reinterpret_cast<uint8_t*>(block) - block->previousSize);
}

// Pushes onto the head of the list and marks the block free, so membership and used == 0 change
// together.
void pushFree(sBlock* block)
{
    block->used = 0;
    links(block).previous = nullptr;
    links(block).next = gPool.freeList;
    if (gPool.freeList != nullptr)
        links(gPool.freeList).previous = block;
    gPool.freeList = block;
}

void unlinkFree(sBlock* block)
{
    sFreeLinks& l = links(block);
    if (l.previous != nullptr)
        links(l.previous).next = l.next;
    else
        gPool.freeList = l.next;
    if (l.next != nullptr)
        links(l.next).previous = l.previous;
}

// First fit. Example: a free block of 256 with need 96 is cut into 96 handed out and 160 returned
// to the list. With need 224, the remainder of 32 is below kMinBlock, so the whole 256 is handed
// out.
sBlock* takeFromRegion(size_t need)
{
    for (sBlock* block = gPool.freeList; block != nullptr; block = links(block).next)
    {
        if (block->size < need)
            continue;
        unlinkFree(block);
        if (block->size - need >= kMinBlock)
        {
            sBlock* rest = reinterpret_cast<sBlock*>(reinterpret_cast<uint8_t*>(block) + need);
            rest->size = block->size - need;
            rest->previousSize = need;
            // The block after the new remainder must learn the remainder's size, or previousOf
            // from it would land inside the handed-out block.
            if (sBlock* after = nextOf(rest))
                after->previousSize = rest->size;
            block->size = need;
            pushFree(rest);
        }
        block->used = 1;
        return block;
    }
    return nullptr;
}

// The next block is absorbed first and the previous one second, so one call can join up to three
// blocks. The final previousSize update covers the merged size.
void giveBackToRegion(sBlock* block)
{
    if (sBlock* after = nextOf(block); after != nullptr && after->used == 0)
    {
        unlinkFree(after);
        block->size += after->size;
    }
    if (sBlock* before = previousOf(block); before != nullptr && before->used == 0)
    {
        unlinkFree(before);
        before->size += block->size;
        block = before;
    }
    if (sBlock* after = nextOf(block))
        after->previousSize = block->size;
    pushFree(block);
}

} // namespace

void* poolAlloc(size_t size)
{
    // The cap keeps roundUp plus the header from overflowing size_t.
    if (size > (uint64_t(1) << 40))
        return nullptr;
    // Example: size 1 gives 32 + 32 = 64. Size 0 gives 32, which is raised to kMinBlock.
    size_t need = roundUp(size) + sizeof(sBlock);
    if (need < kMinBlock)
        need = kMinBlock;
    pthread_mutex_lock(&gPool.lock);
    sBlock* block = nullptr;
    if (gPool.begin != nullptr)
    {
        block = takeFromRegion(need);
    }
    else
    {
        // The alloc callback takes an unsigned int, so larger needs fail rather than being
        // truncated.
        void* host = gPool.alloc != nullptr
                         ? (need <= UINT32_MAX ? gPool.alloc(static_cast<unsigned int>(need), 0) : nullptr)
                         : std::aligned_alloc(kAlign, need);
        // Host blocks get previousSize 0 and stand alone; they are never merged.
        if (host != nullptr && (reinterpret_cast<uintptr_t>(host) & (kAlign - 1)) == 0)
        {
            block = static_cast<sBlock*>(host);
            block->size = need;
            block->previousSize = 0;
            block->used = 1;
        }
        else if (host != nullptr)
        {
            // The callbacks must give 32-byte aligned blocks.
            gPool.free(host, 0);
        }
    }
    if (block != nullptr)
    {
        // In region mode, size can exceed need when no split was made. current counts what was
        // actually taken.
        gPool.current += block->size;
        ++gPool.blocks;
        if (gPool.current > gPool.peak)
            gPool.peak = gPool.current;
    }
    pthread_mutex_unlock(&gPool.lock);
    return block != nullptr ? block + 1 : nullptr;
}

void poolFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    // The pointer must have come from poolAlloc; the header sits just before it.
    sBlock* block = static_cast<sBlock*>(pointer) - 1;
    pthread_mutex_lock(&gPool.lock);
    gPool.current -= block->size;
    --gPool.blocks;
    if (gPool.begin != nullptr)
        giveBackToRegion(block);
    else if (gPool.free != nullptr)
        gPool.free(block, 0);
    else
        std::free(block);
    pthread_mutex_unlock(&gPool.lock);
}

char* poolString(const char* text)
{
    const size_t length = std::strlen(text);
    // Returns null if the pool cannot supply length + 1 bytes; the terminator is copied with the
    // text.
    char* copy = static_cast<char*>(poolAlloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Each chunk's data follows this header; used counts the bytes already handed out of capacity.
struct cArena::sChunk
{
    sChunk* next;
    size_t used;
    size_t capacity;
    size_t pad;
};

void* cArena::allocate(size_t size)
{
    // Rounds to 8 bytes, so 13 becomes 16 and later results stay 8-byte aligned.
    size = (size + 7) & ~size_t(7);
    if (mChunks == nullptr || mChunks->capacity - mChunks->used < size)
    {
        constexpr size_t kChunk = 4096;
        // A request above 4096 bytes gets a chunk exactly its size.
        const size_t capacity = size > kChunk ? size : kChunk;
        if (capacity > SIZE_MAX - sizeof(sChunk))
            return nullptr;
        sChunk* chunk = static_cast<sChunk*>(poolAlloc(sizeof(sChunk) + capacity));
        if (chunk == nullptr)
            return nullptr;
        chunk->used = 0;
        chunk->capacity = capacity;
        // A large request gets a chunk of its own behind the current one, so
        // the current chunk's free space is not lost.
        if (mChunks != nullptr && capacity > kChunk)
        {
            // The oversized chunk is full at once, so it is linked second. The head chunk keeps
            // serving small requests.
            chunk->next = mChunks->next;
            mChunks->next = chunk;
        }
        else
        {
            chunk->next = mChunks;
            mChunks = chunk;
        }
        chunk->used = size;
        void* result = reinterpret_cast<uint8_t*>(chunk + 1);
        // Every result is zero-filled, whether it comes from a new chunk or the current one.
        std::memset(result, 0, size);
        return result;
    }
    void* result = reinterpret_cast<uint8_t*>(mChunks + 1) + mChunks->used;
    mChunks->used += size;
    std::memset(result, 0, size);
    return result;
}

char* cArena::copyString(const char* text, size_t length)
{
    char* copy = static_cast<char*>(allocate(length + 1));
    if (copy != nullptr)
    {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Frees every chunk. All pointers from allocate and copyString are invalid afterwards.
void cArena::release()
{
    while (mChunks != nullptr)
    {
        sChunk* next = mChunks->next;
        poolFree(mChunks);
        mChunks = next;
    }
}

} // namespace snd

FMOD_RESULT FMOD_Memory_Initialize(void* pool, int length, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK, FMOD_MEMORY_FREECALLBACK free,
                                   unsigned int memoryTypeFlags)
{
    using namespace snd;
    // Rejected setups are: a region under 128 bytes, a length without a region, only one of the
    // two callbacks, or a region together with callbacks. The realloc callback is ignored.
    if ((pool != nullptr && length < static_cast<int>(4 * kAlign)) || (pool == nullptr && length != 0) ||
        (alloc == nullptr) != (free == nullptr) || (pool != nullptr && alloc != nullptr))
        return FMOD_ERR_INVALID_PARAM;
    pthread_mutex_lock(&gPool.lock);
    FMOD_RESULT result = FMOD_OK;
    // Changing modes while blocks are outstanding would make poolFree release them the wrong way.
    if (gPool.blocks != 0)
    {
        result = FMOD_ERR_INITIALIZED;
    }
    else
    {
        gPool.begin = gPool.end = nullptr;
        gPool.freeList = nullptr;
        gPool.alloc = alloc;
        gPool.free = free;
        gPool.current = gPool.peak = 0;
        gPool.givenLength = pool != nullptr ? length : 0;
        gPool.typeFlags = memoryTypeFlags;
        if (pool != nullptr)
        {
            // Start is rounded up and stop rounded down. Example: a pool at 0x1010 with length 200
            // gives start 0x1020 and stop 0x10C0, a single free block of 160 bytes.
            const uintptr_t start = (reinterpret_cast<uintptr_t>(pool) + kAlign - 1) & ~uintptr_t(kAlign - 1);
            const uintptr_t stop = (reinterpret_cast<uintptr_t>(pool) + static_cast<uint32_t>(length)) &
                                   ~uintptr_t(kAlign - 1);
            gPool.begin = reinterpret_cast<uint8_t*>(start);
            gPool.end = reinterpret_cast<uint8_t*>(stop);
            sBlock* whole = reinterpret_cast<sBlock*>(gPool.begin);
            whole->size = stop - start;
            whole->previousSize = 0;
            pushFree(whole);
        }
    }
    pthread_mutex_unlock(&gPool.lock);
    return result;
}

FMOD_RESULT FMOD_Memory_GetStats(int* current, int* max)
{
    using namespace snd;
    pthread_mutex_lock(&gPool.lock);
    if (current != nullptr)
        *current = gPool.current > INT32_MAX ? INT32_MAX : static_cast<int>(gPool.current);
    if (max != nullptr)
        *max = gPool.peak > INT32_MAX ? INT32_MAX : static_cast<int>(gPool.peak);
    pthread_mutex_unlock(&gPool.lock);
    return FMOD_OK;
}

void AudioHostGetMemorySetup(int* poolLength, unsigned int* memoryTypeFlags)
{
    using namespace snd;
    pthread_mutex_lock(&gPool.lock);
    // Reports the length exactly as passed in, before alignment trimming, and 0 when there is no
    // region.
    if (poolLength != nullptr)
        *poolLength = gPool.givenLength;
    if (memoryTypeFlags != nullptr)
        *memoryTypeFlags = gPool.typeFlags;
    pthread_mutex_unlock(&gPool.lock);
}
