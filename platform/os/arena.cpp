// The two RAM areas' arenas, backed by host address space that is reserved on
// first use and committed page by page as it is touched.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace
{

// mSize is the reservation length. mLo and mHi start at the mapping's base and end and are then
// moved by the setters, so they mark the part of the arena that is still unclaimed.
struct sArena
{
    uint32_t mSize;
    uint8_t* mLo;
    uint8_t* mHi;
};

// This one non-recursive lock guards both arenas, their sizes and sReserved.
pthread_mutex_t sArenaLock = PTHREAD_MUTEX_INITIALIZER;
bool sReserved = false;
sArena sMem1 = {OS_HOST_DEFAULT_MEM1_ARENA_SIZE, nullptr, nullptr};
sArena sMem2 = {OS_HOST_DEFAULT_MEM2_ARENA_SIZE, nullptr, nullptr};

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// A private anonymous mapping with MAP_NORESERVE takes address space only. Each page becomes
// committed, and reads as zero, when it is first touched.
void reserve(sArena& arena, const char* name)
{
    void* base = mmap(nullptr, arena.mSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
    {
        // Nothing can run without its memory; the heaps are built on these arenas.
        std::fprintf(stderr, "OS: cannot reserve %u bytes for the %s arena\n", arena.mSize, name);
        std::abort();
    }
    arena.mLo = static_cast<uint8_t*>(base);
    arena.mHi = arena.mLo + arena.mSize;
}

// Both arenas are reserved together on the first use of either one, which freezes both sizes. The
// lock is released before returning because the callers lock it again, and relocking a
// non-recursive mutex would deadlock.
sArena& ensureReserved(sArena& arena)
{
    pthread_mutex_lock(&sArenaLock);
    if (!sReserved)
    {
        reserve(sMem1, "MEM1");
        reserve(sMem2, "MEM2");
        sReserved = true;
    }
    pthread_mutex_unlock(&sArenaLock);
    return arena;
}

void* getLo(sArena& arena)
{
    ensureReserved(arena);
    pthread_mutex_lock(&sArenaLock);
    void* lo = arena.mLo;
    pthread_mutex_unlock(&sArenaLock);
    return lo;
}

void* getHi(sArena& arena)
{
    ensureReserved(arena);
    pthread_mutex_lock(&sArenaLock);
    void* hi = arena.mHi;
    pthread_mutex_unlock(&sArenaLock);
    return hi;
}

void setLo(sArena& arena, void* lo)
{
    ensureReserved(arena);
    pthread_mutex_lock(&sArenaLock);
    arena.mLo = static_cast<uint8_t*>(lo);
    pthread_mutex_unlock(&sArenaLock);
}

void setHi(sArena& arena, void* hi)
{
    ensureReserved(arena);
    pthread_mutex_lock(&sArenaLock);
    arena.mHi = static_cast<uint8_t*>(hi);
    pthread_mutex_unlock(&sArenaLock);
}

} // namespace

// Sizes are accepted only before the first reservation and only when both are nonzero. A call made
// after any arena getter or setter returns false and changes nothing.
bool OSHostSetArenaSizes(uint32_t mem1Size, uint32_t mem2Size)
{
    pthread_mutex_lock(&sArenaLock);
    const bool accepted = !sReserved && mem1Size > 0 && mem2Size > 0;
    if (accepted)
    {
        sMem1.mSize = mem1Size;
        sMem2.mSize = mem2Size;
    }
    pthread_mutex_unlock(&sArenaLock);
    return accepted;
}

void* OSGetMEM1ArenaLo()
{
    return getLo(sMem1);
}
void* OSGetMEM1ArenaHi()
{
    return getHi(sMem1);
}
void* OSGetMEM2ArenaLo()
{
    return getLo(sMem2);
}
void* OSGetMEM2ArenaHi()
{
    return getHi(sMem2);
}
void OSSetMEM1ArenaLo(void* lo)
{
    setLo(sMem1, lo);
}
void OSSetMEM1ArenaHi(void* hi)
{
    setHi(sMem1, hi);
}
void OSSetMEM2ArenaLo(void* lo)
{
    setLo(sMem2, lo);
}
void OSSetMEM2ArenaHi(void* hi)
{
    setHi(sMem2, hi);
}

void OSHostCommitPages(void* start, size_t size)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    // The early return also skips any range whose end would wrap the address space.
    if (start == nullptr || size < page || begin + size < begin)
        return;
    // Only whole pages inside the range are committed. With 4096-byte pages, start 0x1100 and size
    // 0x3000 give first 0x2000 and end 0x4000, so two pages. The madvise result is ignored, so on
    // failure the pages are still committed on first touch.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + size) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

void OSHostAdviseHugePages(void* start, size_t size)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    if (start == nullptr || begin + size < begin)
        return;
    // The range is trimmed to whole 2 MiB units, so a range that covers no whole unit gets no
    // advice.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (begin + size) & ~(kHugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void OSHostZeroPages(void* start, size_t size)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    if (start == nullptr || size == 0 || begin + size < begin)
        return;
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + size) & ~(page - 1);
    // On a private anonymous mapping, MADV_DONTNEED frees the pages and makes them read back as
    // zero. If the range holds no whole page, or madvise fails, the whole range is cleared with
    // memset instead.
    if (end <= first || madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0)
    {
        std::memset(start, 0, size);
        return;
    }
    // The partial pages at the edges are cleared by hand. With start 0x1100 and size 0x3000, that
    // is 0xF00 bytes at 0x1100 and 0x100 bytes at 0x4000.
    std::memset(start, 0, first - begin);
    std::memset(reinterpret_cast<void*>(end), 0, begin + size - end);
}

namespace
{
// The depth is kept per thread so that nested enter and leave pairs balance. A leave without a
// matching enter is clamped at zero.
thread_local int tForeignCodeDepth = 0;
}

void OSHostEnterForeignCode()
{
    ++tForeignCodeDepth;
}

void OSHostLeaveForeignCode()
{
    if (tForeignCodeDepth > 0)
        --tForeignCodeDepth;
}

bool OSHostInForeignCode()
{
    return tForeignCodeDepth > 0;
}
