#pragma once

// cHcTextureData: a texture's pixels and palette. While a group loads it holds
// the mip records and the palette record the loader fills; postLoad moves
// their blocks into the platform part, which is all that drawing reads.

#include <cstdint>

#include "foundation/containers/fixed_array.h"
#include "render/textures/image_format.h"
#include "render/textures/main_heap.h"
#include "render/textures/video_ram_data.h"

// What binding a texture reads. Both blocks are 32-byte aligned; the image
// block holds every mip level, level 0 first. Owned blocks go back to the
// heaps they came from when the texture data ends.
struct cHcTextureDataWii
{
    cHcTextureDataWii() = default;
    ~cHcTextureDataWii();
    cHcTextureDataWii(const cHcTextureDataWii&) = delete;
    cHcTextureDataWii& operator=(const cHcTextureDataWii&) = delete;

    const void* mImageData = nullptr;
    std::int32_t mImageDataSize = 0;
    eHcImageFormat mImageFormat = static_cast<eHcImageFormat>(0);
    const void* mPaletteData = nullptr;
    std::int32_t mPaletteDataSize = 0;
    std::int32_t mPaletteEntries = 0;
    eHcImageFormat mPaletteFormat = static_cast<eHcImageFormat>(0);

    sHcVideoBlock mOwnedImage;
    sHcVideoBlock mOwnedPalette;
};

class cHcTextureData : public cHcBase
{
public:
    static constexpr int kMaxMips = 12;

    cHcTextureData();
    virtual ~cHcTextureData();
    cHcTextureData(const cHcTextureData&) = delete;
    cHcTextureData& operator=(const cHcTextureData&) = delete;

    // Appends count default levels. More than kMaxMips levels in all is a
    // broken file or caller: a stop with a message, nothing appended.
    void setMipCount(int count);
    int getMipCount() const { return mMip.getCount(); }
    cHcImageWii& getMip(int index) { return mMip[index]; }
    const cHcImageWii& getMip(int index) const { return mMip[index]; }

    cHcPalette* getPalette() const { return mPalette; }
    void setPalette(cHcPalette* palette) { mPalette = palette; }

    // Takes level 0's block (IsTopMipLevel bytes, every level) and the
    // palette's block into the platform part and forgets the palette record,
    // which ends with the load's other temporaries.
    void postLoad();

    cHcTextureDataWii& getPlatformData() { return mPlatform; }
    const cHcTextureDataWii& getPlatformData() const { return mPlatform; }

private:
    cHcTextureDataWii mPlatform;
    cFxFixedArray<cHcImageWii, kMaxMips> mMip;
    cHcPalette* mPalette = nullptr;
};
