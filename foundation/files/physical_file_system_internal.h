#pragma once

// The buffer and position rules of the storage devices, checked in the
// assertion convention with the devices' own condition texts (which name the
// console's 32-bit address cast and cannot be compiled as written here).

#include <cstdint>

#include "foundation/debug/debug_stream.h"

inline void FxDeviceAssert(bool ok, const char* module, const char* condition, int line)
{
    if (ok || (gAssertHandlerFunction && gAssertHandlerFunction(condition)))
        return;
    cDebugStream::module = module;
    cDebugStream::linenum = line;
    cDebugStream::stream = 0;
    cDebugStream::outputError("%s", condition);
    cDebugStream::stopMsg("%s", condition);
}

inline bool FxIsDeviceAligned(const void* buffer)
{
    return (reinterpret_cast<std::uintptr_t>(buffer) & 31u) == 0;
}

#define FX_SYNC_BUFFER_ALIGNED "(((sUInt32)buffer) % (WII_FILE_BUFFER_ALIGNMENT)) == 0"
#define FX_ASYNC_BUFFER_ALIGNED "(((sUInt32)buffer) & (WII_FILE_BUFFER_ALIGNMENT - 1)) == 0"
#define FX_WHOLE_BLOCKS "(numBytes%32) == 0"
