#pragma once

// The load-time records of a texture's pixels and palette: each receives its
// bytes as one raw block (a blob) from the object-stream loader and holds it
// until the texture data takes it over (cHcTextureData::postLoad). A record
// that still holds its block when it ends frees it.

#include <cstddef>
#include <cstdint>

#include "foundation/memory/temporary.h"
#include "reflection/values/blob_owner.h"
#include "render/textures/image_format.h"

class cFxMemoryHeap;

// A raw block and the heap it goes back to (none: the block is not owned).
struct sHcVideoBlock
{
    void* mData = nullptr;
    std::int32_t mSize = 0;
    cFxMemoryHeap* mHeap = nullptr;

    // Frees an owned block (32-byte aligned) and clears the record.
    void free();
};

class cHcVideoRAMData : public cHcTemporary, public cDeltaBlobOwner
{
public:
    cHcVideoRAMData() = default;
    ~cHcVideoRAMData() override;
    cHcVideoRAMData(const cHcVideoRAMData&) = delete;
    cHcVideoRAMData& operator=(const cHcVideoRAMData&) = delete;

    // Records made on their own are temporaries; the mip levels are built in
    // place inside their texture data.
    using cHcTemporary::operator new;
    using cHcTemporary::operator delete;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Allocates a zeroed block of calcDataSize() bytes, 32-byte aligned, from
    // the main heap on the first call; a size without a layout gets no block
    // (null, size 0). The flags are not used.
    void acquireBlob(void*& data, int& size, bool, bool) override;

    // The byte size of the record's data; -1 for a format without a layout.
    virtual int calcDataSize() const = 0;
    virtual int calcImageDataSize() const { return mBlobSize; }

    eHcImageFormat getFormat() const { return mFormat; }
    void setFormat(eHcImageFormat format) { mFormat = format; }
    const void* getBlob() const { return mBlob; }
    int getBlobSize() const { return mBlobSize; }
    // The loader's count of the block's bytes the file held.
    void blobFilled(int bytes) override { mBlobFilled = bytes; }
    // Whether the file held every byte of the block (true for a record that
    // no file filled).
    bool getBlobIsFull() const { return mBlobFilled < 0 || mBlobFilled >= mBlobSize; }
    int getBlobFilled() const { return mBlobFilled; }

    // Hands the block over: the caller frees it; the record forgets it.
    sHcVideoBlock takeBlob();

protected:
    // Keeps a zeroed block of size bytes from heap (none when size is not
    // positive or the heap cannot supply it) and reports it.
    void allocateBlob(cFxMemoryHeap* heap, int size, void*& data, int& reportedSize);

private:
    eHcImageFormat mFormat = HC_IMAGE_FORMAT_UNSUPPORTED;
    void* mBlob = nullptr;
    std::int32_t mBlobSize = -1;
    std::int32_t mBlobFilled = -1; // -1: not filled from a file
    cFxMemoryHeap* mBlobHeap = nullptr;
};

class cHcImage : public cHcVideoRAMData
{
public:
    // Width × height × depth texels of the format.
    int calcDataSize() const override;

    bool getIsSwizzled() const { return mIsSwizzled; }
    void setIsSwizzled(bool swizzled) { mIsSwizzled = swizzled; }
    std::uint16_t getWidth() const { return mWidth; }
    void setWidth(std::uint16_t width) { mWidth = width; }
    std::uint16_t getHeight() const { return mHeight; }
    void setHeight(std::uint16_t height) { mHeight = height; }
    std::uint16_t getDepth() const { return mDepth; }
    void setDepth(std::uint16_t depth) { mDepth = depth; }
    bool getCubeMap() const { return mCubeMap; }
    void setCubeMap(bool cubeMap) { mCubeMap = cubeMap; }

private:
    bool mIsSwizzled = false;
    std::uint16_t mWidth = 65535;
    std::uint16_t mHeight = 0;
    std::uint16_t mDepth = 1;
    bool mCubeMap = false;
};

// One mip level in the console's tiled layout. Level 0 receives the pixel
// data of the whole chain; the other levels receive nothing.
class cHcImageWii : public cHcImage
{
public:
    // Width × height texels (depth ignored); colour-indexed 8-bit images are
    // at least one 8 × 4 tile.
    int calcDataSize() const override;

    // With IsTopMipLevel set: a zeroed block of that many bytes, 32-byte
    // aligned, from the second memory bank's heap (the main heap where the
    // program has no second bank). Otherwise no block.
    void acquireBlob(void*& data, int& size, bool, bool) override;

    std::uint32_t getIsTopMipLevel() const { return mIsTopMipLevel; }
    void setIsTopMipLevel(std::uint32_t size) { mIsTopMipLevel = size; }
    std::uint32_t getMipOffset() const { return mMipOffset; }
    void setMipOffset(std::uint32_t offset) { mMipOffset = offset; }

private:
    std::uint32_t mIsTopMipLevel = 0;
    std::uint32_t mMipOffset = 0;
};

class cHcPalette : public cHcVideoRAMData
{
public:
    std::uint32_t getNumEntries() const { return mNumEntries; }
    void setNumEntries(std::uint32_t entries) { mNumEntries = entries; }

private:
    std::uint32_t mNumEntries = 0;
};

class cHcPaletteWii : public cHcPalette
{
public:
    // The entries at the format's entry size.
    int calcDataSize() const override;
};
