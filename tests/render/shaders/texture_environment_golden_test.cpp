// A quad drawn through a pass of two texture-environment stages, compared
// with its golden image: the first stage modulates the texture by the vertex
// colour, the second adds half of constant colour 0 to it with its texture
// map disabled, and the pass's blend (inverse source alpha onto source
// alpha) mixes the result into the background by the vertex alpha.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gx/gx.h"
#include "render/shaders/shader_technique_wii.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/quarter_texture.h"

namespace
{

using cTechnique = cHcShaderTechniqueWii;

// The quarters texture (see quarter_texture.h).
alignas(32) uint8_t sTexels[4 * 64];

TEST(TextureEnvironmentGolden, TwoStagePassMatchesItsGoldenImage)
{
    gxtest::begin2D(96, 64, GXColor{64, 64, 64, 255});
    gxtest::setVertexFormat(true);
    fillQuarterTexture(sTexels);
    GXTexObj texture;
    GXInitTexObj(&texture, sTexels, 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjFilter(&texture, GX_NEAR, GX_NEAR);
    GXLoadTexObj(&texture, GX_TEXMAP0);

    cTechnique technique;
    auto* pass = new cTechnique::cPass;
    technique.setPassCount(1);
    technique.setPass(0, pass);
    pass->mConstantColour[0] = cHcColour(0.0f, 0.0f, 1.0f, 1.0f);

    pass->setTexGenCount(1);
    cTechnique::cTexGen texGen;
    texGen.mMatrix = cTechnique::TEXGENMTX_IDENTITY;
    pass->setTexGen(0, texGen);

    pass->setStageCount(2);
    auto* modulate = new cTechnique::cStage;
    modulate->mColourInputA = cTechnique::COLOURINPUT_ZERO;
    modulate->mColourInputB = cTechnique::COLOURINPUT_TEXTURERGB;
    modulate->mColourInputC = cTechnique::COLOURINPUT_VERTEXRGB;
    modulate->mColourInputD = cTechnique::COLOURINPUT_ZERO;
    modulate->mAlphaInputA = cTechnique::ALPHAINPUT_ZERO;
    modulate->mAlphaInputB = cTechnique::ALPHAINPUT_ZERO;
    modulate->mAlphaInputC = cTechnique::ALPHAINPUT_ZERO;
    modulate->mAlphaInputD = cTechnique::ALPHAINPUT_VERTEXALPHA;
    modulate->mClamp = true;
    pass->setStage(0, modulate);

    auto* addConstant = new cTechnique::cStage;
    addConstant->mColourInputA = cTechnique::COLOURINPUT_ZERO;
    addConstant->mColourInputB = cTechnique::COLOURINPUT_CONSTANTCOLOUR;
    addConstant->mColourInputC = cTechnique::COLOURINPUT_HALF;
    addConstant->mColourInputD = cTechnique::COLOURINPUT_REGPREVRGB;
    addConstant->mColourConstant = cTechnique::COLOURCONST_REG0RGB;
    addConstant->mAlphaInputA = cTechnique::ALPHAINPUT_ZERO;
    addConstant->mAlphaInputB = cTechnique::ALPHAINPUT_ZERO;
    addConstant->mAlphaInputC = cTechnique::ALPHAINPUT_ZERO;
    addConstant->mAlphaInputD = cTechnique::ALPHAINPUT_REGPREVALPHA;
    addConstant->mClamp = true;
    pass->setStage(1, addConstant);

    ASSERT_TRUE(pass->apply(technique));
    // Opaque on the left, mostly background on the right.
    const GXColor corners[4] = {
        {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 192}, {255, 255, 255, 192}};
    gxtest::quad(8, 8, 88, 56, corners, true);

    const gxtest::sImage image = gxtest::capture(96, 64);
    // Red plus half of blue near the left edge, where the alpha is 16 of
    // 255: 94 % of (255, 0, 127) over the background. Near the right, the
    // white quarter (white plus blue stays white) under alpha 174: 32 % of
    // white over the background.
    gxtest::expectColor(image, 14, 14, 243, 4, 123, 6);
    gxtest::expectColor(image, 80, 48, 125, 125, 125, 6);
    gxtest::expectColor(image, 2, 2, 64, 64, 64);
    gxtest::expectGolden(image, "texture_environment_two_stages");
}

} // namespace
