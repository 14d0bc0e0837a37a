// The texture-palette stand-in binds whole files and refuses every other.

#include "platform/tpl/tpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// Builds a one-image file: seven big-endian words at the start, the sixth giving 32 as where the
// image's bytes begin, then size bytes of 0x11; bytes 28 to 31 keep the fill.
std::vector<std::uint8_t> paletteFile(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                      std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(32 + size, 0x11);
    const std::uint32_t words[] = {0x45545031u, 1, width, height, format, 32, size};
    for (int w = 0; w < 7; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(4 * w + i)] = std::uint8_t(words[w] >> (24 - 8 * i));
    return bytes;
}

TEST(TplTest, BindsAWholeFileAndDescribesItsImages)
{
    // 4608 is 48 × 48 × 2; the size case below shows that a different size is refused.
    const std::vector<std::uint8_t> file = paletteFile(48, 48, 5, 4608);
    TPLPalette palette;
    ASSERT_TRUE(TPLBind(&palette, file.data(), std::uint32_t(file.size())));
    EXPECT_EQ(palette.numDescriptors, 1u);
    TPLDescriptor* image = TPLGet(&palette, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->textureHeader->width, 48);
    EXPECT_EQ(image->textureHeader->height, 48);
    EXPECT_EQ(image->textureHeader->format, 5u);
    // The descriptor points into the caller's bytes, 32 past their start.
    EXPECT_EQ(image->textureHeader->data, file.data() + 32);
    EXPECT_EQ(TPLGet(&palette, 1), nullptr);
    TPLUnbind(&palette);
    EXPECT_EQ(palette.numDescriptors, 0u);
    // 9 × 9 rounds up to 2 × 2 tiles of 8 × 8, and four tiles of 32 bytes make 128.
    EXPECT_EQ(TPLImageSize(14, 9, 9), 4u * 32u); // CMPR in 8 × 8 tiles
}

TEST(TplTest, RefusesFilesThatAreNotWhole)
{
    const std::vector<std::uint8_t> good = paletteFile(48, 48, 5, 4608);
    // Each case changes one byte of the good file: byte 4 makes the image count 0x10000001, byte 7
    // makes it 250, byte 11 makes the width 0, byte 19 makes the format 7, byte 20 is the data
    // offset's top byte, and byte 26 turns the size 0x1200 into 0x1300.
    auto with = [&](std::size_t at, std::uint8_t value)
    {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
        {"magic", with(0, 0)},
        {"too many images", with(4, 0x10)},
        {"records beyond the end", with(7, 250)},
        {"image beyond the end", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"offset beyond the end", with(20, 0xFF)},
        {"size not the image's", with(26, 0x13)},
        {"unknown format", with(19, 7)},
        {"width 0", with(11, 0)},
    };
    for (const auto& c : cases)
    {
        TPLPalette palette;
        // A refused bind must leave the palette with no descriptors.
        EXPECT_FALSE(TPLBind(&palette, c.bytes.data(), std::uint32_t(c.bytes.size()))) << c.what;
        EXPECT_EQ(palette.numDescriptors, 0u) << c.what;
    }
}

} // namespace
