#include "platform/os/os.h"

// Not inlined, so that the frame address lies below every local of the caller.
__attribute__((noinline)) void* OSGetStackPointer()
{
    return __builtin_frame_address(0);
}
