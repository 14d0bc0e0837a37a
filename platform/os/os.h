// Host stand-in for the console's operating-system library: threads, mutexes,
// semaphores, the interrupt lock, the timer, the debug report channel, the two
// memory arenas and the OS heaps.
//
// The calls keep the console's names and shapes so that engine code reads the
// same on either side. Calls whose name starts with OSHost exist only on the
// host (arena sizing, heap size query, main-thread test).
//
// Nothing here uses the global operator new: the engine replaces it with its
// own heaps, which are themselves built on these calls during static
// initialisation.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

using OSTime = int64_t;  // timer ticks from an origin fixed for the run
using OSTick = uint32_t; // low 32 bits of OSTime

// The console's bus clock; its timer runs at a quarter of it.
constexpr int64_t OS_BUS_CLOCK = 243000000;
constexpr int64_t OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;

constexpr OSTime OSSecondsToTicks(int64_t s)
{
    return s * OS_TIMER_CLOCK;
}
constexpr OSTime OSMillisecondsToTicks(int64_t ms)
{
    return ms * (OS_TIMER_CLOCK / 1000);
}
constexpr OSTime OSMicrosecondsToTicks(int64_t us)
{
    return us * (OS_TIMER_CLOCK / 125000) / 8;
}
constexpr int64_t OSTicksToMilliseconds(OSTime t)
{
    return t / (OS_TIMER_CLOCK / 1000);
}
constexpr int64_t OSTicksToMicroseconds(OSTime t)
{
    return t * 8 / (OS_TIMER_CLOCK / 125000);
}

OSTime OSGetTime();
OSTick OSGetTick();

// Suspends the calling thread for at least the given number of timer ticks.
void OSSleepTicks(OSTime ticks);

// ---------------------------------------------------------------------------
// Debug report channel
// ---------------------------------------------------------------------------

// printf-style; written to the host's standard error, under a lock, each line
// with the program's prefix when one is set (platform/os/report.h).
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

// On the host, "interrupts disabled" is one process-wide lock held by the
// calling thread. Disable returns whether they were enabled before (1) or
// already disabled by this thread (0); Restore with that value undoes exactly
// one Disable, so nested pairs behave as on the console.
int OSDisableInterrupts();
int OSRestoreInterrupts(int level);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

constexpr int32_t OS_PRIORITY_MIN = 0;  // highest priority
constexpr int32_t OS_PRIORITY_MAX = 31; // lowest priority

// Host threads run on a stack of their own of at least this size; the stack
// passed to OSCreateThread is sized for 32-bit console code and is too small
// for 64-bit host code, so it is taken only as the requested minimum size.
constexpr uint32_t OS_HOST_MIN_THREAD_STACK_SIZE = 1024 * 1024;

struct OSThreadHost;

// The thread control block. The console keeps it in the caller's memory; the
// host keeps its own record behind it.
struct OSThread
{
    OSThreadHost* mHost;
};

using OSThreadStartFunction = void* (*)(void* param);

// Creates a thread that starts suspended (suspend count 1); OSResumeThread
// lets it run. stackTop/stackSize describe the caller's stack (see
// OS_HOST_MIN_THREAD_STACK_SIZE); priority and attributes are kept but have
// no effect on the host. Returns false when the host cannot create a thread.
bool OSCreateThread(OSThread* thread, OSThreadStartFunction function, void* param, void* stackTop,
                    uint32_t stackSize, int32_t priority, uint16_t attributes);

// Identity of the calling thread. Threads not created through OSCreateThread
// (the main thread included) get a control block on their first call.
OSThread* OSGetCurrentThread();

// Both return the suspend count before the call. A thread runs while its
// count is 0; suspending oneself blocks until another thread resumes.
// Another thread stops at its next suspension point: a sleep, a semaphore
// wait, or taking its first or releasing its last mutex or interrupt lock,
// so it never stops holding a lock. OSSuspendThread returns once it has
// stopped, or after at most 100 ms when it reaches no suspension point by
// then.
int32_t OSSuspendThread(OSThread* thread);
int32_t OSResumeThread(OSThread* thread);

// Host only, for the stand-ins' own use: a suspended calling thread stops
// here until resumed, unless it holds a lock; the mutex and interrupt-lock
// calls record the locks the calling thread holds.
void OSHostSuspensionPoint();
void OSHostLockTaken();
void OSHostLockReleased();
// Host only: a suspension point for a thread about to take a lock, after
// which it counts as holding one (OSHostSuspensionPoint then OSHostLockTaken
// in one call). A thread that then waits for the lock does not stop, as it
// would not while blocked in OSLockMutex.
void OSHostTakingLock();
// Host only: whether the thread waits at a suspension point now (suspended
// and stopped there).
bool OSHostIsThreadStopped(OSThread* thread);

// The processor's paired-single quantization registers 4 to 7, which the
// home-button menu library expects set. The host has no such unit: the
// values are recorded and change nothing.
void OSSetGQR4(uint32_t value);
void OSSetGQR5(uint32_t value);
void OSSetGQR6(uint32_t value);
void OSSetGQR7(uint32_t value);
// Host only: the value last set in register 4 to 7 (0 before any).
uint32_t OSHostGetGQR(int index);

bool OSIsThreadTerminated(OSThread* thread);

// Waits until the thread's function has returned and hands back its result.
// Releases the host's record: the control block may be reused afterwards.
bool OSJoinThread(OSThread* thread, void** result);

// True on the thread that entered main.
bool OSHostIsMainThread();

// Host only: has the thread that entered main run `task` at its next
// suspension point (at once when it is stopped at one, suspended or not),
// where it holds no lock; the task must end the process, and the main
// thread is not stopped again while it runs. The main thread is known once
// it has called OSGetCurrentThread. True once the main thread has taken the
// task; false, the task withdrawn, when the caller is the main thread, the
// main thread is not known, or it took nothing within `waitMilliseconds`
// (it is then left suspended).
bool OSHostRunOnMainThread(void (*task)(), int64_t waitMilliseconds);

// ---------------------------------------------------------------------------
// Mutexes and semaphores
// ---------------------------------------------------------------------------

// Recursive per thread: the owner may lock again and unlocks as often.
struct OSMutex
{
    pthread_mutex_t mHost;
};

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);

// The count is taken and given back with atomic steps; a thread sleeps only
// while the count is 0.
struct OSSemaphore
{
    std::atomic<int32_t> mCount;
    std::atomic<int32_t> mSleepers; // threads that found the count 0 and sleep on it
};

void OSInitSemaphore(OSSemaphore* semaphore, int32_t count);
// Blocks while the count is 0, then takes one; returns the count before.
int32_t OSWaitSemaphore(OSSemaphore* semaphore);
// Adds one and wakes a waiter; returns the count before.
int32_t OSSignalSemaphore(OSSemaphore* semaphore);
int32_t OSGetSemaphoreCount(OSSemaphore* semaphore);

// Host only: signals only when the count is below `maximum`, in one atomic
// step (the console tests and signals with interrupts disabled). Returns the
// count before.
int32_t OSHostSignalSemaphoreBelow(OSSemaphore* semaphore, int32_t maximum);

// Host only: the sleeping and waking under the host's locks. Sleeps while
// *word equals `expected` (or until woken; callers re-check), and wakes up to
// `count` threads sleeping on `word`.
void OSHostSleepWhileEqual(std::atomic<int32_t>* word, int32_t expected);
void OSHostWake(std::atomic<int32_t>* word, int32_t count);

// Host only: asymmetric barriers. When OSHostHasHeavyBarrier() is true,
// OSHostHeavyBarrier() acts as a full fence on every running thread of the
// process, so a hot path (a lock's release) may order its store before a later
// load with a mere compiler barrier, as long as the other side (a thread about
// to sleep) calls the heavy barrier between its own store and load. When it is
// false the hot path must use sequentially consistent operations and the
// heavy barrier does nothing.
extern std::atomic<int32_t> gOSHostBarrierMode; // 0 not known yet, 1 heavy barrier works, 2 it does not
int32_t OSHostFindBarrierMode();
inline bool OSHostHasHeavyBarrier()
{
    const int32_t mode = gOSHostBarrierMode.load(std::memory_order_relaxed);
    return (mode == 0 ? OSHostFindBarrierMode() : mode) == 1;
}
void OSHostHeavyBarrier();

// ---------------------------------------------------------------------------
// Memory arenas
// ---------------------------------------------------------------------------

// The two RAM areas' free arenas. The host reserves them on the first query
// of either; their sizes can be chosen before that.
constexpr uint32_t OS_HOST_DEFAULT_MEM1_ARENA_SIZE = 24u * 1024 * 1024;
constexpr uint32_t OS_HOST_DEFAULT_MEM2_ARENA_SIZE = 64u * 1024 * 1024;

// Returns false (and changes nothing) once the arenas are reserved, or for a
// zero size.
bool OSHostSetArenaSizes(uint32_t mem1Size, uint32_t mem2Size);

void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
void OSSetMEM1ArenaLo(void* lo);
void OSSetMEM1ArenaHi(void* hi);
void OSSetMEM2ArenaLo(void* lo);
void OSSetMEM2ArenaHi(void* hi);

// Host only: the caller is about to write every byte of [start, start + size).
// The whole pages inside the range are committed in one call rather than a
// page fault each, which on a virtual machine costs several times more; the
// contents do not change. A host without the call leaves the faults.
void OSHostCommitPages(void* start, size_t size);

// Host only: sets [start, start + size) to zero without touching the whole
// pages inside it: they are given back to the host, which hands out zero
// pages when they are next touched (a buffer that start-up clears and a later
// load fills). The range must lie in private anonymous memory (the arenas, the
// C library's blocks); where the host cannot give pages back the bytes are
// written.
void OSHostZeroPages(void* start, size_t size);

// Host only: asks for huge pages under the whole 2 MiB pages inside the range,
// for a long-lived block that is written densely from its start (a heap's
// region: its first allocations lie below the first boundary, in small pages,
// and only a heap used further than that reaches huge pages). On a virtual
// machine a small page costs about 11 us to fault in and a huge page about
// as much as a dozen, but it is zeroed whole: a huge page under a few
// scattered words costs more than it saves. A host without them keeps small
// pages; the contents do not change.
void OSHostAdviseHugePages(void* start, size_t size);

// Host only: calls into the host's own libraries (the window system and the
// drivers it loads) run between OSHostEnterForeignCode and
// OSHostLeaveForeignCode on the calling thread. The C++ blocks those libraries
// ask for there are the host's, not the program's: the global operator new
// serves them from the C library, outside the program's heaps and figures.
// The calls nest; OSHostInForeignCode says whether the calling thread is
// inside.
void OSHostEnterForeignCode();
void OSHostLeaveForeignCode();
bool OSHostInForeignCode();

// ---------------------------------------------------------------------------
// OS heaps
// ---------------------------------------------------------------------------

using OSHeapHandle = int32_t;
constexpr OSHeapHandle OS_INVALID_HEAP = -1;
constexpr uint32_t OS_HEAP_ALIGNMENT = 32;

// Prepares the allocator to hold up to maxHeaps heaps, taking its bookkeeping
// from the start of [arenaStart, arenaEnd). Returns the new arena start
// (32-byte aligned), or null when the range is too small.
void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps);

// Creates a heap over [start, end) (both rounded inwards to 32 bytes).
// Returns OS_INVALID_HEAP when the allocator is not initialised, all heap
// slots are used or the range is too small.
OSHeapHandle OSCreateHeap(void* start, void* end);
void OSDestroyHeap(OSHeapHandle heap);

// Returns the previous current heap.
OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap);
OSHeapHandle OSGetCurrentHeap();

// Thread-safe. Blocks are 32-byte aligned; null when the heap cannot hold
// the request or the handle names no heap.
void* OSAllocFromHeap(OSHeapHandle heap, uint32_t size);
// A pointer the heap did not hand out (or one freed already) is reported
// with OSReport and otherwise ignored.
void OSFreeToHeap(OSHeapHandle heap, void* ptr);

// Bytes the heap was created over (after rounding); 0 for an invalid handle.
uint32_t OSHostGetHeapTotalSize(OSHeapHandle heap);

// ---------------------------------------------------------------------------
// Processor
// ---------------------------------------------------------------------------

// An address at or below the calling function's stack frame.
void* OSGetStackPointer();
