// The television: frame files, the Y'CbCr conversion, and bad settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/tv/tv.h"

namespace
{

std::string tempDir(const char* tag)
{
    char path[] = "/tmp/tv_test_XXXXXX";
    const char* made = mkdtemp(path);
    return std::string(made != nullptr ? made : "/tmp") + "/" + tag;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A 640 × 448 frame from the graphics processor: cleared to green, copied
// to an external frame buffer as the video output would show it.
std::vector<uint8_t> greenFrame()
{
    GXHostReset();
    GXSetCopyClear(GXColor{0, 255, 0, 255}, 0xFFFFFF);
    std::vector<uint8_t> xfb(640 * 448 * 2);
    GXSetDispCopySrc(0, 0, 640, 448);
    GXSetDispCopyDst(640, 448);
    GXCopyDisp(xfb.data(), GX_TRUE); // clears the frame to green
    GXCopyDisp(xfb.data(), GX_FALSE);
    GXDrawDone();
    return xfb;
}

sVIPresentFrame frameOf(const std::vector<uint8_t>& xfb)
{
    sVIPresentFrame frame{};
    frame.xfb = xfb.data();
    frame.width = 640;
    frame.height = 448;
    frame.stride = 640 * 2;
    return frame;
}

TEST(TVTest, DumpedFramesArePngsOfTheFrameSize)
{
    const std::string dir = tempDir("frames");
    const std::vector<uint8_t> xfb = greenFrame();
    sTVSettings settings;
    settings.dumpDir = dir.c_str();
    settings.dumpEvery = 2;
    ASSERT_TRUE(TVOpen(settings));
    for (uint32_t i = 0; i < 3; ++i)
    {
        sVIPresentFrame frame = frameOf(xfb);
        frame.retrace = i;
        TVPresent(frame, nullptr);
    }
    TVClose();

    EXPECT_TRUE(exists(dir + "/frame_000000.png"));
    EXPECT_FALSE(exists(dir + "/frame_000001.png")) << "every second frame";
    EXPECT_TRUE(exists(dir + "/frame_000002.png"));
    std::vector<uint8_t> rgb(640 * 528 * 3);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(TVReadPng((dir + "/frame_000000.png").c_str(), &w, &h, rgb.data(), rgb.size()));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 448u);
    EXPECT_NEAR(rgb[(100 * 640 + 100) * 3 + 0], 0, 3);
    EXPECT_NEAR(rgb[(100 * 640 + 100) * 3 + 1], 255, 3);
    EXPECT_NEAR(rgb[(100 * 640 + 100) * 3 + 2], 0, 3);
}

TEST(TVTest, ConversionTurnsLimitedRangeYCbCrIntoRgb)
{
    struct sCase
    {
        uint8_t y, cb, cr;
        uint8_t r, g, b;
    } cases[] = {
        {235, 128, 128, 255, 255, 255},
        {16, 128, 128, 0, 0, 0},
        {82, 90, 240, 255, 0, 0},
        {41, 240, 110, 0, 0, 255},
    };
    for (const sCase& c : cases)
    {
        const uint8_t pair[4] = {c.y, c.cb, c.y, c.cr};
        sVIPresentFrame frame{pair, 2, 1, 4, false, 0};
        uint8_t rgb[6];
        TVConvertToRgb(frame, rgb);
        EXPECT_NEAR(rgb[0], c.r, 3) << int(c.y);
        EXPECT_NEAR(rgb[1], c.g, 3) << int(c.y);
        EXPECT_NEAR(rgb[2], c.b, 3) << int(c.y);
        EXPECT_EQ(rgb[3], rgb[0]);
    }
    const uint8_t pair[4] = {235, 128, 235, 128};
    sVIPresentFrame black{pair, 2, 1, 4, true, 0};
    uint8_t rgb[6];
    TVConvertToRgb(black, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "a blanked output shows black";
}

// Wide rows convert several pixels at a time: every pixel of rows of each
// width, at any stride, is the pixel its own pair makes alone.
TEST(TVTest, EveryPixelOfAnyWidthConvertsAsItsOwnPair)
{
    uint8_t xfb[3 * 24];
    uint32_t seed = 7;
    for (uint8_t& byte : xfb)
    {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    for (uint16_t width = 1; width <= 11; ++width)
    {
        const uint16_t stride = 24;
        sVIPresentFrame frame{xfb, width, 3, stride, false, 0};
        uint8_t rgb[3 * 11 * 3];
        TVConvertToRgb(frame, rgb);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t* pair = xfb + y * stride + (x & ~1u) * 2;
                sVIPresentFrame alone{pair, 2, 1, 4, false, 0};
                uint8_t expected[6];
                TVConvertToRgb(alone, expected);
                const uint8_t* got = rgb + (y * width + x) * 3;
                EXPECT_EQ(0, std::memcmp(got, expected + (x & 1) * 3, 3))
                    << "width " << width << ", pixel " << x << " of row " << y;
            }
    }
}

TEST(TVTest, AFrameDirectoryThatCannotBeUsedIsRefused)
{
    const std::string dir = tempDir("file");
    FILE* f = std::fopen(dir.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    sTVSettings settings;
    settings.dumpDir = dir.c_str();
    EXPECT_FALSE(TVOpen(settings)) << "a plain file is not a directory";
    settings.dumpDir = "/nonexistent-root-dir/frames";
    EXPECT_FALSE(TVOpen(settings));
    TVClose();
}

TEST(TVTest, AWindowOpensThroughTheLoadedLibraryOrIsRefusedWithAMessage)
{
    // SDL is loaded when the first window opens. SDL's video driver is
    // chosen so that the test needs no display: its dummy driver, named,
    // shows a frame through every entry point looked up; a driver that does
    // not exist makes the refusal, one message and false. A display that
    // does not answer is refused too, never shown on SDL's fallback drivers
    // that show nothing. A second window after closing the first, this one
    // feeding the remotes, fares the same.
    struct sCase
    {
        const char* driver;  // SDL_VIDEODRIVER, null for unset
        const char* x11;     // DISPLAY
        const char* wayland; // WAYLAND_DISPLAY
        bool opens;
        const char* message; // in the refusal
    };
    const sCase cases[] = {
        {"dummy", nullptr, nullptr, true, nullptr},
        {"no-such-driver", nullptr, nullptr, false,
         "cannot open a window on no DISPLAY or WAYLAND_DISPLAY: "},
        {nullptr, nullptr, "no-such-wayland-display", false,
         "cannot open a window on WAYLAND_DISPLAY=\"no-such-wayland-display\": "},
    };
    const char* const variables[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::string> saved;
    std::vector<bool> wasSet;
    for (const char* name : variables)
    {
        wasSet.push_back(std::getenv(name) != nullptr);
        saved.push_back(wasSet.back() ? std::getenv(name) : "");
    }
    const std::vector<uint8_t> xfb = greenFrame();
    for (const sCase& c : cases)
    {
        const char* const values[] = {c.driver, c.x11, c.wayland};
        for (int i = 0; i < 3; ++i)
            values[i] != nullptr ? setenv(variables[i], values[i], 1) : unsetenv(variables[i]);
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(std::string(c.message ? c.message : "dummy") +
                         (round == 0 ? ", first" : ", second"));
            sTVSettings settings;
            settings.window = true;
            settings.feedInput = round == 1;
            testing::internal::CaptureStderr();
            const bool opened = TVOpen(settings);
            const std::string message = testing::internal::GetCapturedStderr();
            EXPECT_EQ(opened, c.opens) << message;
            if (opened)
            {
                TVPresent(frameOf(xfb), nullptr);
                TVPoll();
                EXPECT_FALSE(TVCloseRequested());
            }
            else
            {
                // Wayland's client library may complain first, on its own.
                EXPECT_NE(message.find(c.message), std::string::npos) << message;
                EXPECT_EQ(message.find("cannot open a window"), message.rfind("cannot open a window"))
                    << message;
            }
            TVClose();
        }
    }
    for (int i = 0; i < 3; ++i)
        wasSet[i] ? setenv(variables[i], saved[i].c_str(), 1) : unsetenv(variables[i]);
}

TEST(TVTest, DamagedOrMissingPngIsReportedNotRead)
{
    const std::string path = tempDir("bad.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    std::fclose(f);
    std::vector<uint8_t> rgb(16);
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(TVReadPng(path.c_str(), &w, &h, rgb.data(), rgb.size()));
    EXPECT_FALSE(TVReadPng("/nonexistent.png", &w, &h, rgb.data(), rgb.size()));
    // A valid PNG larger than the buffer.
    const std::vector<uint8_t> image(4 * 4 * 3, 7);
    ASSERT_TRUE(TVWritePng(path.c_str(), 4, 4, image.data()));
    EXPECT_FALSE(TVReadPng(path.c_str(), &w, &h, rgb.data(), rgb.size()));
}

} // namespace
