#pragma once

// A cFxFile over bytes in memory, without the file layer: the object streams
// of the tools write into it, and tests and fuzz targets read from it. Reads,
// writes, put-back (up to 8 bytes, first held, first read) and seeks behave
// as on a device file; a seek beyond the end fails, as a strict device's
// would. While no put-back byte is held, its bytes are open to the typed
// readers as the window.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/files/file.h"

class cFxMemoryFile : public cFxFile
{
public:
    cFxMemoryFile() = default;
    explicit cFxMemoryFile(std::vector<std::uint8_t> bytes);
    cFxMemoryFile(const void* data, std::size_t size);

    const std::vector<std::uint8_t>& getBytes() const { return mBytes; }

    int readBytes(void* buffer, int n) override;
    bool putBackBytes(void* bytes, int n) override;
    // Held put-back bytes are given up; the bytes land at the position,
    // growing the file as needed.
    int writeBytes(const void* bytes, int n) override;
    bool getCurrentPosition(int& position) override;
    bool seekFromStart(int position) override;
    bool seekFromCurrentPosition(int offset) override;
    bool seekFromEnd(int offset) override;
    // Nothing to close: the bytes stay readable.
    void close() override {}

private:
    // Brings mPosition up to what the window has consumed and closes it.
    void takePositionFromWindow();
    void openWindow();
    bool seekTo(long long position);

    std::vector<std::uint8_t> mBytes;
    // Of the byte after the held put-back bytes; at most the size.
    std::size_t mPosition = 0;
    std::uint8_t mPutBack[kPutBackSize] = {};
    int mPutBackCount = 0;
};
