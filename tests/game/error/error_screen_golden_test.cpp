// The disc error screen of "Error_DISC_01" as the television shows it: the
// handler's own frame through the graphics stand-in and the video output.

#include "game/error/error_handler.h"

#include <gtest/gtest.h>

#include "game/rom_font/rom_font.h"
#include "platform/gx/gx.h"
#include "platform/tv/tv.h"
#include "platform/vi/present.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "services/text/language.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"

namespace
{

// The top of the frame, where the message's first line is: a whole frame
// and its copy do not fit this program's global heap together.
constexpr uint16_t kErrorScreenRows = 240;

// The last frame the video output showed, converted to RGB.
struct sErrorScreenShown
{
    gxtest::sImage image;
    int frames = 0;
};

void errorScreenPresent(const sVIPresentFrame& frame, void* user)
{
    auto& shown = *static_cast<sErrorScreenShown*>(user);
    if (frame.black || frame.xfb == nullptr || frame.height < kErrorScreenRows)
        return;
    sVIPresentFrame top = frame;
    top.height = kErrorScreenRows;
    shown.image.width = frame.width;
    shown.image.height = kErrorScreenRows;
    shown.image.rgb.resize(size_t{frame.width} * kErrorScreenRows * 3);
    TVConvertToRgb(top, shown.image.rgb.data());
    ++shown.frames;
}

class ErrorScreenGoldenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!RomFont::getIsInited())
            RomFont::initRomFont();
        startTestDisplay();
        // Without the display's vertical filter: the pixels show what was drawn.
        const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
        GXSetCopyFilter(GX_FALSE, mode.sample_pattern, GX_FALSE, mode.vfilter);
        cHcDrawInterface::mSingleInstance.init();
        cHcDrawInterface::mSingleInstance.mWii.setPrimitiveProjection(0.0f, -1.0f);
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        VISetPresentCallback(errorScreenPresent, &mShown);
    }

    void TearDown() override
    {
        VISetPresentCallback(nullptr, nullptr);
        gHcMainViewPort = mSavedView;
        cHcDrawInterface::mSingleInstance.shutdown();
        stopTestDisplay();
    }

    sErrorScreenShown mShown;
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
};

// The message in the console's font over black, as the waiting loop draws
// it: "\n\nPlease insert ..." starts two lines of 28 below y 160, so its
// baseline is at 216. Each character's 32 x 32 cell is drawn from 23 rows
// above the baseline to 6 below (29 rows for its 32: cell row t at y 193 +
// t x 29 / 32), one texel a pixel across, as an opaque box: full intensity
// is white, none black. By hand, from the font's cells: the "P" at x 20 has
// its stem in cell column 3, full from cell row 5 to 22 (x 23, y 198 to
// 212); its bowl's right side, intensity 14 (238), in column 11 at rows 9
// and 10 (31, 202); nothing inside the bowl (27, 202). The "l" follows 14 - 2
// pixels on: its box hides the P's columns from 12 on (32, 202 black) and
// its stem is in column 3 (x 35). Above the line and elsewhere, black.
TEST_F(ErrorScreenGoldenTest, TheFirstDiscMessageWhiteOnBlack)
{
    for (int frame = 0; frame < 3; ++frame)
        Error::gErrorInterface.displayErrorAlreadyLocalised(
            Language::getStringHardcoded(cFxString<char>("Error_DISC_01")), true);
    ASSERT_GT(mShown.frames, 0);
    const gxtest::sImage& image = mShown.image;
    gxtest::expectColor(image, 23, 198, 255, 255, 255);
    gxtest::expectColor(image, 23, 212, 255, 255, 255);
    gxtest::expectColor(image, 31, 202, 238, 238, 238);
    gxtest::expectColor(image, 35, 210, 255, 255, 255);
    gxtest::expectColor(image, 27, 202, 0, 0, 0);
    gxtest::expectColor(image, 32, 202, 0, 0, 0);
    gxtest::expectColor(image, 23, 190, 0, 0, 0);
    gxtest::expectColor(image, 8, 8, 0, 0, 0);
    gxtest::expectColor(image, 600, 160, 0, 0, 0);
    gxtest::expectGolden(image, "error_disc_01");
}

} // namespace
