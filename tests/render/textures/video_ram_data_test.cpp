// Mip images and palettes: the sizes of their data, the blocks they receive
// and what the texture data takes over after a load.

#include "render/textures/video_ram_data.h"

#include <gtest/gtest.h>

#include "foundation/debug/debug_stream.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_resolver.h"
#include "tests/render/textures/texture_group_files.h"

namespace
{

using texture_files::testHeap;

TEST(VideoRamDataTest, DataSizesFollowTheFormat)
{
    const struct
    {
        eHcImageFormat format;
        std::uint16_t width, height, depth;
        int image;    // cHcImage: width x height x depth texels
        int imageWii; // cHcImageWii: width x height, tiled minimums
    } cases[] = {
        {HC_IMAGE_FORMAT_COL888, 4, 2, 2, 48, 24},
        {HC_IMAGE_FORMAT_COL565, 4, 2, 1, 16, 16},
        {HC_IMAGE_FORMAT_COLA4444, 4, 2, 1, 16, 16},
        {HC_IMAGE_FORMAT_COLA5551, 4, 2, 1, 16, 16},
        {HC_IMAGE_FORMAT_ALPHA_INTENSITY8, 4, 2, 1, 16, 16},
        {HC_IMAGE_FORMAT_COLA8888, 4, 2, 1, 32, 32},
        {HC_IMAGE_FORMAT_ALPHA8, 4, 2, 1, 8, -1},
        {HC_IMAGE_FORMAT_PAL8, 4, 2, 1, 8, 32}, // at least one 8 x 4 tile
        {HC_IMAGE_FORMAT_PAL8, 16, 8, 1, 128, 128},
        {HC_IMAGE_FORMAT_PAL4, 5, 1, 1, 2, -1}, // half bytes round down
        {HC_IMAGE_FORMAT_COMPRESSED, 8, 8, 1, -1, 32},
        {HC_IMAGE_FORMAT_UNSUPPORTED, 4, 2, 1, 0, -1},
        {HC_IMAGE_FORMAT_COMPRESSED_EXPL_ALPHA, 4, 2, 1, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        cHcImageWii image;
        image.setFormat(c.format);
        image.setWidth(c.width);
        image.setHeight(c.height);
        image.setDepth(c.depth);
        EXPECT_EQ(image.cHcImage::calcDataSize(), c.image);
        EXPECT_EQ(image.calcDataSize(), c.imageWii);
    }
}

TEST(VideoRamDataTest, PaletteSizesFollowTheEntryFormat)
{
    const struct
    {
        eHcImageFormat format;
        std::uint32_t entries;
        int bytes;
    } cases[] = {
        {HC_IMAGE_FORMAT_COLA5551, 16, 32},  {HC_IMAGE_FORMAT_COLA8888, 256, 1024},
        {HC_IMAGE_FORMAT_COL565, 4, 8},      {HC_IMAGE_FORMAT_COLA4444, 4, 8},
        {HC_IMAGE_FORMAT_COL888, 4, 4},      {HC_IMAGE_FORMAT_ALPHA_INTENSITY8, 4, 4},
        {HC_IMAGE_FORMAT_UNSUPPORTED, 4, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        cHcPaletteWii palette;
        palette.setFormat(c.format);
        palette.setNumEntries(c.entries);
        EXPECT_EQ(palette.calcDataSize(), c.bytes);
        void* data = nullptr;
        int size = 0;
        palette.acquireBlob(data, size, false, true);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, c.bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 32, 0u);
    }
}

// Must show: the level-0 record of a three-level texture receives the whole
// chain as one block, the other levels none; postLoad takes the block over.
TEST(VideoRamDataTest, TheTopLevelReceivesTheWholeChain)
{
    cHcMem2Heap mem2(&testHeap("TestMem2"));
    cHcTextureData data;
    data.setMipCount(3);
    ASSERT_EQ(data.getMipCount(), 3);
    EXPECT_EQ(data.getMip(1).getWidth(), 65535); // a default level
    EXPECT_EQ(data.getMip(1).getFormat(), HC_IMAGE_FORMAT_UNSUPPORTED);
    data.getMip(0).setFormat(HC_IMAGE_FORMAT_COLA5551);
    data.getMip(0).setIsTopMipLevel(5376);
    void* blocks[3] = {};
    int sizes[3] = {-1, -1, -1};
    for (int level = 0; level < 3; ++level)
        data.getMip(level).acquireBlob(blocks[level], sizes[level], false, true);
    ASSERT_NE(blocks[0], nullptr);
    EXPECT_EQ(sizes[0], 5376);
    EXPECT_EQ(blocks[1], nullptr);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_EQ(blocks[2], nullptr);
    // A second request hands out the same block.
    void* again = nullptr;
    int againSize = 0;
    data.getMip(0).acquireBlob(again, againSize, false, true);
    EXPECT_EQ(again, blocks[0]);

    data.postLoad();
    const cHcTextureDataWii& platform = data.getPlatformData();
    EXPECT_EQ(platform.mImageData, blocks[0]);
    EXPECT_EQ(platform.mImageDataSize, 5376);
    EXPECT_EQ(platform.mImageFormat, HC_IMAGE_FORMAT_COLA5551);
    EXPECT_EQ(platform.mPaletteData, nullptr);
    EXPECT_EQ(data.getMipCount(), 3);
    EXPECT_EQ(data.getMip(0).getBlob(), nullptr); // the record no longer holds it
}

// A block the file claims beyond what a size can be gets no buffer.
TEST(VideoRamDataTest, ImpossibleSizesGetNoBlock)
{
    cHcImageWii image;
    image.setIsTopMipLevel(0x80000000u);
    void* data = nullptr;
    int size = -1;
    image.acquireBlob(data, size, false, true);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    cHcPaletteWii palette; // no entries: nothing to hold
    palette.acquireBlob(data, size, false, true);
    EXPECT_EQ(data, nullptr);
}

TEST(TextureTest, ATextureMadeInCodeIsUnknownUntilRenamed)
{
    cHcTexture texture;
    EXPECT_EQ(texture.getName(), cFxString<char>("Unknown"));
    EXPECT_EQ(texture.getDepth(), 1u);
    EXPECT_EQ(texture.getData(), nullptr);
    texture.setName(cFxName<char>("Logo"));
    EXPECT_EQ(texture.getName(), cFxString<char>("Logo"));
}

TEST(TextureTest, ATextureMadeWithDataRegistersItself)
{
    cHcTexture::removeAll();
    {
        cHcTexture texture(new cHcTextureData());
        EXPECT_EQ(cHcTexture::find(cFxName<char>("UNKNOWN")), &texture);
        cHcTexture::getDefaultResolver().removeTexture(&texture);
    }
    EXPECT_EQ(cHcTexture::find(cFxName<char>("unknown")), nullptr);
    cHcTexture::removeAll();
}

void showStop()
{
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

// Mend: more than twelve levels would have run past the mip array.
TEST(VideoRamDataDeathTest, MoreThanTwelveMipLevelsStop)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &showStop;
            cHcTextureData data;
            data.setMipCount(12);
            data.setMipCount(1);
        },
        ::testing::ExitedWithCode(255), "A texture has at most 12 mip levels, not 13");
}

} // namespace
