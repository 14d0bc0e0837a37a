#pragma once

// A whole file read into one block of a heap the caller chooses, for data
// used as it lies in memory. The block is the file's size rounded up to 32
// bytes; the bytes after the file's end are not written.

#include "foundation/text/string.h"

class cFxMemoryHeap;

namespace File
{

class cBinaryFile
{
public:
    // Reads the file; a file whose attributes cannot be read (or a heap
    // without room) gives size 0 and no block.
    cBinaryFile(cFxString<char> path, cFxMemoryHeap& heap);
    ~cBinaryFile();
    cBinaryFile(const cBinaryFile&) = delete;
    cBinaryFile& operator=(const cBinaryFile&) = delete;

    const void* getBinaryData() const { return mData; }
    int getBinaryDataSize() const { return mSize; }
    // `value` rounded up to a multiple of `alignment` (a power of two); the
    // value itself when alignment < 1.
    int alignUp(int value, int alignment) const;

private:
    cFxMemoryHeap& mHeap;
    cFxString<char> mPath;
    void* mData = nullptr;
    int mSize = 0;
};

} // namespace File
