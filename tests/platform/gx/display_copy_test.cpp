// The display copy over frames made of runs of equal texels and of repeated
// lines, and of random texels: the copy writes a run's or a line's repeated
// bytes without converting each pair again, and converts whole blocks of
// texels at once, and must give exactly what converting each pair alone
// gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_internal.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

constexpr int kLines = 24;

// Lines of runs whose lengths straddle the copy's blocks of eight texels;
// some lines repeat the one above (lines 10 to 15 all repeat line 9), some
// break a long run with one texel.
void paintRuns()
{
    const int lengths[] = {1, 2, 3, 7, 8, 9, 16, 17, 33, 120};
    const uint32_t colors[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF2080C0u, 0x80FF4010u, 0xFF00FF00u};
    gx::noteEfbRowsWritten(gx::gState, 0, kLines);
    for (int y = 0; y < kLines; ++y)
    {
        uint32_t* line = gx::gState.efbColor + static_cast<size_t>(y) * gx::kEfbWidth;
        if (y % 3 == 2 || (y >= 10 && y <= 15))
        {
            std::copy(line - gx::kEfbWidth, line, line);
            continue;
        }
        int x = 0;
        for (int run = y; x < gx::kEfbWidth; ++run)
        {
            const int length = lengths[run % std::size(lengths)];
            for (int i = 0; i < length && x < gx::kEfbWidth; ++i)
                line[x++] = colors[(run * 3 + y) % std::size(colors)];
        }
        if (y % 4 == 1)
            line[301] ^= 0x00010000u;
    }
}

// Lines of random texels, every pair its own (the copy's blocks of eight
// texels at a time).
void paintRandom()
{
    std::mt19937 rng(53);
    gx::noteEfbRowsWritten(gx::gState, 0, kLines);
    for (int i = 0; i < kLines * gx::kEfbWidth; ++i)
        gx::gState.efbColor[i] = static_cast<uint32_t>(rng());
}

std::vector<uint8_t> copyDisplay(int x, int y, int width, int lines)
{
    std::vector<uint8_t> xfb(static_cast<size_t>(width) * lines * 2, 0xAB);
    GXSetDispCopySrc(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                     static_cast<uint16_t>(lines));
    GXSetDispCopyDst(static_cast<uint16_t>(width), static_cast<uint16_t>(lines));
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(xfb.data(), GX_FALSE);
    GXDrawDone();
    return xfb;
}

TEST(GXDisplayCopyTest, RunsAndRepeatedLinesGiveTheBytesOfEachPairCopiedAlone)
{
    struct sCase
    {
        const char* what;
        int width;
        bool filter;
        bool random = false;
        // Taps whose sum passes 64 brighten: the filtered channels clamp.
        uint8_t taps[7] = {6, 8, 12, 12, 10, 8, 8};
    };
    const sCase cases[] = {
        {"whole lines, no vertical filter", 640, false},
        {"odd width, vertical filter", 637, true},
        {"narrow, vertical filter", 19, true},
        {"random texels, vertical filter", 640, true, true},
        {"random texels, odd width, no vertical filter", 629, false, true},
        {"random texels, brightening filter", 636, true, true, {20, 30, 40, 50, 60, 30, 20}},
        // Taps summing past 256: a channel's weighted sum passes 16 bits.
        {"random texels, filter past 16-bit sums", 640, true, true, {60, 60, 63, 63, 63, 60, 60}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        gxtest::begin2D(640, 480, GXColor{0, 0, 0, 255});
        if (c.random)
            paintRandom();
        else
            paintRuns();
        GXSetCopyFilter(GX_FALSE, nullptr, c.filter ? GX_TRUE : GX_FALSE, c.taps);
        // Unclamped, the vertical filter reads the same lines whatever the
        // copy's height, so a copy of one line can stand for that line.
        GXSetCopyClamp(0);
        const std::vector<uint8_t> whole = copyDisplay(0, 0, c.width, kLines);
        // A copy of one pair of one line: nothing to repeat.
        for (int y = 0; y < kLines; ++y)
            for (int pair = 0; pair + 1 < c.width; pair += 2)
            {
                const std::vector<uint8_t> alone = copyDisplay(pair, y, 2, 1);
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(whole[static_cast<size_t>(y) * c.width * 2 + pair * 2 + b], alone[b])
                        << "pair at " << pair << ", line " << y << ", byte " << b;
            }
        if (c.width % 2 != 0)
        {
            for (int y = 0; y < kLines; ++y)
                EXPECT_EQ(whole[static_cast<size_t>(y) * c.width * 2 + (c.width - 1) * 2], 0xAB)
                    << "the last odd texel has no pair and is not written";
        }
    }
}

} // namespace

// Texture copies into RGBA8 of a frame of random texels, whole size and
// box-filtered to half size, from an odd corner and of sizes whose edge
// blocks are cut: every byte as the format's tiled layout and the filter's
// rounding (each channel the sum of its 2 x 2 block, plus 2, over 4) give.
TEST(GXTextureCopyTest, Rgba8CopiesOfRandomTexelsWriteTheTiledBytesOfEachTexel)
{
    struct sCopyCase
    {
        int x, y, width, height;
        bool half;
    };
    const sCopyCase cases[] = {
        {3, 5, 64, 32, false}, {1, 2, 37, 22, false}, {7, 3, 64, 40, true}, {0, 1, 42, 26, true}};
    for (const sCopyCase& c : cases)
    {
        gxtest::begin2D(640, 480, GXColor{0, 0, 0, 255});
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        GXDrawDone();
        std::mt19937 rng(11);
        gx::noteEfbRowsWritten(gx::gState, 0, gx::kEfbHeight);
        for (size_t i = 0; i < gx::kEfbPixels; ++i)
            gx::gState.efbColor[i] = static_cast<uint32_t>(rng());
        const int outW = c.half ? c.width / 2 : c.width, outH = c.half ? c.height / 2 : c.height;
        std::vector<uint8_t> copy(GXGetTexBufferSize(static_cast<uint16_t>(outW), static_cast<uint16_t>(outH),
                                                     GX_TF_RGBA8, GX_FALSE, 0));
        GXSetTexCopySrc(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y),
                        static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
        GXSetTexCopyDst(static_cast<uint16_t>(outW), static_cast<uint16_t>(outH), GX_TF_RGBA8,
                        c.half ? GX_TRUE : GX_FALSE);
        GXCopyTex(copy.data(), GX_FALSE);
        GXDrawDone();
        const int blocksX = (outW + 3) / 4;
        for (int row = 0; row < outH; ++row)
            for (int col = 0; col < outW; ++col)
            {
                uint8_t rgba[4];
                for (int ch = 0; ch < 4; ++ch)
                {
                    int sum = 0;
                    const int span = c.half ? 2 : 1;
                    for (int k = 0; k < span * span; ++k)
                    {
                        const size_t at = static_cast<size_t>(c.y + row * span + k / span) * gx::kEfbWidth +
                                          static_cast<size_t>(c.x + col * span + k % span);
                        sum += static_cast<int>(gx::gState.efbColor[at] >> (8 * ch) & 0xFF);
                    }
                    rgba[ch] = static_cast<uint8_t>(c.half ? (sum + 2) >> 2 : sum);
                }
                const uint8_t* block = copy.data() + static_cast<size_t>((row / 4) * blocksX + col / 4) * 64;
                const int k = (row % 4) * 4 + col % 4;
                const uint8_t expected[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                const uint8_t written[4] = {block[2 * k], block[2 * k + 1], block[32 + 2 * k],
                                            block[33 + 2 * k]};
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(written[i], expected[i]) << "copy " << c.width << " x " << c.height << " texel "
                                                       << col << ", " << row << " byte " << i;
            }
    }
}
