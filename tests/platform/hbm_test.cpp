// The home-button menu stand-in's panel and its pointer marks through the
// graphics stand-in, with the projection the game sets up for a 640 × 448
// render mode at 4:3.

#include "platform/hbm/hbm.h"

#include <gtest/gtest.h>

#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

// A fresh menu over a white frame, opened at 4:3.
void openHomeMenuOnWhite()
{
    gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
    HBMHostReset();
    HBMDataInfo info{};
    info.adjustX = 1.0f;
    HBMCreate(&info);
    HBMInit();
    HBMSetAdjustFlag(true);
}

gxtest::sImage drawHomeMenu()
{
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    Mtx44 projection;
    // Half-height 228 × 448 / 456, half-width 304 × 640 / 670.
    C_MTXOrtho(projection, 224.0f, -224.0f, -290.38806f, 290.38806f, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    HBMDraw();
    return gxtest::capture(640, 448);
}

TEST(HomeMenuPanelTest, ThreeButtonsOnAPanelWithTheOneUnderThePointerHighlighted)
{
    openHomeMenuOnWhite();
    // The pointer over "Reset" (layout y -80).
    KPADStatus status{};
    status.pointerValid = 1;
    HBMControllerData data{};
    data.wiiCon[0].kpad = &status;
    data.wiiCon[0].posY = 80.0f / 228.0f;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    const gxtest::sImage image = drawHomeMenu();

    // Layout to pixels: x' = (x / 290.388 + 1) × 320, y' = (1 - y / 224) × 224.
    gxtest::expectColor(image, 20, 20, 255, 255, 255);   // outside the panel (x 99.6 to 540.4)
    gxtest::expectColor(image, 98, 200, 255, 255, 255);  // just left of it
    gxtest::expectColor(image, 102, 200, 48, 56, 80);    // just inside
    gxtest::expectColor(image, 320, 90, 48, 56, 80);     // above "Close" (rows 74 to 114)
    gxtest::expectColor(image, 160, 120, 208, 208, 216); // "Close", left of its label
    gxtest::expectColor(image, 160, 200, 208, 208, 216); // "System menu"
    gxtest::expectColor(image, 160, 280, 255, 216, 96);  // "Reset", under the pointer
    gxtest::expectColor(image, 320, 293, 32, 144, 255);  // the pointer's ring, above the lit button
    gxtest::expectColor(image, 320, 380, 255, 255, 255); // below the panel (row 374)
    gxtest::expectGolden(image, "home_menu_panel");
    HBMHostReset();
}

// Layout units to pixels: x' = 320 + x × 320 / 290.388, y' = 224 - y; a
// pointer at (px, py) lies at layout (px × 304, -py × 228).
TEST(HomeMenuPanelTest, EachRemotesPointerHasAMarkInItsColour)
{
    openHomeMenuOnWhite();
    KPADStatus on{};
    on.pointerValid = 1;
    KPADStatus off{};
    HBMControllerData data{};
    // Remote 1 on the panel left of the buttons: layout (-176.3, 0), pixel
    // (125.7, 224). Remote 2 over the game below the panel: layout (228,
    // -171), pixel (571.3, 395). Remote 3 gives nothing and remote 4's
    // pointer is off the screen, at the places right of the buttons (514.3,
    // 224) and above the panel (320, 53).
    const struct
    {
        const KPADStatus* kpad;
        float x, y;
    } remotes[4] = {{&on, -0.58f, 0.0f}, {&on, 0.75f, 0.75f}, {nullptr, 0.58f, 0.0f}, {&off, 0.0f, -0.75f}};
    for (int i = 0; i < 4; ++i)
        data.wiiCon[i] = HBMKPadData{remotes[i].kpad, remotes[i].x, remotes[i].y, 0};
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);
    const gxtest::sImage image = drawHomeMenu();

    const struct
    {
        const char* what;
        uint32_t x, y;
        int r, g, b;
    } spots[] = {
        {"remote 1's ring, 10.5 units above its place", 125, 213, 32, 144, 255},
        {"remote 1's ring, 12.3 units to the right", 139, 224, 32, 144, 255},
        {"remote 1's ring, edged outside", 125, 209, 24, 24, 40},
        {"remote 1's ring, edged inside", 125, 217, 24, 24, 40},
        {"remote 1's place, left open", 125, 224, 48, 56, 80},
        {"remote 2's ring", 571, 384, 240, 56, 56},
        {"remote 2's ring, below", 571, 406, 240, 56, 56},
        {"remote 2's place, left open", 571, 395, 255, 255, 255},
        {"no mark for remote 3 (no status)", 514, 213, 48, 56, 80},
        {"no mark for remote 4 (pointer off the screen)", 320, 42, 255, 255, 255},
    };
    for (const auto& spot : spots)
    {
        SCOPED_TRACE(spot.what);
        gxtest::expectColor(image, spot.x, spot.y, spot.r, spot.g, spot.b);
    }

    // A menu opened again has no marks until its first HBMCalc.
    gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
    HBMInit();
    gxtest::expectColor(drawHomeMenu(), 125, 213, 48, 56, 80);
    HBMHostReset();
}

} // namespace
