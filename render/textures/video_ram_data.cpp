/*
 * Sizes image and palette records by format and owns the raw block each one loads into.
 * acquireBlob calls allocateBlob only while no block is held. allocateBlob zeroes the block and
 * records its size and heap, and takeBlob moves those three values into an sHcVideoBlock, whose
 * free returns the block to that heap. The destructor takes and frees whatever block the record
 * still holds.
 */
#include "render/textures/video_ram_data.h"

#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/os/os.h"

namespace
{

constexpr int kBlockAlignment = 32;

// Bytes per texel of the layouts both image kinds share; 0 when the kinds
// differ or the format has no such layout.
std::uint32_t sharedBytesPerTexel(eHcImageFormat format)
{
    switch (format)
    {
    case HC_IMAGE_FORMAT_COL888:
        return 3;
    case HC_IMAGE_FORMAT_COLA4444:
    case HC_IMAGE_FORMAT_COL565:
    case HC_IMAGE_FORMAT_COLA5551:
    case HC_IMAGE_FORMAT_ALPHA_INTENSITY8:
        return 2;
    case HC_IMAGE_FORMAT_COLA8888:
        return 4;
    default:
        return 0;
    }
}

} // namespace

void sHcVideoBlock::free()
{
    // A block with no heap is not owned and is only forgotten. Resetting to a default record
    // leaves data null, size 0 and heap null, so a second free does nothing.
    if (mData != nullptr && mHeap != nullptr)
        mHeap->freeAligned(mData, mSize);
    *this = sHcVideoBlock();
}

cHcVideoRAMData::~cHcVideoRAMData()
{
    // Taking first resets the record's fields. A record whose block was already taken gets an
    // empty block, whose free does nothing.
    takeBlob().free();
}

void cHcVideoRAMData::acquireBlob(void*& data, int& size, bool, bool)
{
    // Only the first call allocates; later calls report the same block. A calcDataSize of 0 or -1
    // gets no block, because allocateBlob wants a positive size.
    if (mBlob == nullptr)
        allocateBlob(gHcMainMemory, calcDataSize(), data, size);
    data = mBlob;
    size = mBlob != nullptr ? mBlobSize : 0;
}

void cHcVideoRAMData::allocateBlob(cFxMemoryHeap* heap, int size, void*& data, int& reportedSize)
{
    // A held block is kept even when size differs; the report below then gives the old block and
    // its size.
    if (mBlob == nullptr && size > 0 && heap != nullptr)
    {
        mBlob = heap->allocAligned(size, kBlockAlignment);
        if (mBlob != nullptr)
        {
            // A file whose block is shorter than its record says leaves the
            // rest zero rather than whatever the heap held.
            OSHostCommitPages(mBlob, static_cast<std::size_t>(size));
            std::memset(mBlob, 0, static_cast<std::size_t>(size));
            mBlobSize = size;
            mBlobHeap = heap;
        }
    }
    data = mBlob;
    reportedSize = mBlob != nullptr ? mBlobSize : 0;
}

sHcVideoBlock cHcVideoRAMData::takeBlob()
{
    sHcVideoBlock block;
    if (mBlob != nullptr)
        block = sHcVideoBlock{mBlob, mBlobSize, mBlobHeap};
    mBlob = nullptr;
    // -1 is the size of a record that never had a block, so calcImageDataSize reports -1 after the
    // hand-over.
    mBlobSize = -1;
    mBlobHeap = nullptr;
    return block;
}

int cHcImage::calcDataSize() const
{
    // The product is taken in 32 bits. For example, 256 × 256 × 1 COLA8888 is 65536 texels × 4 =
    // 262144 bytes.
    const std::uint32_t texels = std::uint32_t(mWidth) * mHeight * mDepth;
    if (const std::uint32_t bytes = sharedBytesPerTexel(getFormat()))
        return static_cast<int>(texels * bytes);
    switch (getFormat())
    {
    case HC_IMAGE_FORMAT_ALPHA8:
    case HC_IMAGE_FORMAT_PAL8:
        return static_cast<int>(texels);
    case HC_IMAGE_FORMAT_PAL4:
        // Two texels per byte, rounded down: a 3 × 1 PAL4 image gives 1 byte.
        return static_cast<int>(texels / 2);
    // This gives 0 where other formats without a layout give -1; either way acquireBlob makes no
    // block.
    case HC_IMAGE_FORMAT_UNSUPPORTED:
        return 0;
    default:
        return -1;
    }
}

int cHcImageWii::calcDataSize() const
{
    const std::uint32_t width = getWidth();
    const std::uint32_t height = getHeight();
    if (const std::uint32_t bytes = sharedBytesPerTexel(getFormat()))
        return static_cast<int>(width * height * bytes);
    switch (getFormat())
    {
    case HC_IMAGE_FORMAT_PAL8:
        // Each side is raised to the tile's minimum only: a 4 × 2 image counts as 8 × 4 = 32
        // bytes, while 16 × 4 stays 64.
        return static_cast<int>((width > 8 ? width : 8) * (height > 4 ? height : 4));
    case HC_IMAGE_FORMAT_COMPRESSED:
        // Half a byte per texel: 64 × 64 gives 2048 bytes.
        return static_cast<int>(width * height / 2);
    default:
        return -1;
    }
}

void cHcImageWii::acquireBlob(void*& data, int& size, bool, bool)
{
    if (mIsTopMipLevel == 0)
    {
        data = nullptr;
        size = 0;
        return;
    }
    cFxMemoryHeap* heap =
        gHcMem2Memory != nullptr ? gHcMem2Memory : static_cast<cFxMemoryHeap*>(gHcMainMemory);
    // The stored top-level value is the byte count, so calcDataSize is not consulted for this
    // block.
    allocateBlob(heap, static_cast<int>(mIsTopMipLevel), data, size);
}

int cHcPaletteWii::calcDataSize() const
{
    // Formats not listed count one byte per entry; 256 COL565 entries give 512 bytes.
    std::uint32_t bytesPerEntry = 1;
    switch (getFormat())
    {
    case HC_IMAGE_FORMAT_COLA4444:
    case HC_IMAGE_FORMAT_COL565:
    case HC_IMAGE_FORMAT_COLA5551:
        bytesPerEntry = 2;
        break;
    case HC_IMAGE_FORMAT_COLA8888:
        bytesPerEntry = 4;
        break;
    default:
        break;
    }
    return static_cast<int>(getNumEntries() * bytesPerEntry);
}
