// A loaded primitive set drawn through the draw interface, lit by the
// directional light of a rig, as the graphics processor renders it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/base_material.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;

// Scales a channel in 0 to 1 to a byte by truncation: 0.5 gives 127 (127.5 cut down), 0.2 gives
// 51, and 1 gives 255.
uint8_t toByte(float channel)
{
    return static_cast<uint8_t>(255.0f * channel);
}

// Lights colour channel 0 with the rig's first directional light over a
// fixed material colour, as a lit material does for a view that is the world.
class cDirectionalLitMaterial : public cHcBaseMaterial
{
public:
    // Ignores the pass index and the flag. With a rig that holds an active directional light,
    // colour channel 0 is lit by that light through light slot 0. Otherwise the light mask stays
    // 0, and the channel shows only the ambient term over the material colour.
    void apply(unsigned int, cHcLightingRig* rig, bool) override
    {
        // Culling is off, so both panels draw whatever winding they end up with after the fold.
        GXSetCullMode(GX_CULL_NONE);
        const cHcLightSource* light =
            rig != nullptr ? rig->getBestLightByType(0, cHcLightSource::LIGHT_TYPE_DIRECTIONAL) : nullptr;
        const cHcColour ambient = rig != nullptr ? rig->getAmbient() : cHcColour();
        uint32_t mask = 0;
        if (light != nullptr && light->isActive())
        {
            // The processor's view looks down -z; ours looks down +z.
            const cFxVector4& d = light->mDirection;
            GXLightObj object;
            GXInitLightColor(
                &object, {toByte(light->mColour.x), toByte(light->mColour.y), toByte(light->mColour.z), 0});
            // Places the light 1e10 units back, opposite the way it travels, so its rays are all
            // but parallel across the card. For d = (0, 0, 1) the position is (0, 0, 1e10) and the
            // direction is (0, 0, -1) in the processor's frame.
            GXInitLightPos(&object, -1e10f * d.x, -1e10f * d.y, 1e10f * d.z);
            GXInitLightDir(&object, d.x, d.y, -d.z);
            // Constant attenuation of 1 with no distance or angle terms, so the light keeps its
            // strength over those 1e10 units.
            GXInitLightAttn(&object, 1, 0, 0, 1, 0, 0);
            GXLoadLightObjImm(&object, GX_LIGHT0);
            // GXSetChanCtrl below uses this mask to tie the loaded slot to colour channel 0. With
            // no light the mask stays 0.
            mask = GX_LIGHT0;
        }
        GXSetNumChans(1);
        // The ambient comes from the rig with full alpha. The tests' ambient of 0.2, 0.2, 0.3
        // becomes 51, 51, 76.
        GXSetChanAmbColor(GX_COLOR0A0, {toByte(ambient.mR), toByte(ambient.mG), toByte(ambient.mB), 255});
        GXSetChanMatColor(GX_COLOR0A0, {230, 150, 60, 255});
        // Colour channel 0 is lit and takes both material and ambient from the registers set just
        // above. The diffuse clamp means a surface facing away adds nothing rather than
        // subtracting.
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, mask, GX_DF_CLAMP, GX_AF_NONE);
        // Alpha is unlit, so it stays at the material register's 255.
        GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        gxtest::singleStage(false);
    }
    void finalApply() override {}
    void unapply() override {}
    cHcBaseMaterial* clone() override { return nullptr; }
};

// A card folded towards the viewer: two panels of two triangles each, one
// strip with a degenerate join, positions and per-panel normals indexed.
sStrip foldedCard()
{
    // With s = 1/√2, the normals (-s, 0, -s) and (s, 0, -s) are unit length and face the camera,
    // tilted to the left and to the right.
    const float s = 1.0f / std::sqrt(2.0f);
    sStrip strip;
    strip.format = 0x11;
    // Each vertex is a {position index, normal index} pair. Eight vertices give six triangles. The
    // first two use positions 0-3 with normal 0 (the left panel). The next two repeat positions 2
    // and 3 while switching to normal 1, so they are degenerate. The last two use positions 2-5
    // with normal 1 (the right panel).
    strip.vertices = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    // Six positions take 72 bytes, at depths 7, 5 and 7, so the ridge at x = 0 is nearest the
    // camera. The two normals take 24 bytes.
    strip.arrays = {{floats({-2, -1, 7, -2, 1, 7, 0, -1, 5, 0, 1, 5, 2, -1, 7, 2, 1, 7})},
                    {floats({-s, 0, -s, s, 0, -s})}};
    return strip;
}

class LitPrimitiveSetTest : public PrimitiveSetHeaps
{
protected:
    // The heaps come first because the display and the draw interface allocate from them. TearDown
    // undoes these steps in reverse order.
    void SetUp() override
    {
        PrimitiveSetHeaps::SetUp();
        startTestDisplay();
        draw = new cHcDrawInterface();
        draw->init();
    }
    void TearDown() override
    {
        // Recording is switched off first, so a test that stopped early does not leave the host
        // recording for the next test.
        GXHostSetRecording(false);
        draw->shutdown();
        delete draw;
        stopTestDisplay();
        PrimitiveSetHeaps::TearDown();
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    // One frame: the camera at the origin looking down +z, the set drawn with
    // the material and the rig.
    void drawFrame(const cHcPrimitiveSet* set, cHcBaseMaterial* material, cHcLightingRig* rig)
    {
        draw->beginScene();
        display().beginPass();
        draw->setSingleStageDefaultShader();
        Mtx44 projection;
        // A 44-degree field at a 640 by 448 aspect, with near 0.25 and far 100. This range
        // brackets the card's depths of 5 to 7.
        C_MTXPerspective(projection, 44.0f, 640.0f / 448.0f, 0.25f, 100.0f);
        cFxMatrix4x4 viewToProjected;
        // Copies the 64 bytes of the library matrix as they are, so both types must lay out their
        // 16 floats alike.
        std::memcpy(viewToProjected.m, projection, sizeof projection);
        draw->mWii.setWorldToTargetMatrices(gIdentity, viewToProjected, gIdentity, HC_WII_PERSPECTIVE);
        // With no set the frame only clears. The image tests use this to make a blank first frame.
        if (set != nullptr)
        {
            cFxMatrix4x4 placement = gIdentity;
            cHcDrawContext context;
            // A one-matrix transform set pointing at the local identity placement. It is cleared
            // from the interface before placement goes out of scope.
            context.mTransformSet.mCount = 1;
            context.mTransformSet.mMatrices = &placement;
            draw->setDrawContext(context, false);
            draw->setTransform(0);
            draw->setMaterial(material, 0, rig);
            draw->drawPrimitiveSet(*set);
            draw->clearDrawContext(context, false);
        }
        draw->endScene();
    }

    cHcDrawInterface* draw = nullptr;
};

// The first draw of a set sends six calls in this order, with both arrays at a 12-byte stride
// (three floats).
TEST_F(LitPrimitiveSetTest, TheSetSendsItsFormatsArraysAndDisplayList)
{
    cHcPrimitiveSetDescWii* desc = build(foldedCard());
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    // The description is deleted before the draw, so the set must already own both blocks.
    delete desc;
    GXHostSetRecording(true);
    draw->drawPrimitiveSet(set);
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        calls.emplace_back(GXHostRecordedCall(i));
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "GXClearVtxDesc()");
    // rfind at position 0 is a prefix test: it returns 0 only when the call starts with the name.
    EXPECT_EQ(calls[1].rfind("GXSetVtxAttrFmtv(", 0), 0u);
    EXPECT_EQ(calls[2].rfind("GXSetVtxDescv(", 0), 0u);
    char expected[3][96];
    std::snprintf(expected[0], sizeof expected[0], "GXSetArray(9, %p, 12)",
                  static_cast<void*>(set.mData.mVertexData));
    // The normals start at byte 96 because the 72 bytes of positions are rounded up to the next
    // multiple of 32.
    std::snprintf(expected[1], sizeof expected[1], "GXSetArray(10, %p, 12)",
                  static_cast<void*>(set.mData.mVertexData + 96));
    // The list is 1 command byte, 2 count bytes and 8 vertices × 2 fields × 2 bytes, which makes
    // 35 bytes, rounded up to 64.
    std::snprintf(expected[2], sizeof expected[2], "GXCallDisplayList(%p, 64)",
                  static_cast<void*>(set.mData.mDisplayList));
    EXPECT_EQ(calls[3], expected[0]);
    EXPECT_EQ(calls[4], expected[1]);
    EXPECT_EQ(calls[5], expected[2]);
}

TEST_F(LitPrimitiveSetTest, AFoldedCardUnderOneDirectionalLightMatchesItsGoldenImage)
{
    cHcPrimitiveSetDescWii* desc = build(foldedCard());
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    delete desc;

    // From the upper left, travelling into the picture.
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    const float n = 1.0f / std::sqrt(0.6f * 0.6f + 0.3f * 0.3f + 0.74f * 0.74f);
    // The light travels right, up and into the picture. The facing factor N·(-d) is about 1.34 ×
    // 0.707 ≈ 0.95 for the left panel's normal and about 0.14 × 0.707 ≈ 0.10 for the right
    // panel's.
    light.mDirection.setXYZW(0.6f * n, -0.3f * n, 0.74f * n, 0);
    light.mColour.setXYZW(1, 1, 1, 1);
    light.setAttenuation(cHcLightSource::ATTENUATION_NONE, 1, 0, 0);
    cHcLightingRigPredetermined rig;
    rig.mAmbient = cHcColour(0.2f, 0.2f, 0.3f, 1);
    rig.setLights(1, &light);
    cDirectionalLitMaterial material;

    draw->mClearColour = cHcColour(0.1f, 0.1f, 0.1f, 1);
    // An empty frame is drawn and submitted before the lit one. Only the lit frame is captured.
    drawFrame(nullptr, nullptr, nullptr);
    draw->submitScene();
    drawFrame(&set, &material, &rig);

    const gxtest::sImage image = gxtest::capture(640, 448);
    // The left panel faces the light, the right one mostly turns away.
    const uint8_t* left = image.at(250, 224);
    const uint8_t* right = image.at(390, 224);
    // The red channel: both panels share the ambient 0.2 of material 230 (about 46), so the
    // light's term alone must set the left panel more than 60 brighter.
    EXPECT_GT(left[0], right[0] + 60);
    // The corner is off the card and keeps the clear colour, where 0.1 of 255 is about 25.
    gxtest::expectColor(image, 20, 20, 25, 25, 25, 4);
    gxtest::expectGolden(image, "lit_primitive_set");
}

// Clears the embedded frame buffer to the copy-clear colour.
void clearFrame()
{
    // The copy target takes 2 bytes per pixel and its contents are discarded. The GX_TRUE clear
    // flag is what resets the embedded buffer.
    std::vector<uint8_t> xfb(640 * 448 * 2);
    GXSetDispCopySrc(0, 0, 640, 448);
    GXSetDispCopyDst(640, 448);
    GXCopyDisp(xfb.data(), GX_TRUE);
    // Waits for the copy and clear to finish, so the next draw starts on a cleared buffer.
    GXDrawDone();
}

size_t countCalls(const char* prefix)
{
    size_t count = 0;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        count += std::string(GXHostRecordedCall(i)).rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(LitPrimitiveSetTest, TheSameSetDrawnAgainSendsItsVertexStateOnce)
{
    cHcPrimitiveSetDescWii* desc = build(foldedCard());
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    delete desc;
    GXHostSetRecording(true);
    for (int i = 0; i < 3; ++i)
        draw->drawPrimitiveSet(set);
    // Over three draws, the formats, descriptors and both arrays are sent once. Only the display
    // list is called on each draw.
    EXPECT_EQ(countCalls("GXClearVtxDesc("), 1u);
    EXPECT_EQ(countCalls("GXSetVtxAttrFmtv("), 1u);
    EXPECT_EQ(countCalls("GXSetVtxDescv("), 1u);
    EXPECT_EQ(countCalls("GXSetArray("), 2u);
    EXPECT_EQ(countCalls("GXCallDisplayList("), 3u);
}

// Vertex state set another way between two draws of one set: the second
// sends its own again, and draws what the first drew. Had it trusted what it
// sent before, it would read moved positions, short integers as floats, or
// no positions at all.
TEST_F(LitPrimitiveSetTest, VertexStateSetAnotherWayIsSentAgain)
{
    cHcPrimitiveSetDescWii* desc = build(foldedCard());
    ASSERT_NE(desc, nullptr);
    const cHcPrimitiveSet set(*desc);
    delete desc;
    // Static storage lets the capture-free lambdas below read it, which they need to stay
    // convertible to plain function pointers.
    static const std::vector<uint8_t> moved = floats({-4, -3, 9, -4, 3, 9, 0, -3, 6, 0, 3, 6, 4, -3, 9, 4, 3, 9});
    struct sCase
    {
        const char* name;
        void (*change)();
    };
    const sCase cases[] = {
        {"another position array", [] { GXSetArray(GX_VA_POS, moved.data(), 12); }},
        {"descriptors cleared", [] { GXClearVtxDesc(); }},
        {"positions as shorts", [] { GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0); }},
        {"the same array set again", [] {}},
    };
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    // The light points straight into the picture, so both panels get the same factor s ≈ 0.71.
    light.mDirection.setXYZW(0, 0, 1, 0);
    light.mColour.setXYZW(1, 1, 1, 1);
    light.setAttenuation(cHcLightSource::ATTENUATION_NONE, 1, 0, 0);
    cHcLightingRigPredetermined rig;
    rig.mAmbient = cHcColour(0.2f, 0.2f, 0.3f, 1);
    rig.setLights(1, &light);
    cDirectionalLitMaterial material;
    draw->mClearColour = cHcColour(0.1f, 0.1f, 0.1f, 1);
    drawFrame(nullptr, nullptr, nullptr);
    // Clears through a display copy instead of submitting the empty frame.
    clearFrame();
    drawFrame(&set, &material, &rig);
    const gxtest::sImage first = gxtest::capture(640, 448);
    // Makes sure the card shows, so the comparisons below are not between two blank frames.
    ASSERT_NE(first.at(320, 224)[0], first.at(20, 20)[0]) << "the card is drawn";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearFrame();
        // The change comes after the set's previous draw, between its draws, so it lands while the
        // set's earlier state would otherwise be reused.
        c.change();
        drawFrame(&set, &material, &rig);
        const gxtest::sImage again = gxtest::capture(640, 448);
        // The whole image must match byte for byte.
        EXPECT_TRUE(again.rgb == first.rgb);
    }
}

} // namespace
