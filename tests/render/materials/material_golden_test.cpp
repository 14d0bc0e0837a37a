// Quads drawn with materials as the graphics processor renders them,
// compared with their golden images: a lit explicit-state material under one
// directional light, and a scrolling animated material at two times.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gx/gx.h"
#include "render/draw_start_up.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/animated_material.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/materials/material_test_support.h"
#include "tests/render/quarter_texture.h"

namespace
{

using namespace mattest;

using MaterialGoldenTest = MaterialClockTest;

// The quad's corners in the order top-left, bottom-left, bottom-right,
// top-right, each with a normal leaning left or right.
void litQuad(float x0, float y0, float x1, float y1)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    const float nx[4] = {-0.6f, -0.6f, 0.6f, 0.6f};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(xs[i], ys[i], -0.5f);
        GXNormal3f32(nx[i], 0.0f, 0.8f);
    }
    GXEnd();
}

TEST_F(MaterialGoldenTest, ALitQuadUnderOneDirectionalLightMatchesItsGoldenImage)
{
    gxtest::begin2D(96, 64, GXColor{40, 40, 40, 255});

    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    const float n = 1.0f / std::sqrt(0.6f * 0.6f + 0.3f * 0.3f + 0.74f * 0.74f);
    light.mDirection.setXYZW(0.6f * n, -0.3f * n, 0.74f * n, 0);
    light.mColour.setXYZW(1, 1, 1, 1);
    cHcLightingRigPredetermined rig;
    rig.mAmbient = cHcColour(0.5f, 0.5f, 0.5f, 1);
    rig.setLights(1, &light);

    cHcExplicitStateMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL}));
    material.setDiffuse(cHcColour(0.9f, 0.6f, 0.3f, 1.0f));
    material.setAmbient(cHcColour(0.2f, 0.2f, 0.2f, 1.0f));
    material.setEmissive(cHcColour(0.1f, 0.0f, 0.0f, 0.0f));
    material.apply(0, &rig, true);
    material.finalApply();
    litQuad(8, 8, 88, 56);

    const gxtest::sImage image = gxtest::capture(96, 64);
    // Ambient register (emissive + rig ambient × ambient) = (51, 25, 25);
    // light × diffuse = (229, 153, 76), turned by N·L = 0.953 on the left
    // edge (red clamps) and 0.232 on the right; in between the corners'
    // colours blend across the quad.
    gxtest::expectColor(image, 9, 32, 254, 170, 97, 8);
    gxtest::expectColor(image, 86, 32, 107, 62, 44, 8);
    gxtest::expectColor(image, 48, 32, 180, 116, 70, 8);
    gxtest::expectColor(image, 2, 2, 40, 40, 40);
    gxtest::expectGolden(image, "material_lit_quad");
}

// The quarters texture (see quarter_texture.h).
alignas(32) uint8_t sTexels[4 * 64];

TEST_F(MaterialGoldenTest, AScrollingQuadMatchesItsGoldenImagesAtTwoTimes)
{
    fillQuarterTexture(sTexels);
    cHcTexture texture;
    auto* data = new cHcTextureData();
    data->setMipCount(1);
    data->getPlatformData().mImageData = sTexels;
    data->getPlatformData().mImageFormat = HC_IMAGE_FORMAT_COLA8888;
    texture.setData(*data);
    texture.setWidth(8);
    texture.setHeight(8);

    cHcAnimatedMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSTEX, {}, 1, true));
    material.setTextureByNameCount(1);
    material.mTextures[0] = &texture;
    material.setMagFilter(0, HC_FILTER_MODE_NEAREST_POINT);
    material.setMinFilter(0, HC_FILTER_MODE_NEAREST_POINT);
    material.setMipFilter(0, HC_FILTER_MODE_DISABLE);
    material.setUVControllerCount(1);
    material.setUVController(0, {0, 0.25f, 0.0f});

    const struct
    {
        float time;
        const char* golden;
        // Top row left, middle and right; bottom row left.
        uint8_t left[3], middle[3], right[3], bottomLeft[3];
    } cases[] = {
        // s + 0.25: the left quarter shows the texture's left half, the
        // middle its right half, the right quarter its left half again.
        {1.0f, "material_scroll_1s", {255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}},
        // s + 0.75: a half-width shift from the first.
        {3.0f, "material_scroll_3s", {0, 255, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        gxtest::begin2D(96, 64, GXColor{40, 40, 40, 255});
        gxtest::setVertexFormat(true);
        frameAt(c.time);
        material.update();
        material.apply(0, nullptr, true);
        material.finalApply();
        gxtest::quad(8, 8, 88, 56, GXColor{255, 255, 255, 255}, true);

        const gxtest::sImage image = gxtest::capture(96, 64);
        gxtest::expectColor(image, 14, 16, c.left[0], c.left[1], c.left[2], 8);
        gxtest::expectColor(image, 48, 16, c.middle[0], c.middle[1], c.middle[2], 8);
        gxtest::expectColor(image, 80, 16, c.right[0], c.right[1], c.right[2], 8);
        gxtest::expectColor(image, 14, 48, c.bottomLeft[0], c.bottomLeft[1], c.bottomLeft[2], 8);
        gxtest::expectGolden(image, c.golden);
    }
}

} // namespace
