/*
 * Reads a whole file into one block of the caller's heap, sized to the file's size rounded up to
 * 32 bytes. The destructor frees the block with that size recomputed by alignUp from mSize.
 */
#include "game/script/binary_file.h"

#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/memory_heap.h"

namespace File
{

namespace
{
constexpr int kBlockAlignment = 32;
}

cBinaryFile::cBinaryFile(cFxString<char> path, cFxMemoryHeap& heap) : mHeap(heap), mPath(path)
{
    cFxFile::sAttrs attrs;
    if (!cFxFile::getAttrs(cFxPath(path), attrs) || attrs.mSize <= 0)
        return;
    const int blockSize = alignUp(attrs.mSize, kBlockAlignment);
    if (blockSize < attrs.mSize)
        return;
    mData = mHeap.alloc(blockSize);
    if (mData == nullptr)
        return;
    // Set once the block exists, so the destructor frees it even if the open below fails.
    mSize = attrs.mSize;
    cFxFile file;
    if (file.open(cFxPath(path), cFxFile::kModeRead, 0, nullptr, blockSize, 128))
    {
        file.readBytes(mData, blockSize);
        file.close();
    }
}

cBinaryFile::~cBinaryFile()
{
    // The block was allocated with the rounded size.
    if (mData != nullptr)
        mHeap.free(mData, alignUp(mSize, kBlockAlignment));
    mData = nullptr;
    mSize = 0;
}

int cBinaryFile::alignUp(int value, int alignment) const
{
    if (alignment < 1 || value % alignment == 0)
        return value;
    // Adds alignment-1 and clears the low bits, e.g. 100 with 32 gives 131 & ~31 = 128.
    const long long up =
        (static_cast<long long>(value) + alignment - 1) & ~static_cast<long long>(alignment - 1);
    // A result beyond int range gives the value unrounded.
    return up > 0x7FFFFFFF ? value : static_cast<int>(up);
}

} // namespace File
