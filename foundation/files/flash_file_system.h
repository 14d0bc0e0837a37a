#pragma once

// The console's flash memory behind the mount "nand". Every failed flash call
// leaves the file error code that its result maps to (see mapNandResult).

#include <atomic>
#include <cstdint>

#include "foundation/files/physical_file_system.h"
#include "platform/nand/nand.h"

class cFxWiiNandFileHandle : public cFxFileHandle
{
public:
    cFxWiiNandFileHandle();

    void close() override;
    // n a multiple of 32 into a 32-byte aligned buffer.
    int readBytes(void* buffer, int numBytes) override;
    // Seeks to the offset first (the handle's position moves) and reads size
    // rounded up to a multiple of 32; the buffer must hold that many bytes.
    bool readBytesAsync(int offset, void* buffer, int size) override;
    bool pollAsync() override;
    bool waitAsync() override;
    // From a 32-byte aligned buffer.
    int writeBytes(const void* buffer, int n) override;
    bool flush() override;
    bool getCurrentPosition(int& position) override;
    bool seekFromStart(int position) override;
    bool seekFromCurrentPosition(int offset) override;
    bool seekFromEnd(int offset) override;

private:
    friend class cFxWiiNandFileSystem;

    static void readDone(std::int32_t result, NANDCommandBlock* block);
    bool seek(int offset, std::int32_t whence);

    NANDFileInfo mFileInfo;
    NANDCommandBlock mBlock; // its user data points back to this handle
    // 0 after opening, -1 while a read runs, -2 when it failed, else the
    // bytes transferred.
    std::atomic<std::int32_t> mAsyncResult;
};

class cFxWiiNandFileSystem : public cFxPhysicalFileSystem
{
public:
    // Mode 1 read, 2 write, 8 create the file first when it is missing.
    cFxFileHandle* open(const cFxString<char>& path, int mode, int flags) override;
    // Flags 1 for a file (with its size) and 3 for a directory.
    bool getAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs) override;
    // Files and directories are deleted and directories made; attributes are
    // not set and directories not opened (the device defaults refuse).
    bool deleteFile(const cFxString<char>& path) override;
    bool createDirectory(const cFxString<char>& path, int permissions) override;
    bool deleteDirectory(const cFxString<char>& path) override;
};

// Leaves in cFxError the file code of a nonzero flash result (-1 0xE0030003,
// -3 0xE0030008, -10 0xE0030005, -11 0xE0030001, -12 0xE0030002, -2, -4 to
// -6, -8, -9, -13 to -15, -64 and -128 0xE0030000); other results set none.
void mapNandResult(std::int32_t result);

extern cFxWiiNandFileSystem gFxWiiNandFileSystem;
