// One frame of screen entities through the graphics stand-in, checked by
// hand-computed pixels and then against its golden image: a four-colour
// sprite scaled and centred on its position, a coloured rectangle, and a
// render target's texture shown by a sprite.

#include <gtest/gtest.h>

#include "entities/screen/render_target.h"
#include "entities/screen/render_to_texture.h"
#include "entities/screen/sprite.h"
#include "render/display/display_manager.h"
#include "render/viewports/view_port.h"
#include "services/graphics/graphics_2d.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace screentest;
using Entity::cLuaColouredPrimitive;
using Entity::cLuaSprite;
using Entity::cRenderToTextureEntity;

class ScreenGoldenTest : public cScreenTest
{
protected:
    void SetUp() override
    {
        cScreenTest::SetUp();
        // Without the display's vertical filter: the pixels show what was drawn.
        const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
        GXSetCopyFilter(GX_FALSE, mode.sample_pattern, GX_FALSE, mode.vfilter);
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
    }
    void TearDown() override
    {
        gHcMainViewPort = mSavedView;
        cScreenTest::TearDown();
    }

    cHcViewPort mView{640.0f, 448.0f, 0.0f, 0.0f, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
    cTestTexture mTiles{"tiles", 64, 32};
    cCountedHeap mHeap{"Golden"};
};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(ScreenGoldenTest);

TEST_F(ScreenGoldenTest, ASpriteARectangleAndATargetsPicture)
{
    auto* tiles = make<cLuaSprite>("tiles", "{ textureName = 'tiles', position = { x = 160, y = 120 }, "
                                            "handle = { x = 0.5, y = 0.5 }, scale = { x = 2, y = 0.5 } }");
    auto* rect = make<cLuaColouredPrimitive>("rect", "{ position = { x = 300, y = 60 }, size = { x = 80, y = 40 }, "
                                                     "colour = { r = 1, g = 0.5, b = 0, a = 1 } }");
    // The panel: a yellow square drawn into the top-left 32 × 32 of the frame
    // buffer, shown twice its size with its top-left at (400, 240).
    auto* panel = make<cRenderToTextureEntity>("panel", "{ textureName = 'panel', textureSize = { x = 32, y = 32 }, "
                                                        "clearColour = { r = 0, g = 0.5, b = 0.5, a = 1 } }");
    auto* panelContent = make<cLuaColouredPrimitive>(
        "panelContent", "{ position = { x = 8, y = 8 }, size = { x = 16, y = 16 }, "
                        "colour = { r = 1, g = 1, b = 0, a = 1 } }");
    auto* panelSprite = make<cLuaSprite>("panelSprite", "{ textureName = 'panel', position = { x = 400, y = 240 }, "
                                                        "scale = { x = 2, y = 2 }, disableFiltering = true }");
    panel->loadAssets(mHeap.get());

    cHcDrawInterface& d = draw();
    d.mClearColour = cHcColour(0.5f, 0.5f, 0.5f, 1);
    for (int frame = 0; frame < 2; ++frame)
    {
        d.beginScene();
        cHcDisplayManager::mSingleInstance.beginPass();
        Graphics::resetRenderStates();
        panel->begin();
        panelContent->render();
        panel->end();
        tiles->render();
        rect->render();
        panelSprite->render();
        d.endScene();
        if (frame == 0)
            d.submitScene();
    }
    const gxtest::sImage image = gxtest::capture(640, 448);

    // The target's clearing copy leaves its clear colour (0, 127, 127) over
    // the whole drawing area, so it is the background of what follows, and
    // of the next frame's panel.
    // The sprite covers 128 × 16 pixels from (96, 112): red, green, blue and
    // white quadrants.
    gxtest::expectColor(image, 97, 113, 255, 0, 0, 8);
    gxtest::expectColor(image, 222, 113, 0, 255, 0, 8);
    gxtest::expectColor(image, 97, 126, 0, 0, 255, 8);
    gxtest::expectColor(image, 222, 126, 255, 255, 255, 8);
    gxtest::expectColor(image, 160, 108, 0, 127, 127, 8);
    gxtest::expectColor(image, 160, 131, 0, 127, 127, 8);
    gxtest::expectColor(image, 92, 120, 0, 127, 127, 8);
    // The rectangle in orange.
    gxtest::expectColor(image, 340, 80, 255, 127, 0, 8);
    gxtest::expectColor(image, 340, 104, 0, 127, 127, 8);
    // The panel: its yellow square in the middle of the texture, doubled,
    // on the clear colour.
    gxtest::expectColor(image, 432, 272, 255, 255, 0, 8);
    gxtest::expectColor(image, 412, 252, 0, 127, 127, 8);
    gxtest::expectGolden(image, "screen_entities");
}

} // namespace
