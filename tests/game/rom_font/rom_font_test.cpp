// The console font's text layout, read back from the graphics library's call
// record: each character is one quad whose first vertex is its top-left.
// The built-in font: ascent 23, descent 6, leading 28, cells of 32 pixels;
// "A" advances 16 and "B" 16 at the cell size, less the 2 pixels of spacing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/rom_font/rom_font.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"

namespace
{

struct sCorner
{
    float x;
    float y;
};

class RomFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXHostReset();
        RomFont::testForget();
        RomFont::initRomFont();
        ASSERT_TRUE(RomFont::getIsInited());
    }

    void TearDown() override
    {
        GXHostSetRecording(false);
        GXHostReset();
    }

    // The top-left corner of each character quad drawString draws, and how
    // many times a sheet was loaded.
    std::vector<sCorner> draw(short x, short y, const char* text, int* sheetLoads = nullptr)
    {
        GXHostSetRecording(true);
        RomFont::drawString(x, y, 0, text);
        std::vector<sCorner> corners;
        int positions = 0;
        int loads = 0;
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        {
            const std::string call = GXHostRecordedCall(i);
            float px = 0, py = 0, pz = 0;
            if (std::sscanf(call.c_str(), "GXPosition3f32(%f, %f, %f)", &px, &py, &pz) == 3 && positions++ % 4 == 0)
                corners.push_back({px, py});
            if (call.rfind("GXLoadTexObj(", 0) == 0)
                ++loads;
        }
        GXHostSetRecording(false);
        if (sheetLoads != nullptr)
            *sheetLoads = loads;
        return corners;
    }
};

TEST_F(RomFontTest, TheFontIsLoadedAtTheCellWidthWithTwoPixelsLessAdvance)
{
    EXPECT_EQ(RomFont::FontSize, 32);
    EXPECT_EQ(RomFont::FontSpace, -2);
    EXPECT_NE(RomFont::FontData, nullptr);
}

TEST_F(RomFontTest, ANewlineReturnsToTheStartingXAndMovesDownByTheScaledLeading)
{
    const std::vector<sCorner> corners = draw(20, 160, "AB\nA");
    ASSERT_EQ(corners.size(), 3u);
    // Tops are the pen's y less the ascent.
    EXPECT_FLOAT_EQ(corners[0].x, 20.0f);
    EXPECT_FLOAT_EQ(corners[0].y, 137.0f);
    EXPECT_FLOAT_EQ(corners[1].x, 34.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 137.0f);
    EXPECT_FLOAT_EQ(corners[2].x, 20.0f);
    EXPECT_FLOAT_EQ(corners[2].y, 165.0f);
}

TEST_F(RomFontTest, TabsStopAtMultiplesOfEightTimesTheSizeLessTheSpacing)
{
    // 8 × (32 − 2) = 240.
    const struct
    {
        const char* text;
        float lastX;
    } cases[] = {
        {"\tA", 20.0f + 240.0f},
        {"A\tB", 20.0f + 240.0f},
        {"\t\tA", 20.0f + 480.0f},
        {"A\nB\tA", 20.0f + 240.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::vector<sCorner> corners = draw(20, 160, c.text);
        ASSERT_FALSE(corners.empty());
        EXPECT_FLOAT_EQ(corners.back().x, c.lastX);
    }
}

TEST_F(RomFontTest, ConsecutiveCharactersOnOneSheetLoadItOncePerString)
{
    int loads = 0;
    EXPECT_EQ(draw(0, 40, "Disc error", &loads).size(), 10u);
    EXPECT_EQ(loads, 1);
    // A new string loads the sheet again: another texture may be bound since.
    draw(0, 80, "AB", &loads);
    EXPECT_EQ(loads, 1);
}

// How far the pen goes along the first line, as drawString moves it: "AB"
// ends where a third character would start.
TEST_F(RomFontTest, TheLineWidthIsThePensAdvanceAlongTheFirstLine)
{
    const struct
    {
        const char* text;
        int count;
        int width;
    } cases[] = {
        {"AB", 2, 28}, {"AB\nA", 5, 28}, {"ABA", 1, 14}, {"A\tB", 3, 254}, {"", 0, 0}, {"\nAB", 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RomFont::lineWidth(c.text, c.count), c.width);
    }
    EXPECT_FLOAT_EQ(draw(20, 160, "ABA").back().x, 20.0f + float(RomFont::lineWidth("AB", 2)));
    RomFont::testForget();
    EXPECT_EQ(RomFont::lineWidth("AB", 2), 0);
}

TEST_F(RomFontTest, NothingIsDrawnBeforeTheFontIsLoaded)
{
    RomFont::testForget();
    EXPECT_FALSE(RomFont::getIsInited());
    EXPECT_TRUE(draw(0, 40, "A").empty());
}

} // namespace
