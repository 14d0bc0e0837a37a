// The home-button menu stand-in's panel through the graphics stand-in, with
// the projection the game sets up for a 640 × 448 render mode at 4:3.

#include "platform/hbm/hbm.h"

#include <gtest/gtest.h>

#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

TEST(HomeMenuPanelTest, ThreeButtonsOnAPanelWithTheOneUnderThePointerHighlighted)
{
    gxtest::begin2D(640, 448, GXColor{255, 255, 255, 255});
    HBMHostReset();
    HBMDataInfo info{};
    info.adjustX = 1.0f;
    HBMCreate(&info);
    HBMInit();
    HBMSetAdjustFlag(true);
    // The pointer over "Reset" (layout y -80).
    KPADStatus status{};
    status.pointerValid = 1;
    HBMControllerData data{};
    data.wiiCon[0].kpad = &status;
    data.wiiCon[0].posY = 80.0f / 228.0f;
    EXPECT_EQ(HBMCalc(&data), HBM_SELECT_NULL);

    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    Mtx44 projection;
    // Half-height 228 × 448 / 456, half-width 304 × 640 / 670.
    C_MTXOrtho(projection, 224.0f, -224.0f, -290.38806f, 290.38806f, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    HBMDraw();
    const gxtest::sImage image = gxtest::capture(640, 448);

    // Layout to pixels: x' = (x / 290.388 + 1) × 320, y' = (1 - y / 224) × 224.
    gxtest::expectColor(image, 20, 20, 255, 255, 255);   // outside the panel (x 99.6 to 540.4)
    gxtest::expectColor(image, 98, 200, 255, 255, 255);  // just left of it
    gxtest::expectColor(image, 102, 200, 48, 56, 80);    // just inside
    gxtest::expectColor(image, 320, 90, 48, 56, 80);     // above "Close" (rows 74 to 114)
    gxtest::expectColor(image, 160, 120, 208, 208, 216); // "Close", left of its label
    gxtest::expectColor(image, 160, 200, 208, 208, 216); // "System menu"
    gxtest::expectColor(image, 160, 280, 255, 216, 96);  // "Reset", under the pointer
    gxtest::expectColor(image, 320, 380, 255, 255, 255); // below the panel (row 374)
    gxtest::expectGolden(image, "home_menu_panel");
    HBMHostReset();
}

} // namespace
