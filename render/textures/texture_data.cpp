/*
 * Frees the platform part's owned blocks when texture data ends, reports each texture data's
 * creation and end to the thread's load scope, and bounds the mip list. After a load, postLoad
 * moves the top level's block and the palette's block into the platform part. Each block is
 * flushed from the data cache first, so the graphics hardware reads what the CPU wrote.
 */
#include "render/textures/texture_data.h"

#include "foundation/debug/debug_stream.h"
#include "platform/os/cache.h"
#include "render/textures/texture_load_scope.h"

cHcTextureDataWii::~cHcTextureDataWii()
{
    mOwnedImage.free();
    mOwnedPalette.free();
}

cHcTextureData::cHcTextureData()
{
    cHcTextureLoadScope::noteCreated(this);
}

cHcTextureData::~cHcTextureData()
{
    cHcTextureLoadScope::noteDestroyed(this);
}

void cHcTextureData::setMipCount(int count)
{
    // The bound is checked against the total after appending: with 10 levels present and count 3,
    // the total is 13 and nothing is appended.
    const int total = mMip.getCount() + count;
    if (count < 0 || total > kMaxMips)
    {
        FxAssertMsg(false, "A texture has at most %d mip levels, not %d", kMaxMips, total);
        return;
    }
    mMip.resize(total);
}

void cHcTextureData::postLoad()
{
    if (mMip.getCount() > 0)
    {
        cHcImageWii& top = mMip[0];
        const eHcImageFormat format = top.getFormat();
        sHcVideoBlock image = top.takeBlob();
        if (image.mData != nullptr)
        {
            // Only a level that gave up a block replaces the owned image, and the image owned
            // before is freed first.
            DCFlushRange(image.mData, top.getIsTopMipLevel());
            mPlatform.mOwnedImage.free();
            mPlatform.mOwnedImage = image;
            mPlatform.mImageData = image.mData;
            mPlatform.mImageDataSize = static_cast<std::int32_t>(top.getIsTopMipLevel());
            mPlatform.mImageFormat = format;
        }
    }
    if (mPalette != nullptr)
    {
        const int size = mPalette->calcDataSize();
        sHcVideoBlock palette = mPalette->takeBlob();
        if (palette.mData != nullptr)
        {
            DCFlushRange(palette.mData, static_cast<std::uint32_t>(size));
            mPlatform.mOwnedPalette.free();
            mPlatform.mOwnedPalette = palette;
            mPlatform.mPaletteData = palette.mData;
            mPlatform.mPaletteDataSize = size;
            mPlatform.mPaletteEntries = static_cast<std::int32_t>(mPalette->getNumEntries());
            mPlatform.mPaletteFormat = mPalette->getFormat();
        }
        // The palette record is forgotten even when it had no block to give.
        mPalette = nullptr;
    }
}
