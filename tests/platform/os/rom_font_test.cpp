// The ROM font of the OS stand-in: its header, the cells and widths of its
// characters, and the sheet under them.

#include "platform/os/rom_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// A 32-byte aligned buffer of the font's size, filled by OSInitFont.
class RomFontTest : public ::testing::Test
{
protected:
    // The buffer is 32 bytes longer than the font so that a 32-byte aligned start always lies
    // inside it.
    void SetUp() override
    {
        mStorage.assign(OS_ROM_FONT_SIZE + 32, 0);
        // Rounds the start up to the next multiple of 32: an address with remainder 20 moves by
        // 12, and the outer % 32 keeps an already aligned address where it is instead of moving it
        // by 32.
        mFont = mStorage.data() + (32 - reinterpret_cast<uintptr_t>(mStorage.data()) % 32) % 32;
        // A failed ASSERT in SetUp ends the test before any test body runs.
        ASSERT_TRUE(OSInitFont(mFont));
    }

    // Reads one 16-bit header value at a byte offset from the font's start.
    uint16_t field(uint32_t offset) const { return OSHostReadRomFontField(mFont, offset); }

    // The sum of the 4-bit texels of the 32 x 32 cell whose top-left texel
    // is (s, t), from the sheet's 8 x 8 texel tiles of 32 bytes.
    int cellInk(const uint8_t* sheet, int s, int t) const
    {
        int ink = 0;
        // For t = 64 this covers tile rows 8 to 11, the four rows a 32-texel cell spans.
        for (int tileY = t / 8; tileY < (t + 32) / 8; ++tileY)
            for (int tileX = s / 8; tileX < (s + 32) / 8; ++tileX)
            {
                // A 512-texel sheet holds 64 tiles per row, and each tile of 8 x 8 four-bit texels
                // takes 32 bytes.
                const uint8_t* tile = sheet + (tileY * (512 / 8) + tileX) * 32;
                // Each byte holds two texels, one in its high nibble and one in its low nibble.
                for (int i = 0; i < 32; ++i)
                    ink += (tile[i] >> 4) + (tile[i] & 15);
            }
        return ink;
    }

    std::vector<uint8_t> mStorage;
    uint8_t* mFont = nullptr;
};

TEST_F(RomFontTest, TheHeaderDescribesOneSheetOf512By512FourBitTexels)
{
    // 288 header bytes plus a 512 x 512 sheet at four bits a texel (131072 bytes) gives 131360.
    EXPECT_EQ(OS_ROM_FONT_SIZE, 131360u);
    const struct
    {
        uint32_t offset;
        uint16_t value;
        const char* what;
    } cases[] = {
        {6, 32, "cell width"},     {8, 32, "cell height"},    {10, 0, "format I4"},
        {12, 512, "sheet width"},  {14, 512, "sheet height"}, {16, 0x20, "first code"},
        {18, 0xFF, "last code"},   {20, 16, "cells a row"},   {32, 64, "width table"},
        {34, '?', "invalid code"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field(c.offset), c.value) << c.what;
    const uint16_t ascent = field(0);
    const uint16_t descent = field(2);
    EXPECT_GT(ascent, 0);
    EXPECT_GT(descent, 0);
    EXPECT_LE(ascent + descent, 32);
    EXPECT_GE(field(4), ascent) << "the leading";
    // The 32-bit offset and size are each stored as two 16-bit fields, high half first.
    EXPECT_EQ(field(24) << 16 | field(26), 288) << "sheet offset";
    EXPECT_EQ(field(28) << 16 | field(30), 131072) << "sheet size";
}

TEST_F(RomFontTest, EachCharacterHasItsCellAndWidthAndTheNextCharacterFollows)
{
    const char text[] = "A\xE9";
    void* sheet = nullptr;
    int s = -1;
    int t = -1;
    int width = 0;
    const char* next = OSGetFontTexture(text, &sheet, &s, &t, &width);
    EXPECT_EQ(next, text + 1);
    EXPECT_EQ(static_cast<unsigned char>(*next), 0xE9);
    EXPECT_EQ(sheet, mFont + 288);
    // 'A' is code 0x41, cell 33 from 0x20, so s = 33 % 16 * 32 = 32 and t = 33 / 16 * 32 = 64.
    EXPECT_EQ(s, ('A' - 0x20) % 16 * 32);
    EXPECT_EQ(t, ('A' - 0x20) / 16 * 32);
    EXPECT_GE(width, 1);
    const uint8_t* pixels = static_cast<const uint8_t*>(sheet);
    EXPECT_GT(cellInk(pixels, s, t), 0);

    int es = -1;
    int et = -1;
    int ewidth = 0;
    EXPECT_EQ(OSGetFontTexture(next, &sheet, &es, &et, &ewidth), next + 1);
    EXPECT_GE(ewidth, 1);
    EXPECT_TRUE(es != s || et != t);
    int plainS = -1;
    int plainT = -1;
    OSGetFontTexture("e", &sheet, &plainS, &plainT, &width);
    EXPECT_TRUE(es != plainS || et != plainT) << "0xE9 has a cell of its own";
    EXPECT_GT(cellInk(pixels, es, et), cellInk(pixels, plainS, plainT)) << "its accent adds ink";

    int spaceS = -1;
    int spaceT = -1;
    OSGetFontTexture(" ", &sheet, &spaceS, &spaceT, &width);
    EXPECT_EQ(cellInk(pixels, spaceS, spaceT), 0);
    EXPECT_GE(width, 1);
    int controlS = -1;
    // The two start at different values, so they compare equal only if both calls wrote them.
    int questionS = -2;
    OSGetFontTexture("\x07", &sheet, &controlS, &t, &width);
    OSGetFontTexture("?", &sheet, &questionS, &t, &width);
    EXPECT_EQ(controlS, questionS) << "a code below 0x20 is drawn as \"?\"";
    const char* empty = "";
    EXPECT_EQ(OSGetFontTexture(empty, &sheet, &s, &t, &width), empty) << "the end of a text stays the end";
}

TEST(RomFontInitTest, ABufferMustBeThereAndAligned)
{
    std::vector<uint8_t> storage(OS_ROM_FONT_SIZE + 64);
    // Another 32 bytes of slack keep aligned + 4 plus the font's size inside the vector.
    uint8_t* aligned = storage.data() + (32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32;
    EXPECT_FALSE(OSInitFont(nullptr));
    EXPECT_FALSE(OSInitFont(aligned + 4));
}

} // namespace
