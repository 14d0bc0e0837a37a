#pragma once

// The open-file handle under cFxFile and the fixed pool every handle lives
// in. Each storage device (disc, flash memory) derives its own handle kind;
// all of them are created with the class's operator new, which hands out one
// of 256 static slots, so opening a file allocates no memory for its handle.

#include <cstddef>
#include <cstdint>

class cFxMutex;

class cFxFileHandle
{
public:
    static constexpr int kHandleCount = 256;
    // Room for the largest handle kind (the flash-memory handle); each device
    // checks its handle against it at compile time.
    static constexpr std::size_t kHandleSlotSize = 64;
    static constexpr std::size_t kHandleSlotAlignment = 16;
    template <class tHandle>
    static constexpr bool fitsSlot = sizeof(tHandle) <= kHandleSlotSize &&
                                     alignof(tHandle) <= kHandleSlotAlignment;

    // Deleting a handle returns its pool slot.
    virtual ~cFxFileHandle() = default;
    // Closes the physical file; the handle stays allocated until deleted.
    virtual void close() = 0;
    // Up to n bytes at the handle's position: the number read (0 at the end of
    // the file), or a negative number on failure.
    virtual int readBytes(void* buffer, int n) = 0;
    // Starts reading size bytes at the absolute offset without waiting; true
    // when started.
    virtual bool readBytesAsync(int offset, void* buffer, int size) = 0;
    // True when the last asynchronous read has completed successfully.
    virtual bool pollAsync() = 0;
    // Waits for the last asynchronous read; true when it succeeded.
    virtual bool waitAsync() = 0;
    virtual int writeBytes(const void* buffer, int n) = 0;
    virtual bool flush() = 0;
    virtual bool getCurrentPosition(int& position) = 0;
    virtual bool seekFromStart(int position) = 0;
    virtual bool seekFromCurrentPosition(int offset) = 0;
    virtual bool seekFromEnd(int offset) = 0;

    // The lowest free slot, or null when all are in use; the size is not
    // consulted. noexcept, so that a full pool makes the new-expression yield
    // null instead of constructing into nothing.
    static void* operator new(std::size_t size) noexcept;
    // Frees the slot of p; an address outside the pool changes nothing.
    static void operator delete(void* p) noexcept;

    // Clears every slot and flag; called by the file layer's start-up.
    static void clearPool();

    struct alignas(kHandleSlotAlignment) sSlot
    {
        unsigned char mBytes[kHandleSlotSize];
    };
    static sSlot mHandleBuf[kHandleCount];
    static unsigned char mHandleOpen[kHandleCount];
    // Created by cFxFile::init and destroyed by cFxFile::shutdown; the pool
    // takes no lock while it is null.
    static cFxMutex* mMutex;
};
