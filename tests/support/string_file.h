// An in-memory file for tests: a file handle over a std::string, attached to a
// cFxFile, so documents are fed and collected through the file's own buffering
// without any device.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

#include "foundation/files/file.h"
#include "foundation/files/file_handle.h"

// Reads and writes the bytes of a string owned by the caller, which therefore
// outlives the file (closing the file deletes the handle).
class cStringFileHandle : public cFxFileHandle
{
public:
    explicit cStringFileHandle(std::string& bytes) : mBytes(&bytes) {}

    void close() override {}
    int readBytes(void* buffer, int n) override
    {
        const int available = int(mBytes->size()) - mPosition;
        const int count = n < available ? n : available;
        if (count <= 0)
            return 0;
        mBytes->copy(static_cast<char*>(buffer), std::size_t(count), std::size_t(mPosition));
        mPosition += count;
        return count;
    }
    bool readBytesAsync(int, void*, int) override { return false; }
    bool pollAsync() override { return false; }
    bool waitAsync() override { return false; }
    int writeBytes(const void* buffer, int n) override
    {
        mBytes->replace(std::size_t(mPosition), std::size_t(n), static_cast<const char*>(buffer),
                        std::size_t(n));
        mPosition += n;
        return n;
    }
    bool flush() override { return true; }
    bool getCurrentPosition(int& position) override
    {
        position = mPosition;
        return true;
    }
    bool seekFromStart(int position) override
    {
        mPosition = position;
        return true;
    }
    bool seekFromCurrentPosition(int offset) override
    {
        mPosition += offset;
        return true;
    }
    bool seekFromEnd(int offset) override
    {
        mPosition = int(mBytes->size()) + offset;
        return true;
    }

private:
    std::string* mBytes;
    int mPosition = 0;
};

// A cFxFile over the given bytes, with small buffers so that documents cross
// buffer refills and a seek back really reaches the handle.
class cStringFile
{
public:
    explicit cStringFile(std::string bytes = {}) : mBytes(std::move(bytes))
    {
        // Handles come from a fixed table, whose new gives null when it is full.
        cFxFileHandle* handle = new cStringFileHandle(mBytes);
        if (!handle || !mFile.attach(*handle, nullptr, 64, 64))
            ADD_FAILURE() << "cannot attach an in-memory file";
    }

    cFxFile& file() { return mFile; }
    // Everything written so far.
    const std::string& bytes()
    {
        mFile.flush();
        return mBytes;
    }

private:
    std::string mBytes;
    cFxFile mFile;
};
