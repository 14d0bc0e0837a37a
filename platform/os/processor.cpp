#include "platform/os/os.h"

#include <atomic>

// Not inlined, so that the frame address lies below every local of the caller.
__attribute__((noinline)) void* OSGetStackPointer()
{
    return __builtin_frame_address(0);
}

namespace
{
std::atomic<uint32_t> sGQR[4];
} // namespace

void OSSetGQR4(uint32_t value)
{
    sGQR[0].store(value);
}

void OSSetGQR5(uint32_t value)
{
    sGQR[1].store(value);
}

void OSSetGQR6(uint32_t value)
{
    sGQR[2].store(value);
}

void OSSetGQR7(uint32_t value)
{
    sGQR[3].store(value);
}

uint32_t OSHostGetGQR(int index)
{
    return index >= 4 && index <= 7 ? sGQR[index - 4].load() : 0;
}
