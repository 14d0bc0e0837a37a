/* Counts the C library's allocations of the program it is preloaded into
 * (LD_PRELOAD) or linked into, and writes the count to the file named by
 * MALLOC_COUNT_FILE when the program ends, however it ends: exit, _exit or
 * _Exit. Each entry point passes straight on to the C library's own
 * allocator. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stddef.h>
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

static unsigned long sCount;
static int sOut = -1;

/* The audio stand-in's mixer thread stands for the console's sound
 * hardware and middleware: the Vorbis decoder it runs for streamed music
 * allocates from the host, and is not counted. */
static void counted(void)
{
    char name[16] = {0};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && strcmp(name, "audio mixer") == 0)
        return;
    __atomic_add_fetch(&sCount, 1, __ATOMIC_RELAXED);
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

__attribute__((constructor)) static void opened(void)
{
    const char* path = getenv("MALLOC_COUNT_FILE");
    if (path != NULL)
        sOut = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

/* Written once, by whichever way out comes first. */
static void report(void)
{
    const int out = __atomic_exchange_n(&sOut, -1, __ATOMIC_ACQ_REL);
    if (out < 0)
        return;
    char line[32];
    const int length = snprintf(line, sizeof line, "%lu\n", __atomic_load_n(&sCount, __ATOMIC_RELAXED));
    if (length > 0 && write(out, line, (size_t)length) != length)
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
