/* Counts the C library's allocations of the program it is preloaded into
 * (LD_PRELOAD) or linked into, on every thread, and writes the counts to the
 * file named by MALLOC_COUNT_FILE when the program ends, however it ends:
 * exit, _exit or _Exit. Each entry point passes straight on to the C
 * library's own allocator.
 *
 * The file has a line for each frame the program began (the game program
 * calls engineToolFrameBegins, which this defines), "FRAME ALL MIXER": the
 * counts before the frame, of every thread and of the audio mixer's thread
 * alone; then "end ALL MIXER" at the program's end. Frames from 65,536 on
 * are not recorded. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

enum
{
    kMostFrames = 65536
};

static unsigned long sCount;
static unsigned long sMixerCount;
static unsigned long sAtFrame[kMostFrames][2];
static uint32_t sFrames; /* one past the last frame begun */
static int sOut = -1;

static void counted(void)
{
    __atomic_add_fetch(&sCount, 1, __ATOMIC_RELAXED);
    /* The audio output names its mixer thread, which the counts tell apart. */
    char name[16] = {0};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && strcmp(name, "audio mixer") == 0)
        __atomic_add_fetch(&sMixerCount, 1, __ATOMIC_RELAXED);
}

void* malloc(size_t size)
{
    counted();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    counted();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    counted();
    return __libc_realloc(p, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    counted();
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size)
{
    counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** p, size_t alignment, size_t size)
{
    counted();
    void* block = __libc_memalign(alignment, size);
    if (block == NULL)
        return 12;
    *p = block;
    return 0;
}

/* The count so far, for a program that links the counter in. */
unsigned long mallocCountNow(void)
{
    return __atomic_load_n(&sCount, __ATOMIC_RELAXED);
}

void engineToolFrameBegins(uint32_t frame)
{
    if (frame >= kMostFrames)
        return;
    sAtFrame[frame][0] = __atomic_load_n(&sCount, __ATOMIC_RELAXED);
    sAtFrame[frame][1] = __atomic_load_n(&sMixerCount, __ATOMIC_RELAXED);
    __atomic_store_n(&sFrames, frame + 1, __ATOMIC_RELEASE);
}

__attribute__((constructor)) static void opened(void)
{
    const char* path = getenv("MALLOC_COUNT_FILE");
    if (path != NULL)
        sOut = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

static char sText[4096];
static size_t sTextLength;

/* Into the file through a buffer of its own: nothing here allocates. */
static void put(int out, const char* line, int length)
{
    if (length <= 0 || (size_t)length >= sizeof sText)
        return;
    if (sTextLength + (size_t)length > sizeof sText)
    {
        if (write(out, sText, sTextLength) != (ssize_t)sTextLength)
            _exit(99);
        sTextLength = 0;
    }
    memcpy(sText + sTextLength, line, (size_t)length);
    sTextLength += (size_t)length;
}

/* Written once, by whichever way out comes first. */
static void report(void)
{
    const int out = __atomic_exchange_n(&sOut, -1, __ATOMIC_ACQ_REL);
    if (out < 0)
        return;
    char line[80];
    const uint32_t frames = __atomic_load_n(&sFrames, __ATOMIC_ACQUIRE);
    for (uint32_t f = 0; f < frames; ++f)
        put(out, line, snprintf(line, sizeof line, "%u %lu %lu\n", f, sAtFrame[f][0], sAtFrame[f][1]));
    put(out, line,
        snprintf(line, sizeof line, "end %lu %lu\n", __atomic_load_n(&sCount, __ATOMIC_RELAXED),
                 __atomic_load_n(&sMixerCount, __ATOMIC_RELAXED)));
    if (write(out, sText, sTextLength) != (ssize_t)sTextLength)
        _exit(99);
    close(out);
}

__attribute__((destructor)) static void ended(void)
{
    report();
}

void _exit(int status)
{
    report();
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

void _Exit(int status)
{
    report();
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
