#pragma once

// In-memory files for the XML reader and writer tests: a file handle over a
// std::string, attached to a cFxFile, so documents are fed and collected
// without any device.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/file.h"
#include "foundation/file_handle.h"
#include "foundation/name.h"
#include "foundation/string.h"

namespace xml_test
{

// Reads and writes the bytes of a string owned by the test, which therefore
// outlives the file (closing the file deletes the handle).
class cMemoryFileHandle : public cFxFileHandle
{
public:
    explicit cMemoryFileHandle(std::string& bytes) : mBytes(&bytes) {}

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
// buffer refills.
class cMemoryFile
{
public:
    explicit cMemoryFile(std::string bytes = {}) : mBytes(std::move(bytes))
    {
        cFxFileHandle* handle = new cMemoryFileHandle(mBytes);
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

inline std::u16string u16(const cFxBaseString<char16_t>& s)
{
    return std::u16string(s.getCStr(), std::size_t(s.length()));
}

inline cFxName<char16_t> N(const char16_t* s)
{
    return cFxName<char16_t>(s);
}

inline cFxString<char16_t> S(const char16_t* s)
{
    return cFxString<char16_t>(s);
}

} // namespace xml_test
