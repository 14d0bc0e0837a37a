// Sprites, coloured rectangles and the safe zone through the draw
// interface's log: where the quad lies, its texture coordinates, the blend,
// filter and scissor state around the draw, and the four safe-zone borders.

#include "entities/screen/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/screen/hud_visibility.h"
#include "entities/screen/safe_zone.h"
#include "render/viewports/view_port.h"
#include "services/graphics/graphics_2d.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace screentest;
using Entity::cLuaColouredPrimitive;
using Entity::cLuaSprite;
using entitytest::run;

// Fixture for the sprite tests. Every sprite it makes names the 64 by 32 texture 'tiles' held in
// mTexture, and the helpers below capture what one render sends to the draw log.
class SpriteTest : public cScreenTest
{
protected:
    // Clears the HUD-hidden query before the base teardown, so a query a test leaves installed
    // cannot hide a later test's draws.
    void TearDown() override
    {
        Entity::setHudHiddenQuery(nullptr);
        cScreenTest::TearDown();
    }

    // The keys are spliced into the Lua table text after textureName, so they must be table fields
    // separated by commas, with no leading comma. The scripts below reach the sprite as
    // g_level.<name>.
    cLuaSprite* sprite(const char* name, const std::string& keys)
    {
        return make<cLuaSprite>(name, "{ textureName = 'tiles', " + keys + " }");
    }

    // The one rotated sprite the render drew.
    sHcDrawRecord drawn(cLuaSprite& entity)
    {
        // Keeps only the rotated-sprite draws of one render. When there is not exactly one, the
        // count check fails, and an empty result yields a default record so the caller's field
        // checks fail instead of reading past the end.
        const auto sprites = only(drawRecords([&] { entity.render(); }), eHcDrawCall::drawRotatedSprite);
        EXPECT_EQ(sprites.size(), 1u);
        return sprites.empty() ? sHcDrawRecord{eHcDrawCall::drawRotatedSprite} : sprites[0];
    }

    // The quad sizes below are derived from this 64 by 32 size, and the name must match the
    // textureName that sprite() writes.
    cTestTexture mTexture{"tiles", 64, 32};
};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(SpriteTest);

// The quad's top-left, relative to the pivot at the position, is minus the handle times the scaled
// size. Handle (1, 0.25) on 64 by 32 gives (-64, -8). Scale (2, 0.5) makes the size 128 by 16, so
// handle (0.5, 0.5) also gives (-64, -8).
TEST_F(SpriteTest, TheHandleSitsOnThePositionAndTheQuadTurnsAboutIt)
{
    const struct
    {
        const char* keys;
        float offsetX, offsetY, width, height;
    } cases[] = {
        {"handle = { x = 0.5, y = 0.5 }", -32, -16, 64, 32},
        {"handle = { x = 0, y = 0 }", 0, 0, 64, 32},
        {"handle = { x = 1, y = 0.25 }", -64, -8, 64, 32},
        {"handle = { x = 0.5, y = 0.5 }, scale = { x = 2, y = 0.5 }", -64, -8, 128, 16},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // Each case gets its own entity name: s0, s1 and so on.
        const std::string name = "s" + std::to_string(n++);
        cLuaSprite* entity =
            sprite(name.c_str(), std::string(c.keys) + ", position = { x = 200, y = 100 }, rotation = 0.3");
        const sHcDrawRecord quad = drawn(*entity);
        EXPECT_EQ(quad.mObject, &mTexture.get());
        EXPECT_EQ(quad.mPivot.mX, 200.0f);
        EXPECT_EQ(quad.mPivot.mY, 100.0f);
        // The rotation reaches the draw unchanged, and the texture drawn is the fixture's.
        EXPECT_EQ(quad.mAngle, 0.3f);
        EXPECT_EQ(quad.mRect.mTopLeft.mX, c.offsetX);
        EXPECT_EQ(quad.mRect.mTopLeft.mY, c.offsetY);
        EXPECT_EQ(quad.mRect.mSize.mX, c.width);
        EXPECT_EQ(quad.mRect.mSize.mY, c.height);
    }
}

// Without explicit UVs the coordinates run from (0, 0) to the texCoordScale, here (2, 2). The
// sprite uses topLeftUV and bottomRightUV only after both have been seen, and it keeps them after
// the keys are cleared.
TEST_F(SpriteTest, TextureCoordinatesComeFromTheScaleUntilBothExplicitKeysCameOnce)
{
    cLuaSprite* entity = sprite("s", "texCoordScale = { x = 2, y = 2 }, writeToCppFrequency = 1");
    sHcDrawRecord quad = drawn(*entity);
    EXPECT_EQ(quad.mUV0.mU, 0.0f);
    EXPECT_EQ(quad.mUV0.mV, 0.0f);
    EXPECT_EQ(quad.mUV1.mU, 2.0f);
    EXPECT_EQ(quad.mUV1.mV, 2.0f);

    run(mScript, "g_level.s.topLeftUV = { x = 0.25, y = 0.5 }");
    entity->update(0.0f, 0.0f);
    // After an update with only topLeftUV present, the flag is still off.
    EXPECT_FALSE(entity->getHasExplicitUVs()) << "one key alone";

    run(mScript, "g_level.s.bottomRightUV = { x = 0.75, y = 1 }");
    entity->update(0.0f, 0.0f);
    // Clearing both keys after they came once leaves the flag and the last UVs in place, as the
    // checks below show.
    run(mScript, "g_level.s.topLeftUV = nil g_level.s.bottomRightUV = nil");
    entity->update(0.0f, 0.0f);
    EXPECT_TRUE(entity->getHasExplicitUVs());
    quad = drawn(*entity);
    EXPECT_EQ(quad.mUV0.mU, 0.25f);
    EXPECT_EQ(quad.mUV0.mV, 0.5f);
    EXPECT_EQ(quad.mUV1.mU, 0.75f);
    EXPECT_EQ(quad.mUV1.mV, 1.0f);
}

// Every mode's log begins with one blend switch. Modes 1 and 2 then switch to blend or additive
// before the draw and to disable after it. Modes 0 and 3 make no further switch.
TEST_F(SpriteTest, AlphaModesBlendOrAddForTheDrawAndTheOthersKeepTheResetsBlend)
{
    const struct
    {
        int mode;
        std::vector<int> alphaModes;
    } cases[] = {
        {0, {FIXED_ALPHA_MODE_BLEND}},
        {1, {FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_DISABLE}},
        {2, {FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_ADDITIVE, FIXED_ALPHA_MODE_DISABLE}},
        {3, {FIXED_ALPHA_MODE_BLEND}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const std::string name = "a" + std::to_string(c.mode);
        cLuaSprite* entity = sprite(name.c_str(), "alphaMode = " + std::to_string(c.mode));
        const auto records = drawRecords([&] { entity->render(); });
        std::vector<int> modes;
        bool drawnBeforeLast = false;
        for (const sHcDrawRecord& record : records)
        {
            if (record.mCall == eHcDrawCall::setFrameAlphaMode)
                modes.push_back(record.mValue);
            if (record.mCall == eHcDrawCall::drawRotatedSprite)
                drawnBeforeLast = modes.size() == (c.alphaModes.size() == 3 ? 2u : 1u);
        }
        EXPECT_EQ(modes, c.alphaModes);
        EXPECT_TRUE(drawnBeforeLast) << "the draw comes between the switch and its undoing";
    }
}

TEST_F(SpriteTest, FiltersAreSwitchedForTheDrawAndRestored)
{
    // What the 2D reset leaves is what the draw puts back.
    Graphics::resetRenderStates();
    eHcFilterMode mag, min, mip;
    // Stage 0's magnification, minification and mip filters after the reset are the values the
    // second filter switch must restore.
    draw().getFilterMode(mag, min, mip, 0);
    for (const char* keys : {"disableFiltering = true", "disableFiltering = false"})
    {
        SCOPED_TRACE(keys);
        // The keys text itself decides which case is expected.
        const bool disabled = std::string(keys).find("true") != std::string::npos;
        cLuaSprite* entity = sprite(disabled ? "off" : "on", keys);
        const auto filters = only(drawRecords([&] { entity->render(); }), eHcDrawCall::setFilterMode);
        // Exactly two filter switches per render: the chosen mode before the draw and the restore
        // after it.
        ASSERT_EQ(filters.size(), 2u);
        // Disabled filtering sets DISABLE on all three filters; otherwise all three are LINEAR.
        const int chosen = disabled ? HC_FILTER_MODE_DISABLE : HC_FILTER_MODE_LINEAR;
        EXPECT_EQ(filters[0].mValue, chosen);
        EXPECT_EQ(filters[0].mMinFilter, chosen);
        EXPECT_EQ(filters[0].mMipFilter, chosen);
        EXPECT_EQ(filters[1].mValue, mag);
        EXPECT_EQ(filters[1].mMinFilter, min);
        EXPECT_EQ(filters[1].mMipFilter, mip);
    }
}

TEST_F(SpriteTest, TheScissorIsSetOnlyWithBothClipKeysAndRestoredAfterTheDraw)
{
    // A known scissor, which the second call after the draw must put back.
    GXSetScissor(0, 0, 640, 448);
    // With only the position key there is no clip box, and the render makes no GXSetScissor call.
    cLuaSprite* half = sprite("half", "clipBoxPosition = { x = 10, y = 20 }");
    EXPECT_FALSE(half->getHasClipBox());
    EXPECT_TRUE(callsStartingWith(recordedCalls([&] { half->render(); }), "GXSetScissor").empty());

    // The expected call shows a position of 10.9, 20.1 reaching the scissor as 10, 20, with the
    // fractions dropped.
    cLuaSprite* both = sprite("both", "clipBoxPosition = { x = 10.9, y = 20.1 }, clipBoxSize = { x = 30, y = 40 }");
    EXPECT_TRUE(both->getHasClipBox());
    EXPECT_EQ(callsStartingWith(recordedCalls([&] { both->render(); }), "GXSetScissor"),
              (std::vector<std::string>{"GXSetScissor(10, 20, 30, 40)", "GXSetScissor(0, 0, 640, 448)"}));
}

// A sprite whose texture is not found renders no sprite draw, though other records may appear. A
// hidden sprite and a sprite under a hidden HUD leave no record at all.
TEST_F(SpriteTest, AMissingTextureHiddenSpriteOrHiddenHudDrawsNothing)
{
    cLuaSprite* missing = make<cLuaSprite>("missing", "{ textureName = 'nowhere' }");
    EXPECT_TRUE(only(drawRecords([&] { missing->render(); }), eHcDrawCall::drawRotatedSprite).empty());

    cLuaSprite* hidden = sprite("hidden", "hide = true");
    EXPECT_TRUE(drawRecords([&] { hidden->render(); }).empty());

    cLuaSprite* shown = sprite("shown", "writeToCppFrequency = 2, position = { x = 1, y = 2 }");
    // The query is cleared again straight away, so the update below runs with the HUD shown.
    Entity::setHudHiddenQuery([] { return true; });
    EXPECT_TRUE(drawRecords([&] { shown->render(); }).empty());
    Entity::setHudHiddenQuery(nullptr);

    // The minimal read takes position, rotation and hide only.
    run(mScript, "g_level.shown.position = { x = 5, y = 6 } g_level.shown.hide = true "
                 "g_level.shown.scale = { x = 3, y = 3 }");
    shown->update(0.0f, 0.0f);
    EXPECT_EQ(shown->getPosition().x, 5.0f);
    EXPECT_TRUE(shown->getHide());
    // The script set the scale to 3, but it stays at its default of 1.
    EXPECT_EQ(shown->getScale().x, 1.0f);
}

// Position changes in the script reach the rect on the next update. A colour table missing its
// alpha is ignored, so the rect stays red. The rect is drawn at depth 0.
TEST_F(SpriteTest, AColouredPrimitiveFollowsItsTableEveryUpdate)
{
    cLuaColouredPrimitive* rect = make<cLuaColouredPrimitive>(
        "rect", "{ position = { x = 10, y = 20 }, size = { x = 30, y = 40 }, colour = { r = 1, g = 0, b = 0, a = 1 } }");
    run(mScript, "g_level.rect.position = { x = 11, y = 21 } g_level.rect.colour = { r = 0, g = 1, b = 0 }");
    rect->update(0.0f, 0.0f);
    const auto records = drawRecords([&] { rect->render(); });
    const auto rects = only(records, eHcDrawCall::drawRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].mRect.mTopLeft.mX, 11.0f);
    EXPECT_EQ(rects[0].mRect.mTopLeft.mY, 21.0f);
    EXPECT_EQ(rects[0].mRect.mSize.mX, 30.0f);
    EXPECT_EQ(rects[0].mRect.mSize.mY, 40.0f);
    EXPECT_EQ(rects[0].mColour.mR, 1.0f) << "an incomplete colour is ignored";
    EXPECT_EQ(rects[0].mDepth, 0.0f);
    ASSERT_GE(records.size(), 3u);
    // The last three records begin with startDrawPrimitives and end with endDrawPrimitives.
    EXPECT_EQ(records[records.size() - 3].mCall, eHcDrawCall::startDrawPrimitives);
    EXPECT_EQ(records.back().mCall, eHcDrawCall::endDrawPrimitives);
}

// Before each test, SafeZoneTest points gHcMainViewPort at its own 640 by 448 view and writes an
// appConfig.lua holding both the normal and the widescreen safe-zone keys.
class SafeZoneTest : public cScreenTest
{
protected:
    void SetUp() override
    {
        cScreenTest::SetUp();
        // The global is saved here and put back in TearDown before the base teardown, so the
        // swapped view does not outlive the test.
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        // The normal keys give 80 % height and 90 % width; the widescreen keys give 70 % and 60 %.
        writeConfig("appConfig = { safeZoneHeight = 80, safeZoneWidth = 90, "
                    "safeZoneWidescreenHeight = 70, safeZoneWidescreenWidth = 60 }");
    }
    void TearDown() override
    {
        gHcMainViewPort = mSavedView;
        cScreenTest::TearDown();
    }
    // Zones made after a rewrite read the new text, as the partial case below shows.
    static void writeConfig(const std::string& text)
    {
        cFileTestEnvironment::get().writeDiscFile("Scripts/appConfig.lua",
                                                  std::vector<unsigned char>(text.begin(), text.end()));
    }
    Entity::cSafeZone* zone(const char* name)
    {
        // Creates a zone with no parent, in the fixture's level, under the given name.
        return Entity::iEntity::create<Entity::cSafeZone>(nullptr, mLevel, cFxString<char>(name));
    }

    cHcViewPort mView{640.0f, 448.0f, 0.0f, 0.0f, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
};

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(SafeZoneTest);

// An aspect of 1.0 or 1.2 takes the normal keys, and 1.25 or 16:9 takes the widescreen ones, so
// the switch lies between 1.2 and 1.25.
TEST_F(SafeZoneTest, TheTargetAspectChoosesTheKeys)
{
    const struct
    {
        float aspect;
        float height, width;
    } cases[] = {{1.0f, 80, 90}, {1.2f, 80, 90}, {1.25f, 70, 60}, {16.0f / 9.0f, 70, 60}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aspect);
        mView.mTargetAspect = c.aspect;
        // Each zone gets its own name: SafeZone0, SafeZone1 and so on.
        Entity::cSafeZone* entity = zone(("SafeZone" + std::to_string(n++)).c_str());
        EXPECT_EQ(entity->heightPercent(), c.height);
        EXPECT_EQ(entity->widthPercent(), c.width);
    }
    writeConfig("appConfig = { safeZoneHeight = 95 }");
    mView.mTargetAspect = 1.0f;
    Entity::cSafeZone* partial = zone("Partial");
    EXPECT_EQ(partial->heightPercent(), 95.0f);
    EXPECT_EQ(partial->widthPercent(), 100.0f) << "a missing key reads 100";
}

// At 90 % width, the left and right borders each take half of the remaining 10 %: 5 % of 640 is
// 32, so the right one starts at 608. At 80 % height, the top and bottom borders each take 10 % of
// 448, which is 44.8, so the bottom one starts at 403.2. Before fade is set, the borders are
// opaque.
TEST_F(SafeZoneTest, BordersLeftRightTopBottomFromThePercentagesAndTheFade)
{
    Entity::cSafeZone* entity = zone("SafeZone");
    entity->update(0.0f, 0.0f);
    const struct
    {
        float x, y, w, h;
    } expected[] = {{0, 0, 32, 448}, {608, 0, 32, 448}, {0, 0, 640, 44.8f}, {0, 403.2f, 640, 44.8f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const cHcDrawPrimRectCol& border = entity->getBorder(i);
        EXPECT_FLOAT_EQ(border.mRect.mTopLeft.mX, expected[i].x);
        EXPECT_FLOAT_EQ(border.mRect.mTopLeft.mY, expected[i].y);
        EXPECT_FLOAT_EQ(border.mRect.mSize.mX, expected[i].w);
        EXPECT_FLOAT_EQ(border.mRect.mSize.mY, expected[i].h);
        EXPECT_EQ(border.mColour.mA, 1.0f);
    }
    EXPECT_TRUE(drawRecords([&] { entity->render(); }).empty()) << "drawn only on request";

    // With draw and fade on and both percentages at 100, the render draws four zero-area borders
    // with alpha 0.2 and green 0.8.
    entity->draw() = true;
    entity->fade() = true;
    entity->heightPercent() = 100.0f;
    entity->widthPercent() = 100.0f;
    entity->update(0.0f, 0.0f);
    const auto records = drawRecords([&] { entity->render(); });
    const auto rects = only(records, eHcDrawCall::drawRect);
    ASSERT_EQ(rects.size(), 4u);
    for (const sHcDrawRecord& rect : rects)
    {
        EXPECT_EQ(rect.mRect.mSize.mX * rect.mRect.mSize.mY, 0.0f) << "no border at 100 %";
        EXPECT_FLOAT_EQ(rect.mColour.mA, 0.2f);
        EXPECT_FLOAT_EQ(rect.mColour.mG, 0.8f);
    }
    // The render wraps its rects in a start and an end of primitive drawing, and sets a null
    // texture right after the start.
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(records.front().mCall, eHcDrawCall::startDrawPrimitives);
    EXPECT_EQ(records[1].mCall, eHcDrawCall::setTexture);
    EXPECT_EQ(records[1].mObject, nullptr);
    EXPECT_EQ(records.back().mCall, eHcDrawCall::endDrawPrimitives);
}

} // namespace
