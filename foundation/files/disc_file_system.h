#pragma once

// The read-only game disc behind the mounts "os" and "app". While the drive
// needs the player (no disc, wrong disc, unreadable disc, fatal error) the
// disc waits and asks the file error callback, which answers when to try
// again; without a callback, or on a nonzero answer, the operation gives up.

#include <atomic>
#include <cstdint>

#include "foundation/files/physical_file_system.h"
#include "platform/dvd/dvd.h"

class cFxOSFileHandle : public cFxFileHandle
{
public:
    cFxOSFileHandle();
    ~cFxOSFileHandle() override;

    void close() override;
    // n must be a multiple of 32 into a 32-byte aligned buffer, at a position
    // that is a multiple of 4; the last block of the file is read whole and
    // only its bytes within the file are reported.
    int readBytes(void* buffer, int numBytes) override;
    // Leaves the handle's position alone.
    bool readBytesAsync(int offset, void* buffer, int numBytes) override;
    bool pollAsync() override;
    bool waitAsync() override;
    int writeBytes(const void* buffer, int n) override; // -1: the disc cannot be written
    bool flush() override;
    bool getCurrentPosition(int& position) override;
    // Positions stay multiples of 4; a position below 0 is refused.
    bool seekFromStart(int position) override;
    bool seekFromCurrentPosition(int offset) override;
    bool seekFromEnd(int offset) override;

    bool isOpen() const { return mOffset >= 0; }

private:
    friend class cFxOSPhysicalFileSystem;

    static void readDone(std::int32_t result, DVDFileInfo* info);
    // The new position after a seek; false for one below 0.
    bool setPosition(long long position);

    DVDFileInfo mHandle;
    std::int32_t mOffset; // -1 while not open
    // -1 while a read runs, -2 when it failed, else the bytes transferred;
    // written by the drive's completion callback.
    std::atomic<std::int32_t> mAsyncResult;
};

// Read-only: it refuses every change and every directory call (the device
// defaults).
class cFxOSPhysicalFileSystem : public cFxPhysicalFileSystem
{
public:
    // Starts the disc drive; the flag is not used.
    bool init(bool bootFromCdDvd);
    void shutdown() {}

    cFxFileHandle* open(const cFxString<char>& path, int mode, int flags) override;
    bool getAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs) override;
    // The disc finds names without regard to case: here, as the disc has them.
    cFxString<char> storedSpelling(const cFxString<char>& path) override;
};

extern cFxOSPhysicalFileSystem gFxOSPhysicalFileSystem;
