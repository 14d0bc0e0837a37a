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
#include "tests/support/scratch_folder.h"

namespace
{

std::string tempDir(const char* tag)
{
    return enginetest::testScratchFile(tag);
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

// A run that ends between two written frames writes its last picture on
// request, under its own number, once; one already written is left alone.
TEST(TVTest, TheLastFramePresentedIsWrittenOnRequestWhenTheIntervalPassedItOver)
{
    const std::string dir = tempDir("last");
    const std::vector<uint8_t> xfb = greenFrame();
    sTVSettings settings;
    settings.dumpDir = dir.c_str();
    settings.dumpEvery = 4;
    ASSERT_TRUE(TVOpen(settings));
    const auto present = [&](uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            TVPresent(frameOf(xfb), nullptr);
    };
    present(3);
    TVWriteLastFrame();
    TVWriteLastFrame();
    EXPECT_FALSE(exists(dir + "/frame_000001.png"));
    EXPECT_TRUE(exists(dir + "/frame_000002.png"));
    present(2); // frame 4 is written by the interval
    TVWriteLastFrame();
    TVClose();

    std::vector<std::string> written;
    for (uint32_t n = 0; n < 8; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06u.png", n);
        if (exists(dir + name))
            written.push_back(name + 1);
    }
    EXPECT_EQ(written,
              (std::vector<std::string>{"frame_000000.png", "frame_000002.png", "frame_000004.png"}));
    std::vector<uint8_t> rgb(640 * 448 * 3);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(TVReadPng((dir + "/frame_000002.png").c_str(), &w, &h, rgb.data(), rgb.size()));
    EXPECT_NEAR(rgb[(100 * 640 + 100) * 3 + 1], 255, 3);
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

TEST(TVTest, APictureKeepsItsAspectInAWindowOfAnyShape)
{
    struct sCase
    {
        uint32_t pictureWidth, pictureHeight;
        int32_t windowWidth, windowHeight;
        sTVRect expected;
    } cases[] = {
        {640, 448, 640, 448, {0, 0, 640, 448}},    // the window the picture opened
        {640, 448, 1280, 896, {0, 0, 1280, 896}},  // twice as large, still no bars
        {640, 448, 1280, 448, {320, 0, 640, 448}}, // wider: bars at the sides
        {640, 448, 640, 896, {0, 224, 640, 448}},  // taller: bars at the top and bottom
        {640, 448, 800, 600, {0, 20, 800, 560}},
        {640, 448, 1920, 1080, {188, 0, 1543, 1080}}, // 1542.86 rounds up
        {640, 448, 641, 448, {0, 0, 640, 448}},       // an odd pixel of bar goes right
        {640, 448, 1, 1000, {0, 499, 1, 1}},
        {0, 0, 800, 600, {0, 0, 0, 0}}, // nothing shown yet: no picture to be over
        {640, 448, 0, 0, {0, 0, 0, 0}}, // a minimised window
    };
    for (const sCase& c : cases)
    {
        const sTVRect rect = TVPictureRect(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight);
        SCOPED_TRACE(::testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " in "
                                          << c.windowWidth << "x" << c.windowHeight);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

TEST(TVTest, TheMouseMapsToThePictureAndIsOffTheScreenOverTheBars)
{
    // A 640 × 448 picture in a 1280 × 448 window (the picture from column
    // 320 to 959) and in a 640 × 896 one (from row 224 to 671).
    const sTVRect wide = TVPictureRect(640, 448, 1280, 448);
    const sTVRect tall = TVPictureRect(640, 448, 640, 896);
    struct sCase
    {
        const sTVRect* picture;
        int32_t column, row;
        bool inside;
        float x, y;
    } cases[] = {
        {&wide, 320, 0, true, -1.0f, -1.0f}, // the picture's top left pixel
        {&wide, 640, 224, true, 0.0f, 0.0f}, // its middle
        {&wide, 959, 447, true, 319.0f / 320.0f, 223.0f / 224.0f},
        {&wide, 319, 224, false, 0.0f, 0.0f}, // the left bar
        {&wide, 960, 224, false, 0.0f, 0.0f}, // the right bar
        {&tall, 320, 224, true, 0.0f, -1.0f},
        {&tall, 0, 448, true, -1.0f, 0.0f},
        {&tall, 320, 223, false, 0.0f, 0.0f}, // the top bar
        {&tall, 320, 672, false, 0.0f, 0.0f}, // the bottom bar
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << ", row " << c.row << " of a "
                                          << (c.picture == &wide ? "wide" : "tall") << " window");
        float x = 5.0f;
        float y = 5.0f;
        ASSERT_EQ(TVPointerInPicture(*c.picture, c.column, c.row, &x, &y), c.inside);
        if (c.inside)
        {
            EXPECT_FLOAT_EQ(x, c.x);
            EXPECT_FLOAT_EQ(y, c.y);
        }
    }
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
