// Pictures nobody looks at (GXHostSetPictureWanted): skipping their drawing
// and their display copy's conversion must leave the embedded frame buffer
// as drawing them would, so that the next drawn picture comes out byte for
// byte the same; where it cannot (a read or drawing that meets skipped
// drawing), skipping stops for good with one warning.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

// A full 640×480 frame, so each display copy covers everything a picture draws.
constexpr int kSkipTestWidth = 640, kSkipTestHeight = 480;
// Fills every copy buffer before a run, so a copy that wrote nothing can be told apart from one
// that did.
constexpr uint8_t kXfbUntouched = 0xAB;

// One picture in a sequence given to runPictures; its index also decides what drawSkipTestPicture
// draws.
struct sSkipTestPicture
{
    // Passed to GXHostSetPictureWanted before the picture is drawn; false lets the host skip it.
    bool wanted;
    bool held;            // drawn under GXHostHoldDrawing
    bool clear;           // the display copy clears
    GXColor clearColor;   // set before the copy
    // The depth that a clearing copy writes, in the same 24-bit range as begin2D's 0xFFFFFF.
    uint32_t clearZ;
};

// Holds each picture's copy buffer in order, plus the whole colour and depth planes after the last
// picture.
struct sSkipTestResult
{
    std::vector<std::vector<uint8_t>> xfbs;
    std::vector<uint32_t> color, depth;
};

// A picture of blended, depth-tested quads that differ with its number: what
// it draws depends on the colour and depth the frame buffer starts with.
void drawSkipTestPicture(int number)
{
    // With depth test and write on and alpha blending, every pixel depends on the colour and depth
    // beneath it, so a skip that left a different frame buffer would change what follows.
    GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // Each picture number moves the quads 37 pixels, so picture 2 shifts them 74 pixels and
    // successive pictures overlap differently.
    const float shift = static_cast<float>(number * 37);
    gxtest::quad(20 + shift, 30, 300 + shift, 260, GXColor{200, static_cast<uint8_t>(40 * number), 30, 160});
    gxtest::quad(100, 90 + shift, 500, 400 + shift, GXColor{10, 220, static_cast<uint8_t>(90 + number), 120});
}

sSkipTestResult runPictures(const std::vector<sSkipTestPicture>& pictures)
{
    // begin2D resets the host on every run, so the all-drawn run and the skipping run start from
    // the same state.
    gxtest::begin2D(kSkipTestWidth, kSkipTestHeight, GXColor{0, 0, 0, 255});
    sSkipTestResult result;
    // One buffer per picture, each 640×480×2 bytes filled with kXfbUntouched.
    result.xfbs.assign(pictures.size(), std::vector<uint8_t>(kSkipTestWidth * kSkipTestHeight * 2, kXfbUntouched));
    GXSetDispCopySrc(0, 0, kSkipTestWidth, kSkipTestHeight);
    GXSetDispCopyDst(kSkipTestWidth, kSkipTestHeight);
    GXSetDispCopyYScale(1.0f);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const sSkipTestPicture& p = pictures[i];
        // Set before the picture's drawing and copy, so the host decides per picture whether to
        // skip.
        GXHostSetPictureWanted(p.wanted);
        if (p.held)
            GXHostHoldDrawing();
        drawSkipTestPicture(static_cast<int>(i));
        // Clear values are set after the drawing but before the copy that uses them.
        GXSetCopyClear(p.clearColor, p.clearZ);
        // The copy reads the frame; when clear is true it also resets colour and depth for the
        // next picture.
        GXCopyDisp(result.xfbs[i].data(), p.clear ? GX_TRUE : GX_FALSE);
        if (p.held)
            GXHostReleaseDrawing();
    }
    // Finishes all queued work before the planes are read directly from gx::gState.
    GXDrawDone();
    result.color.assign(gx::gState.efbColor, gx::gState.efbColor + gx::kEfbPixels);
    result.depth.assign(gx::gState.efbDepth, gx::gState.efbDepth + gx::kEfbPixels);
    return result;
}

bool xfbUntouched(const std::vector<uint8_t>& xfb)
{
    for (uint8_t b : xfb)
        if (b != kXfbUntouched)
            return false;
    return true;
}

TEST(GXPictureSkipTest, SkippedPicturesLeaveTheNextDrawnOneByteForByteAsDrawingThemAll)
{
    const GXColor grey{90, 90, 90, 255}, blue{20, 40, 200, 255};
    struct sCase
    {
        const char* what;
        std::vector<sSkipTestPicture> pictures;
    };
    // The last picture is drawn and copied without a clear, so the frame
    // buffer it leaves shows what it drew over.
    const sCase cases[] = {
        {"one skipped picture",
         {{false, false, true, grey, 0xC00000}, {true, false, false, grey, 0xC00000}}},
        {"two skipped pictures with the same clear (the second clear changes nothing)",
         {{false, false, true, grey, 0xC00000}, {false, false, true, grey, 0xC00000}, {true, false, false, grey, 0}}},
        {"two skipped pictures whose clears differ",
         {{false, false, true, grey, 0xC00000}, {false, false, true, blue, 0x400000}, {true, false, false, grey, 0}}},
        {"drawn, skipped, drawn",
         {{true, false, true, blue, 0x800000}, {false, false, true, grey, 0xFFFFFF}, {true, false, false, grey, 0}}},
        {"an unwanted picture held",
         {{false, true, true, blue, 0x800000}, {true, false, false, grey, 0}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same sequence with every picture wanted is the reference; nothing can be skipped in
        // it, which the assert below checks.
        std::vector<sSkipTestPicture> all = c.pictures;
        for (sSkipTestPicture& p : all)
            p.wanted = true;
        const sSkipTestResult drawn = runPictures(all);
        ASSERT_EQ(GXHostDisplayCopiesSkipped(), 0u);
        // Then the real sequence; skipping must stay allowed, since none of these cases reads
        // skipped drawing.
        const sSkipTestResult skipped = runPictures(c.pictures);
        EXPECT_TRUE(GXHostSkippingAllowed());
        EXPECT_TRUE(skipped.color == drawn.color) << "the colour plane differs";
        EXPECT_TRUE(skipped.depth == drawn.depth) << "the depth plane differs";
        uint32_t skippedCopies = 0;
        for (size_t i = 0; i < c.pictures.size(); ++i)
        {
            const sSkipTestPicture& p = c.pictures[i];
            const std::vector<uint8_t>& xfb = skipped.xfbs[i];
            // Each reference copy must have written, or comparing two untouched buffers would
            // prove nothing.
            EXPECT_FALSE(xfbUntouched(drawn.xfbs[i])) << "picture " << i;
            // Held pictures are drawn and copied even when unwanted, so they must match the
            // reference just as wanted ones do.
            if (p.wanted || p.held)
            {
                EXPECT_TRUE(xfb == drawn.xfbs[i]) << "picture " << i << "'s copy differs";
                EXPECT_FALSE(GXHostXfbSkipped(xfb.data(), static_cast<uint32_t>(xfb.size()))) << "picture " << i;
            }
            else
            {
                ++skippedCopies;
                EXPECT_TRUE(xfbUntouched(xfb)) << "picture " << i << "'s skipped copy wrote";
                // Checks that the host recognises a skipped copy's buffer from a slice of it: 8
                // bytes at offset 100.
                EXPECT_TRUE(GXHostXfbSkipped(xfb.data() + 100, 8)) << "picture " << i;
            }
        }
        // Equals the number of pictures that are neither wanted nor held: 1 for "drawn, skipped,
        // drawn" and 2 for the two-skipped cases.
        EXPECT_EQ(GXHostDisplayCopiesSkipped(), skippedCopies);
    }
}

// Skipped drawing in the scissor box (0, 0)-(320, 240), then what follows.
TEST(GXPictureSkipTest, AReadOrDrawingThatMeetsSkippedDrawingStopsSkippingWithOneWarning)
{
    // Holds the 64×64 RGBA8 texture copies, sized by GXGetTexBufferSize.
    std::vector<uint8_t> texels(GXGetTexBufferSize(64, 64, GX_TF_RGBA8, GX_FALSE, 0));
    std::vector<uint8_t> xfb(kSkipTestWidth * kSkipTestHeight * 2);
    // Copies a 64×64 block at (x, y) into texels, which reads the frame buffer.
    auto textureCopy = [&](uint16_t x, uint16_t y)
    {
        GXSetTexCopySrc(x, y, 64, 64);
        GXSetTexCopyDst(64, 64, GX_TF_RGBA8, GX_FALSE);
        GXCopyTex(texels.data(), GX_FALSE);
    };
    auto displayCopy = [&](bool clear)
    {
        GXSetDispCopySrc(0, 0, kSkipTestWidth, kSkipTestHeight);
        GXSetDispCopyDst(kSkipTestWidth, kSkipTestHeight);
        GXCopyDisp(xfb.data(), clear ? GX_TRUE : GX_FALSE);
    };
    struct sCase
    {
        const char* what;
        bool stops;
        std::function<void()> then;
    };
    // Reads or drawing inside (0,0)-(320,240) must stop skipping; a copy at (400,300) or a peek at
    // (330,10) lies outside that box and must not.
    const sCase cases[] = {
        {"a texture copy of it", true, [&] { textureCopy(100, 100); }},
        {"a peek into it", true, [] { GXHostPeekEfb(10, 10, nullptr, nullptr); }},
        {"drawing over it in a wanted picture (no clear came between)", true,
         [] {
             GXHostSetPictureWanted(true);
             gxtest::quad(0, 0, 50, 50, GXColor{255, 0, 0, 255});
         }},
        {"a wanted display copy of it", true,
         [&] {
             GXHostSetPictureWanted(true);
             displayCopy(false);
         }},
        {"a texture copy beside it", false, [&] { textureCopy(400, 300); }},
        {"a peek beside it", false, [] { GXHostPeekEfb(330, 10, nullptr, nullptr); }},
        {"a peek and a drawn picture after a clearing display copy", false,
         [&] {
             displayCopy(true);
             GXHostPeekEfb(10, 10, nullptr, nullptr);
             GXHostSetPictureWanted(true);
             gxtest::quad(0, 0, 50, 50, GXColor{255, 0, 0, 255});
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        gxtest::begin2D(kSkipTestWidth, kSkipTestHeight, GXColor{0, 0, 0, 255});
        // Unwanted picture: the full-frame quad, cut by the scissor to (0,0)-(320,240), is
        // skipped.
        GXHostSetPictureWanted(false);
        GXSetScissor(0, 0, 320, 240);
        gxtest::quad(0, 0, 640, 480, GXColor{0, 255, 0, 255});
        // Restores the full scissor so each case's drawing and copies reach the whole frame.
        GXSetScissor(0, 0, kSkipTestWidth, kSkipTestHeight);
        // Captures stderr from here, so only the warning from c.then() and the texture copy after
        // it is checked.
        testing::internal::CaptureStderr();
        c.then();
        // A second meeting says nothing more.
        if (c.stops)
            textureCopy(100, 100);
        GXDrawDone();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GXHostSkippingAllowed(), !c.stops);
        if (!c.stops)
        {
            EXPECT_EQ(said, "") << "a read that met no skipped drawing warned";
            continue;
        }
        EXPECT_NE(said.find("graphics: "), std::string::npos) << said;
        // A single newline, at the end, means one warning line, even though the second texture
        // copy met the skipped drawing again.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
        // Skipping is off: an unwanted picture is drawn and copied.
        GXHostSetPictureWanted(false);
        // Unscissored full-frame blue; with skipping stopped it is drawn, so the peek at
        // (500,400), outside the old box, sees blue 255.
        gxtest::quad(0, 0, 640, 480, GXColor{0, 0, 255, 255});
        uint8_t rgba[4];
        GXHostPeekEfb(500, 400, rgba, nullptr);
        EXPECT_EQ(rgba[2], 255) << "an unwanted picture was not drawn after skipping stopped";
        displayCopy(true);
        GXDrawDone();
        // With skipping off, the unwanted picture's display copy counts no skip.
        EXPECT_EQ(GXHostDisplayCopiesSkipped(), 0u);
    }
}

} // namespace
