// Loops over bytes in a thread-sanitizing build: each access checked costs a
// call. A loop over memory it shares with other threads may go unchecked
// (OS_HOST_UNCHECKED) when it tells the sanitizer, a range at a time, what
// it read and wrote (OSHostNoteRead, OSHostNoteWritten): a race on that
// memory is still reported. In other builds the notes are nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define OS_HOST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OS_HOST_THREAD_SANITIZER 1
#endif
#endif

// Marks a function, or a lambda after its parameters (a lambda is a function
// of its own, which the function it is written in does not mark).
#define OS_HOST_UNCHECKED __attribute__((no_sanitize("thread")))

#ifdef OS_HOST_THREAD_SANITIZER
extern "C" void __tsan_write_range(void* address, unsigned long size);
extern "C" void __tsan_read_range(void* address, unsigned long size);
#endif

// An unchecked loop wrote size bytes at address.
inline void OSHostNoteWritten(void* address, size_t size)
{
#ifdef OS_HOST_THREAD_SANITIZER
    __tsan_write_range(address, size);
#else
    (void)address;
    (void)size;
#endif
}

// An unchecked loop is about to read size bytes at address.
inline void OSHostNoteRead(const void* address, size_t size)
{
#ifdef OS_HOST_THREAD_SANITIZER
    __tsan_read_range(const_cast<void*>(address), size);
#else
    (void)address;
    (void)size;
#endif
}
