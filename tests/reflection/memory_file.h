#pragma once

// The memory files of the object-stream tests, fuzz targets and benchmarks: a
// cFxMemoryFile that also records the count of every putBackBytes call, and
// its twin that reads without the window.

#include <utility>
#include <vector>

#include "foundation/files/memory_file.h"

class cMemoryFile : public cFxMemoryFile
{
public:
    using cFxMemoryFile::cFxMemoryFile;

    // In order, refused calls included.
    const std::vector<int>& getPutBacks() const { return mPutBacks; }

    bool putBackBytes(void* bytes, int n) override
    {
        mPutBacks.push_back(n);
        return cFxMemoryFile::putBackBytes(bytes, n);
    }

private:
    std::vector<int> mPutBacks;
};

// The same file with its window kept shut, so that every typed read goes
// through readBytes: the slow twin against which the window is tested.
class cPlainMemoryFile : public cMemoryFile
{
public:
    template <class... tArgs>
    explicit cPlainMemoryFile(tArgs&&... args) : cMemoryFile(std::forward<tArgs>(args)...)
    {
        clearWindow();
    }

    int readBytes(void* buffer, int n) override { return shut(cMemoryFile::readBytes(buffer, n)); }
    bool putBackBytes(void* bytes, int n) override { return shut(cMemoryFile::putBackBytes(bytes, n)); }
    int writeBytes(const void* bytes, int n) override { return shut(cMemoryFile::writeBytes(bytes, n)); }
    bool seekFromStart(int position) override { return shut(cMemoryFile::seekFromStart(position)); }
    bool seekFromCurrentPosition(int offset) override
    {
        return shut(cMemoryFile::seekFromCurrentPosition(offset));
    }
    bool seekFromEnd(int offset) override { return shut(cMemoryFile::seekFromEnd(offset)); }

private:
    template <class tResult> tResult shut(tResult result)
    {
        clearWindow();
        return result;
    }
};
