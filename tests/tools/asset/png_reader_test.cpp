// PNG reading: every colour type and depth to RGBA, and damaged or oversized
// files refused with a message.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include "tests/tools/asset/png_test_support.h"
#include "tools/asset/png_reader.h"

using namespace Asset;
using namespace assettest;

namespace
{

TEST(AssetPngReader, EveryColourTypeBecomesRgba)
{
    struct sCase
    {
        const char* mName;
        sPngSpec mSpec;
        std::vector<uint32_t> mTexels;
    };
    // Adam7 interlacing stores the rows in seven passes, so this case shows the reader
    // reassembling them into plain top-first order.
    sPngSpec interlaced{5, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}};
    std::vector<uint32_t> interlacedTexels;
    // Each of the 25 texels goes into the stored rows as four bytes in R, G, B, A order, and its
    // packed form is recorded as the expected result. The largest channel value is 24 × 7 = 168,
    // so every value fits in a byte.
    for (uint8_t i = 0; i < 25; ++i)
    {
        const uint8_t texel[4] = {i, static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 7)};
        interlaced.mRows.insert(interlaced.mRows.end(), texel, texel + 4);
        interlacedTexels.push_back(packRgba(texel[0], texel[1], texel[2], texel[3]));
    }
    // In the 1-bit case 0xA0 is bits 1, 0, 1 from the top, giving white, black, white. In the
    // 2-bit palette case 0x18 holds indices 0, 1, 2; tRNS covers only the first two entries, so
    // the third stays opaque. 0x8080 in 16 bits comes back as 128.
    const sCase cases[] = {
        {"RGBA",
         {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {1, 2, 3, 4, 250, 251, 252, 0}, {}, {}},
         {packRgba(1, 2, 3, 4), packRgba(250, 251, 252, 0)}},
        {"RGB is opaque",
         {1, 2, PNG_COLOR_TYPE_RGB, 8, false, {10, 20, 30, 40, 50, 60}, {}, {}},
         {packRgba(10, 20, 30, 255), packRgba(40, 50, 60, 255)}},
        {"grey",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 77}, {}, {}},
         {packRgba(0, 0, 0, 255), packRgba(77, 77, 77, 255)}},
        {"grey and alpha",
         {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {200, 9}, {}, {}},
         {packRgba(200, 200, 200, 9)}},
        {"1-bit grey",
         {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0xA0}, {}, {}},
         {packRgba(255, 255, 255, 255), packRgba(0, 0, 0, 255), packRgba(255, 255, 255, 255)}},
        {"2-bit palette with transparency",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0x18}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 128}},
         {packRgba(1, 2, 3, 0), packRgba(4, 5, 6, 128), packRgba(7, 8, 9, 255)}},
        {"16-bit channels scaled",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}, {}, {}},
         {packRgba(255, 0, 128, 128)}},
        {"interlaced", interlaced, interlacedTexels},
    };
    for (const sCase& c : cases)
    {
        const std::vector<uint8_t> bytes = encodePng(c.mSpec);
        sRgbaImage image;
        std::string error;
        // The reader works on a memory buffer; the error text is printed only when a case fails.
        ASSERT_TRUE(readPng(bytes.data(), bytes.size(), image, error)) << c.mName << ": " << error;
        EXPECT_EQ(image.mWidth, c.mSpec.mWidth) << c.mName;
        EXPECT_EQ(image.mHeight, c.mSpec.mHeight) << c.mName;
        EXPECT_EQ(image.mTexels, c.mTexels) << c.mName;
    }
}

TEST(AssetPngReader, BadFilesAreRefusedWithAMessage)
{
    const std::vector<uint8_t> good =
        encodePng(makeImage(8, 8, [](uint32_t x, uint32_t y) { return x * 31 + y; }));
    // Half the file cuts into the compressed image data.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> damagedData = good;
    damagedData[good.size() - 20] ^= 0x55; // inside the image data: its checksum no longer matches
    // The end chunk has no data, so its 4 length bytes, 4 type bytes and 4 checksum bytes are the
    // last 12 bytes of the file.
    std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
    // A text chunk claiming 1.8 GB after the header (signature 8 bytes, header chunk 25).
    std::vector<uint8_t> hugeChunk(good.begin(), good.begin() + 33);
    // The four length bytes are big-endian, then the four type letters, then only two bytes of
    // content before the file stops.
    for (int b : {0x6B, 0x00, 0x00, 0x00, int{'z'}, int{'T'}, int{'X'}, int{'t'}, int{'x'}, 0x9C})
        hugeChunk.push_back(static_cast<uint8_t>(b));
    // One texel wider than the limit that the expected message names.
    const std::vector<uint8_t> tooWide = encodePng(makeImage(1025, 1, [](uint32_t, uint32_t) { return 0u; }));
    const std::string text = "GIF89a this is not one";
    struct sCase
    {
        const char* mName;
        std::vector<uint8_t> mBytes;
        const char* mMessage;
    } cases[] = {
        {"empty", {}, "not a PNG file"},
        {"another format", std::vector<uint8_t>(text.begin(), text.end()), "not a PNG file"},
        {"cut in half", truncated, "damaged PNG"},
        {"damaged image data", damagedData, "damaged PNG"},
        {"without its end chunk", noEnd, "damaged PNG"},
        {"a chunk longer than the file", hugeChunk, "a chunk runs past the end of the file"},
        {"wider than a texture", tooWide, "larger than 1024"},
    };
    for (const sCase& c : cases)
    {
        sRgbaImage image;
        // Set to a non-zero value so that the check below shows a failed read resets the output
        // image.
        image.mWidth = 99;
        std::string error;
        EXPECT_FALSE(readPng(c.mBytes.data(), c.mBytes.size(), image, error)) << c.mName;
        EXPECT_NE(error.find(c.mMessage), std::string::npos) << c.mName << ": " << error;
        EXPECT_EQ(image.mWidth, 0u) << c.mName;
        EXPECT_TRUE(image.mTexels.empty()) << c.mName;
    }
}

TEST(AssetPngReader, FileMessagesNameTheFile)
{
    // The process id keeps parallel test runs apart; the file is never created, so opening it
    // fails.
    const std::string missing =
        ::testing::TempDir() + "asset_png_missing_" + std::to_string(getpid()) + ".png";
    sRgbaImage image;
    std::string error;
    EXPECT_FALSE(readPngFile(missing, image, error));
    EXPECT_EQ(error, missing + ": cannot open");

    const std::string notPng = ::testing::TempDir() + "asset_png_text_" + std::to_string(getpid()) + ".png";
    // The file ends in .png but holds plain text, so it gets past opening and fails the signature
    // check.
    writeFile(notPng, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    EXPECT_FALSE(readPngFile(notPng, image, error));
    EXPECT_EQ(error, notPng + ": not a PNG file");
    // Removes the file so that repeated runs start clean.
    unlink(notPng.c_str());

    // The temporary directory exists, so this reaches the check that the path is a regular file.
    EXPECT_FALSE(readPngFile(::testing::TempDir(), image, error));
    EXPECT_EQ(error, ::testing::TempDir() + ": not a file");
}

} // namespace
