/*
 * Runs the fixed handle pool. operator new scans the open flags for the lowest free slot and marks
 * it taken. operator delete turns an address back into a slot index and clears that flag.
 * clearPool zeroes both arrays. Every step holds the mutex, so handles can be taken and returned
 * from several threads.
 */
#include "foundation/files/file_handle.h"

#include <cstring>

#include "foundation/threads/mutex.h"

cFxFileHandle::sSlot cFxFileHandle::mHandleBuf[kHandleCount];
unsigned char cFxFileHandle::mHandleOpen[kHandleCount];
cFxMutex* cFxFileHandle::mMutex = nullptr;

void* cFxFileHandle::operator new(std::size_t) noexcept
{
    cFxMutexLock lock(cFxFileHandle::mMutex);
    for (int i = 0; i < kHandleCount; ++i)
    {
        if (!mHandleOpen[i])
        {
            mHandleOpen[i] = 1;
            return &mHandleBuf[i];
        }
    }
    return nullptr;
}

void cFxFileHandle::operator delete(void* p) noexcept
{
    cFxMutexLock lock(cFxFileHandle::mMutex);
    std::uintptr_t first = reinterpret_cast<std::uintptr_t>(&mHandleBuf[0]);
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    if (at < first)
        return;
    // Integer division maps any address inside a slot to that slot; with 64-byte slots, first +
    // 130 gives index 2.
    std::uintptr_t index = (at - first) / sizeof(sSlot);
    if (index < std::uintptr_t(kHandleCount))
        mHandleOpen[index] = 0;
}

void cFxFileHandle::clearPool()
{
    cFxMutexLock lock(cFxFileHandle::mMutex);
    std::memset(mHandleBuf, 0, sizeof mHandleBuf);
    std::memset(mHandleOpen, 0, sizeof mHandleOpen);
}
