// The explicit-state material: the render state, texture slots and frame
// blend that apply programs, and the hardware lights and colour channels
// that finalApply loads from the lighting rig.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/materials/material_test_support.h"

namespace
{

using namespace mattest;
using cMaterial = cHcExplicitStateMaterial;

// Returns the single draw interface instance that apply and finalApply work through.
cHcDrawInterface& drawInExplicitStateMaterial()
{
    return cHcDrawInterface::mSingleInstance;
}

// What the drawInExplicitStateMaterial interface sends for a frame alpha mode.
std::string blendFor(eFixedAlphaMode mode)
{
    // Records only setFrameAlphaMode, so the last GXSetBlendMode call is the exact text the
    // interface sends for that mode. Tests compare apply's output against this text instead of
    // spelling out GX arguments.
    GXHostReset();
    GXHostSetRecording(true);
    drawInExplicitStateMaterial().setFrameAlphaMode(mode);
    GXHostSetRecording(false);
    return recordedNamed("GXSetBlendMode").back();
}

class ExplicitStateMaterialTest : public MaterialTest
{
protected:
    // Resets and records only the apply call, so calls from earlier tests or from setup never
    // appear in the result.
    std::vector<std::string> applyAndRecord(cMaterial& material, unsigned int pass, cHcLightingRig* rig,
                                            bool setCullMode = true)
    {
        GXHostReset();
        GXHostSetRecording(true);
        material.apply(pass, rig, setCullMode);
        GXHostSetRecording(false);
        return recorded();
    }
    std::vector<std::string> finalApplyAndRecord(cMaterial& material, unsigned int pass, cHcLightingRig* rig)
    {
        // apply runs first without recording, because finalApply takes no arguments and works from
        // the pass and rig given to apply. Only finalApply's calls are returned.
        material.apply(pass, rig, true);
        GXHostReset();
        GXHostSetRecording(true);
        material.finalApply();
        GXHostSetRecording(false);
        return recorded();
    }
};

TEST(ExplicitStateMaterial, StartsWithItsDefaults)
{
    cMaterial material;
    // A new material writes depth, tests it less-or-equal, always passes alpha, culls nothing,
    // blends nothing and has no shader. Its slots use linear mag and min filters, a nearest-point
    // mip filter and wrap addressing.
    EXPECT_EQ(material.getSpecularPower(), 0.0f);
    EXPECT_TRUE(material.getZWriteEnabled());
    EXPECT_FALSE(material.getBackFaceCulled());
    EXPECT_EQ(material.getZTestType(), HC_ZTEST_LESSEQUAL);
    EXPECT_EQ(material.getAlphaTestType(), HC_ALPHATEST_ALWAYS);
    EXPECT_EQ(material.getFrameAlphaMode(), cMaterial::ALPHA_MODE_NONE);
    EXPECT_EQ(material.getMagFilter(7), HC_FILTER_MODE_LINEAR);
    EXPECT_EQ(material.getMinFilter(0), HC_FILTER_MODE_LINEAR);
    EXPECT_EQ(material.getMipFilter(3), HC_FILTER_MODE_NEAREST_POINT);
    EXPECT_EQ(material.getTextureAddrModeW(2), HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(material.getShader(), nullptr);
}

TEST(ExplicitStateMaterial, PerSlotPropertiesBeyondTheSlotsAreRefused)
{
    cMaterial material;
    material.setName(cFxName<char>("glass"));
    cDebugCapture capture;
    // Slot 8 is past the eight slots and -1 is before them; both are refused with an error that
    // names the property and the index.
    material.setMagFilter(8, HC_FILTER_MODE_NEAREST_POINT);
    EXPECT_EQ(errorText(capture.last()), "Material \"glass\" has 8 texture slots: MagFilter 8 refused");
    material.setMipLodBias(-1, 2.0f);
    EXPECT_EQ(errorText(capture.last()), "Material \"glass\" has 8 texture slots: MipLodBias -1 refused");
    // Reading slot 8 gives the default linear filter instead of failing.
    EXPECT_EQ(material.getMagFilter(8), HC_FILTER_MODE_LINEAR);
}

TEST(ExplicitStateMaterial, ColoursReadBackAsVectors)
{
    cMaterial material;
    material.setDiffuse(cHcColour(0.1f, 0.2f, 0.3f, 0.4f));
    material.setAmbientAsVec(cFxVector4(0.5f, 0.6f, 0.7f, 0.8f));
    // setDiffuse and setAmbientAsVec fill the same colour type, so each colour can be read back in
    // the other form.
    const cFxVector4 diffuse = material.getDiffuseAsVec();
    EXPECT_EQ(diffuse.x, 0.1f);
    EXPECT_EQ(diffuse.w, 0.4f);
    EXPECT_EQ(material.mAmbient, cHcColour(0.5f, 0.6f, 0.7f, 0.8f));
}

// --- Frame alpha mode -------------------------------------------------------------

TEST(ExplicitStateMaterial, TheFrameAlphaModeOfAPass)
{
    const struct
    {
        cMaterial::eAlphaMode material;
        unsigned int pass;
        eFixedAlphaMode passMode;
        eFixedAlphaMode expected;
    } cases[] = {
        // The pass's additive mode wins over the material's blend...
        {cMaterial::ALPHA_MODE_BLEND_FIRST, 0, FIXED_ALPHA_MODE_ADDITIVE, FIXED_ALPHA_MODE_ADDITIVE},
        // ...a pass that blends yields to the material.
        {cMaterial::ALPHA_MODE_BLEND_FIRST, 0, FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_BLEND},
        {cMaterial::ALPHA_MODE_ADD, 0, FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_ADDITIVE},
        {cMaterial::ALPHA_MODE_ADD, 0, FIXED_ALPHA_MODE_DISABLE, FIXED_ALPHA_MODE_ADDITIVE},
        {cMaterial::ALPHA_MODE_ADD_FIRST, 0, FIXED_ALPHA_MODE_ADDITIVE, FIXED_ALPHA_MODE_ADDITIVE},
        {cMaterial::ALPHA_MODE_BLEND, 0, FIXED_ALPHA_MODE_SUBTRACTIVE, FIXED_ALPHA_MODE_SUBTRACTIVE},
        {cMaterial::ALPHA_MODE_ADD_NO_ALPHA, 0, FIXED_ALPHA_MODE_DISABLE, FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA},
        {cMaterial::ALPHA_MODE_SUBTRACT, 0, FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_SUBTRACTIVE},
        // Later passes, and a material without a mode, use the pass's own.
        {cMaterial::ALPHA_MODE_ADD, 1, FIXED_ALPHA_MODE_BLEND_INVALPHA, FIXED_ALPHA_MODE_BLEND_INVALPHA},
        {cMaterial::ALPHA_MODE_ADD, 1, FIXED_ALPHA_MODE_DISABLE, FIXED_ALPHA_MODE_DISABLE},
        {cMaterial::ALPHA_MODE_NONE, 0, FIXED_ALPHA_MODE_BLEND_DESTALPHA, FIXED_ALPHA_MODE_BLEND_DESTALPHA},
        {cMaterial::ALPHA_MODE_MOD2X, 1, FIXED_ALPHA_MODE_BLEND, FIXED_ALPHA_MODE_BLEND},
    };
    // On pass 0, the material's ADD, ADD_NO_ALPHA and SUBTRACT modes replace the pass's mode, even
    // a disabled one, while BLEND_FIRST, ADD_FIRST and BLEND keep the pass's mode in the cases
    // shown. Past pass 0, and for ALPHA_MODE_NONE, the pass's own mode is used, so even MOD2X
    // gives way on pass 1.
    for (const auto& c : cases)
    {
        cMaterial material;
        material.setFrameAlphaMode(c.material);
        EXPECT_EQ(material.selectFrameAlphaMode(c.pass, c.passMode), c.expected)
            << cMaterial::getAlphaModeName(c.material) << " pass " << c.pass << " mode " << c.passMode;
    }
}

TEST_F(ExplicitStateMaterialTest, ApplySendsTheChosenBlendAfterThePass)
{
    cMaterial material;
    // A two-pass technique whose passes ask for additive and inverse-alpha blending; under
    // BLEND_FIRST, each pass keeps its own mode.
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {}, 2, false,
                                     {FIXED_ALPHA_MODE_ADDITIVE, FIXED_ALPHA_MODE_BLEND_INVALPHA}));
    material.setFrameAlphaMode(cMaterial::ALPHA_MODE_BLEND_FIRST);
    // The expected texts are recorded before apply, because blendFor resets the recording.
    const std::string additive = blendFor(FIXED_ALPHA_MODE_ADDITIVE);
    const std::string inverse = blendFor(FIXED_ALPHA_MODE_BLEND_INVALPHA);
    applyAndRecord(material, 0, nullptr);
    EXPECT_EQ(recordedNamed("GXSetBlendMode").back(), additive);
    applyAndRecord(material, 1, nullptr);
    EXPECT_EQ(recordedNamed("GXSetBlendMode").back(), inverse);
}

void printStopTextInExplicitStateMaterial()
{
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

TEST_F(ExplicitStateMaterialTest, AModulatingAlphaModeStopsOnPassZero)
{
    const struct
    {
        int mode;
        const char* stop;
    } cases[] = {
        {cMaterial::ALPHA_MODE_MOD2X, "ERROR: Material alpha mode ALPHA_MODE_MOD2X not supported for Wii\n"},
        {cMaterial::ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X,
         "ERROR: Material alpha mode ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X not supported for Wii\n"},
        {99, "ERROR: Material alpha mode  not supported for Wii\n"},
    };
    for (const auto& c : cases)
    {
        // Each case runs in its own child process. MOD2X and ADD_NO_TEXTURE_ALPHA_MOD2X stop on
        // pass 0 with their names in the message, and 99 has no name, so nothing appears between
        // "mode" and "not".
        EXPECT_EXIT(
            {
                cDebugStream::mTidyupCallback = printStopTextInExplicitStateMaterial;
                cMaterial material;
                material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {}));
                material.setFrameAlphaMode(static_cast<cMaterial::eAlphaMode>(c.mode));
                material.apply(0, nullptr, true);
            },
            testing::ExitedWithCode(255), c.stop);
    }
}

// An assert handler that returns 1, which lets the run carry on past the failed check instead of
// stopping.
int letItGoOn(const char*, const char*)
{
    return 1;
}

TEST(ExplicitStateMaterial, AnUnsupportedModeLetGoOnDrawsWithoutBlending)
{
    const tFxExAssertHandlerFunction saved = gExAssertHandlerFunction;
    gExAssertHandlerFunction = letItGoOn;
    cMaterial material;
    material.setFrameAlphaMode(cMaterial::ALPHA_MODE_BLEND_MOD2X);
    // With the check let through, BLEND_MOD2X on pass 0 turns blending off for a blending pass but
    // leaves an additive pass additive.
    EXPECT_EQ(material.selectFrameAlphaMode(0, FIXED_ALPHA_MODE_BLEND), FIXED_ALPHA_MODE_DISABLE);
    EXPECT_EQ(material.selectFrameAlphaMode(0, FIXED_ALPHA_MODE_ADDITIVE), FIXED_ALPHA_MODE_ADDITIVE);
    // The handler is global, so the saved one is put back before the test ends.
    gExAssertHandlerFunction = saved;
}

// --- Render state and texture slots ---------------------------------------------------

TEST_F(ExplicitStateMaterialTest, ApplySetsRenderStateAndTheCullModeOnlyWhenAsked)
{
    cMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {}));
    material.setZWriteEnabled(false);
    material.setZTestType(HC_ZTEST_GREATER);
    material.setAlphaTestType(HC_ALPHATEST_GREATEREQUAL);
    material.setAlphaRef(96);
    material.setBackFaceCulled(true);

    // With setCullMode false no GXSetCullMode call is sent, but depth, alpha compare and the
    // texture matrix still are.
    applyAndRecord(material, 0, nullptr, false);
    EXPECT_TRUE(recordedNamed("GXSetCullMode").empty());
    // The first argument, 1, enables the depth test, and the final 0 is the disabled depth write;
    // the alpha ref, 96, appears twice in the alpha compare.
    EXPECT_EQ(recordedNamed("GXSetZMode").back(), "GXSetZMode(1, 4, 0)");
    EXPECT_EQ(recordedNamed("GXSetAlphaCompare").back(), "GXSetAlphaCompare(6, 96, 1, 0, 96)");
    // Even without UV controllers, an identity texture matrix is loaded into slot 30.
    EXPECT_EQ(recordedNamed("GXLoadTexMtxImm"),
              std::vector<std::string>{"GXLoadTexMtxImm({1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 0, 0}, 30, 1)"});

    applyAndRecord(material, 0, nullptr, true);
    // Back-face culling sends GXSetCullMode(1), and clearing it sends 0.
    EXPECT_EQ(recordedNamed("GXSetCullMode"), std::vector<std::string>{"GXSetCullMode(1)"});
    material.setBackFaceCulled(false);
    applyAndRecord(material, 0, nullptr, true);
    EXPECT_EQ(recordedNamed("GXSetCullMode"), std::vector<std::string>{"GXSetCullMode(0)"});
    // apply keeps the pass it was given as the current pass.
    EXPECT_EQ(material.getCurrentPass(), 0u);
}

TEST_F(ExplicitStateMaterialTest, ASuppressedFogLeavesTheFramesFogForTheNextMaterial)
{
    cMaterial sky;
    sky.setSuppressFog(true);
    cMaterial ground;
    // The frame's fog is on before either material is applied.
    drawInExplicitStateMaterial().mFogEnabled = true;
    applyAndRecord(sky, 0, nullptr);
    // The sky sends fog type 0 but leaves the interface's mFogEnabled set, so the ground, which
    // does not suppress fog, gets the frame's fog back with type 2.
    EXPECT_EQ(recordedNamed("GXSetFog").back().rfind("GXSetFog(0,", 0), 0u)
        << recordedNamed("GXSetFog").back();
    EXPECT_TRUE(drawInExplicitStateMaterial().mFogEnabled);
    applyAndRecord(ground, 0, nullptr);
    EXPECT_EQ(recordedNamed("GXSetFog").back().rfind("GXSetFog(2,", 0), 0u)
        << recordedNamed("GXSetFog").back();
    // Turned off again so the setting does not leak into later tests.
    drawInExplicitStateMaterial().mFogEnabled = false;
}

TEST_F(ExplicitStateMaterialTest, TheLevelOfDetailBiasIsTheLastStagesSlotsBias)
{
    const struct
    {
        std::vector<cHcTextureStageState::eMaterialTexturePass> stages;
        float expected;
    } cases[] = {
        {{cHcTextureStageState::MTP_2}, 0.001f + 0.5f},
        {{cHcTextureStageState::MTP_2, cHcTextureStageState::MTP_1}, 0.001f + 0.25f},
        // A stage that takes no material slot adds no material bias.
        {{cHcTextureStageState::MTP_2, cHcTextureStageState::MTP_DEFAULT}, 0.001f},
        {{cHcTextureStageState::MTP_UNTEXTURED}, 0.001f},
    };
    // The bias sent is 0.001 plus the material bias of the slot that the pass's last stage reads.
    // MTP_2 reads slot 2, giving 0.5; MTP_1 after it reads slot 1, giving 0.25; a last stage on
    // MTP_DEFAULT or MTP_UNTEXTURED adds nothing. Slot 0's 0.75 is never used, and the old -3 is
    // replaced, not added to.
    for (const auto& c : cases)
    {
        cTechnique* technique = makeTechnique(cTechnique::VF_POSNORMTEX, {});
        cTechnique::cPass* pass = technique->getPass(0);
        pass->setStageCount(static_cast<int>(c.stages.size()));
        for (size_t i = 0; i < c.stages.size(); ++i)
        {
            // Each stage is made with new and handed to the pass through setStage.
            auto* stage = new cTechnique::cStage;
            stage->mMaterialTexturePass = c.stages[i];
            pass->setStage(static_cast<int>(i), stage);
        }
        cMaterial material;
        material.setShader(technique);
        material.setMipLodBias(0, 0.75f);
        material.setMipLodBias(1, 0.25f);
        material.setMipLodBias(2, 0.5f);
        drawInExplicitStateMaterial().mWii.mLodBias = -3.0f;
        material.apply(0, nullptr, true);
        EXPECT_FLOAT_EQ(drawInExplicitStateMaterial().mWii.mLodBias, c.expected) << c.stages.size();
    }
}

TEST_F(ExplicitStateMaterialTest, TextureSlotsGetTheirSamplingAndMissingTexturesAreSkipped)
{
    cHcTexture texture;
    cMaterial material;
    material.setTextureByNameCount(2);
    material.mTextures[0] = &texture;
    material.mTextures[1] = nullptr;
    material.setMagFilter(0, HC_FILTER_MODE_NEAREST_POINT);
    material.setMinFilter(0, HC_FILTER_MODE_LINEAR);
    material.setMipFilter(0, HC_FILTER_MODE_LINEAR);
    material.setTextureAddrModeU(0, HC_TEXTURE_ADDR_MODE_CLAMP);
    material.setTextureAddrModeV(0, HC_TEXTURE_ADDR_MODE_MIRROR);
    material.setTextureAddrModeU(1, HC_TEXTURE_ADDR_MODE_MIRROR);
    // Stage 1 is reset to its defaults first, so state left by an earlier test cannot pass for
    // state set here.
    drawInExplicitStateMaterial().mWii.mStages[1] = cHcDrawInterfaceWii::sStage();
    // Recording the draw interface's own calls shows which textures reach setTexture.
    drawInExplicitStateMaterial().startRecording();
    material.apply(0, nullptr, true);
    std::vector<const void*> bound;
    for (const sHcDrawRecord& record : drawInExplicitStateMaterial().getRecords())
        if (record.mCall == eHcDrawCall::setTexture)
            bound.push_back(record.mObject);
    drawInExplicitStateMaterial().stopRecording();

    const cHcDrawInterfaceWii::sStage& stage = drawInExplicitStateMaterial().mWii.mStages[0];
    EXPECT_EQ(stage.mAddressS, HC_TEXTURE_ADDR_MODE_CLAMP);
    EXPECT_EQ(stage.mAddressT, HC_TEXTURE_ADDR_MODE_MIRROR);
    // The material's magnification filter magnifies: point sampling up
    // close, linear between linear mip levels further away.
    EXPECT_EQ(stage.mMagFilter, 0);
    EXPECT_EQ(stage.mMinFilter, 5);
    // Slot 1 has no texture, so its mirror address mode never reaches stage 1, which keeps WRAP,
    // and only slot 0's texture is bound.
    EXPECT_EQ(drawInExplicitStateMaterial().mWii.mStages[1].mAddressS, HC_TEXTURE_ADDR_MODE_WRAP);
    EXPECT_EQ(bound, std::vector<const void*>{&texture});
}

// --- Lights and colour channels -----------------------------------------------------

cHcLightSource directional(float x, float y, float z, bool specular = false)
{
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    light.mDirection.setXYZW(x, y, z, 0);
    light.mColour.setXYZW(1, 1, 1, 1);
    light.mSpecularColour.setXYZW(1, 0.5f, 0.25f, 1);
    light.setSpecularEnabled(specular);
    return light;
}

// A half-grey point light with linear attenuation 0.25 and a range of 10.
cHcLightSource point(float x, float y, float z)
{
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_POINT);
    light.mPosition.setXYZW(x, y, z, 1);
    light.mColour.setXYZW(0.5f, 0.5f, 0.5f, 1);
    light.setAttenuation(cHcLightSource::ATTENUATION_LINEAR, 0.25f, 10.0f, 0);
    return light;
}

std::string chanCtrl(const std::vector<std::string>& calls, int channel)
{
    // The comma after the channel number stops channel 1 from matching a call for channel 10 or
    // higher. The last match wins, and an empty string means there was no call.
    const std::string prefix = "GXSetChanCtrl(" + std::to_string(channel) + ",";
    std::string last;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0)
            last = call;
    return last;
}

TEST_F(ExplicitStateMaterialTest, TechniqueLightsTakeHardwareSlotsInOrder)
{
    const struct
    {
        const char* what;
        bool specular;
        float specularPower;
        std::vector<std::string> loaded;
        const char* colour0;
        const char* colour1;
    } cases[] = {
        {"plain",
         false,
         0.0f,
         {"0x1", "0x2"},
         "GXSetChanCtrl(0, 1, 0, 0, 0x3, 2, 1)",
         "GXSetChanCtrl(1, 0, 0, 0, 0x0, 0, 2)"},
        {"specular",
         true,
         8.0f,
         {"0x1", "0x2", "0x4"},
         "GXSetChanCtrl(0, 1, 0, 0, 0x5, 2, 1)",
         "GXSetChanCtrl(1, 1, 0, 0, 0x2, 0, 0)"},
        // Only a specular power above 0 turns the highlight on.
        {"no power",
         true,
         0.0f,
         {"0x1", "0x2"},
         "GXSetChanCtrl(0, 1, 0, 0, 0x3, 2, 1)",
         "GXSetChanCtrl(1, 0, 0, 0, 0x0, 0, 2)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two lights are loaded, one for each of the technique's two entries. Each takes the next
        // slot bit, and a highlight takes its own slot straight after its light. With specular on,
        // lights[0] takes 0x1 and its highlight 0x2, and the next light takes 0x4, so colour
        // channel 0 gets 0x1 | 0x4 = 0x5 and channel 1 gets 0x2.
        cHcLightSource lights[3] = {directional(0, 0, 1, c.specular), directional(1, 0, 0), point(0, 2, 5)};
        cHcLightingRigPredetermined rig;
        rig.setLights(3, lights);
        cMaterial material;
        material.setShader(
            makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL, cTechnique::LT_POINT}));
        material.setSpecularPower(c.specularPower);
        const std::vector<std::string> calls = finalApplyAndRecord(material, 0, &rig);
        std::vector<std::string> loaded;
        for (const std::string& args : lightArguments("GXLoadLightObjImm"))
            loaded.push_back(args);
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(chanCtrl(calls, GX_COLOR0), c.colour0);
        EXPECT_EQ(chanCtrl(calls, GX_COLOR1), c.colour1);
        // A second colour channel is used only when a highlight is loaded.
        EXPECT_EQ(recordedNamed("GXSetNumChans").back(),
                  c.loaded.size() == 3 ? "GXSetNumChans(2)" : "GXSetNumChans(1)");
    }
}

TEST_F(ExplicitStateMaterialTest, AnInactiveLightUsesUpItsSlot)
{
    cHcLightSource lights[2] = {directional(0, 0, 1), directional(1, 0, 0)};
    // Clearing kActive on the first light leaves slot 0x1 unused: the second light still takes
    // 0x2, and channel 0's mask holds only 0x2.
    lights[0].mFlags &= ~cHcLightSource::kActive;
    cHcLightingRigPredetermined rig;
    rig.setLights(2, lights);
    cMaterial material;
    material.setShader(
        makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL, cTechnique::LT_DIRECTIONAL}));
    const std::vector<std::string> calls = finalApplyAndRecord(material, 0, &rig);
    EXPECT_EQ(lightArguments("GXLoadLightObjImm"), std::vector<std::string>{"0x2"});
    EXPECT_EQ(chanCtrl(calls, GX_COLOR0), "GXSetChanCtrl(0, 1, 0, 0, 0x2, 2, 1)");
}

TEST_F(ExplicitStateMaterialTest, LightsBeyondEightHardwareSlotsAreDropped)
{
    std::vector<cHcLightSource> lights;
    for (int i = 0; i < 6; ++i)
        lights.push_back(directional(0, 0, 1, true));
    lights.push_back(point(0, 0, 3));
    cHcLightingRigPredetermined rig;
    rig.setLights(static_cast<unsigned int>(lights.size()), lights.data());
    cMaterial material;
    material.setSpecularPower(4.0f);
    material.setShader(
        makeTechnique(cTechnique::VF_POSNORMTEX,
                      {cTechnique::LT_DIRECTIONAL, cTechnique::LT_DIRECTIONAL, cTechnique::LT_DIRECTIONAL,
                       cTechnique::LT_DIRECTIONAL, cTechnique::LT_DIRECTIONAL, cTechnique::LT_POINT}));
    const std::vector<std::string> calls = finalApplyAndRecord(material, 0, &rig);
    // Four lights with their highlights fill the slots; the fifth light's
    // highlight and the point light find none.
    EXPECT_EQ(lightArguments("GXLoadLightObjImm"),
              (std::vector<std::string>{"0x1", "0x2", "0x4", "0x8", "0x10", "0x20", "0x40", "0x80"}));
    // Diffuse slots are the even bits, 0x55, on channel 0, and highlights are the odd bits, 0xaa,
    // on channel 1.
    EXPECT_EQ(chanCtrl(calls, GX_COLOR0), "GXSetChanCtrl(0, 1, 0, 0, 0x55, 2, 1)");
    EXPECT_EQ(chanCtrl(calls, GX_COLOR1), "GXSetChanCtrl(1, 1, 0, 0, 0xaa, 0, 0)");
}

TEST_F(ExplicitStateMaterialTest, VertexColoursReplaceTheMaterialsColours)
{
    cHcLightSource lights[1] = {directional(0, 0, 1)};
    cHcLightingRigPredetermined rig;
    // The rig ambient is set before setLights; the first case multiplies it by the material
    // ambient.
    rig.mAmbient = cHcColour(0.5f, 0.25f, 0.0f, 1.0f);
    rig.setLights(1, lights);
    const struct
    {
        cTechnique::eVertexFormat format;
        const char* light;
        const char* ambient;
        const char* colour0;
        const char* alpha0;
    } cases[] = {
        // Light × diffuse; emissive + rig ambient × ambient, diffuse alpha.
        {cTechnique::VF_POSNORMTEX, "{229, 153, 76, 0}", "GXSetChanAmbColor(4, {76, 63, 25, 127})",
         "GXSetChanCtrl(0, 1, 0, 0, 0x1, 2, 1)", "GXSetChanCtrl(2, 1, 0, 0, 0x0, 0, 2)"},
        {cTechnique::VF_POSCOLTEX, "{255, 255, 255, 0}", "GXSetChanAmbColor(4, {127, 63, 0, 255})",
         "GXSetChanCtrl(0, 1, 0, 1, 0x1, 2, 1)", "GXSetChanCtrl(2, 1, 0, 1, 0x0, 0, 2)"},
    };
    // Worked through for VF_POSNORMTEX, truncating after × 255: the light, 1 × diffuse (0.9, 0.6,
    // 0.3), gives 229, 153, 76. The ambient is emissive + rig ambient × material ambient, (0.2 +
    // 0.5 × 0.2, 0.15 + 0.25 × 0.4, 0.1 + 0 × 0.6) = (0.3, 0.25, 0.1), which gives 76, 63, 25, and
    // its alpha comes from the diffuse 0.5, giving 127. With vertex colours, the light stays white
    // and the ambient is the rig's own: 127, 63, 0, 255.
    for (const auto& c : cases)
    {
        cMaterial material;
        material.setShader(makeTechnique(c.format, {cTechnique::LT_DIRECTIONAL}));
        material.setDiffuse(cHcColour(0.9f, 0.6f, 0.3f, 0.5f));
        material.setAmbient(cHcColour(0.2f, 0.4f, 0.6f, 1.0f));
        material.setEmissive(cHcColour(0.2f, 0.15f, 0.1f, 0.0f));
        const std::vector<std::string> calls = finalApplyAndRecord(material, 0, &rig);
        EXPECT_EQ(lightArguments("GXInitLightColor"), std::vector<std::string>{c.light}) << c.format;
        EXPECT_EQ(recordedNamed("GXSetChanAmbColor").front(), c.ambient) << c.format;
        // The material colour register is white in both cases; the fourth GXSetChanCtrl argument
        // switches from 0 to 1 when the format carries vertex colours.
        EXPECT_EQ(recordedNamed("GXSetChanMatColor").front(), "GXSetChanMatColor(4, {255, 255, 255, 255})");
        EXPECT_EQ(chanCtrl(calls, GX_COLOR0), c.colour0) << c.format;
        EXPECT_EQ(chanCtrl(calls, GX_ALPHA0), c.alpha0) << c.format;
    }
}

TEST_F(ExplicitStateMaterialTest, ADirectionalLightPointsIntoTheViewAndLiesFarAway)
{
    cHcLightSource lights[1] = {directional(0.6f, -0.8f, 0.0f)};
    cHcLightingRigPredetermined rig;
    rig.setLights(1, lights);
    // The camera turned a quarter round the y axis: world x is view -z.
    cFxMatrix4x4 worldToView = gIdentity;
    // These four elements turn the camera a quarter turn about y, which maps world x to view -z.
    worldToView.m[0] = 0;
    worldToView.m[2] = -1;
    worldToView.m[8] = 1;
    worldToView.m[10] = 0;
    drawInExplicitStateMaterial().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                                worldToView);
    cMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL}));
    // World direction (0.6, -0.8, 0) becomes view (0, -0.8, -0.6), and z is negated on the way
    // out, giving (0, -0.8, 0.6). The position is that sent direction negated and scaled by 1e10,
    // (-0, 8e9, -6e9), so the light sits far off against its direction. The attenuation sent is 1,
    // 0, 0 for both sets of factors.
    finalApplyAndRecord(material, 0, &rig);
    // View (0, -0.8, -0.6); the processor's view looks down -z.
    EXPECT_EQ(lightArguments("GXInitLightDir"), std::vector<std::string>{"0, -0.8, 0.6"});
    EXPECT_EQ(lightArguments("GXInitLightPos"), std::vector<std::string>{"-0, 8e+09, -6e+09"});
    EXPECT_EQ(lightArguments("GXInitLightAttn"), std::vector<std::string>{"1, 0, 0, 1, 0, 0"});
}

TEST_F(ExplicitStateMaterialTest, SpotAndPointLightsSitInViewSpace)
{
    cHcLightSource spot;
    spot.setType(cHcLightSource::LIGHT_TYPE_SPOT);
    spot.mPosition.setXYZW(1, 2, 3, 1);
    spot.mDirection.setXYZW(0, 0.6f, 0.8f, 0);
    spot.mColour.setXYZW(1, 1, 1, 1);
    spot.mA0 = -2.0f;
    spot.mA1 = 3.0f;
    // mA0 and mA1 go out as the first two angle factors, -2 and 3, and the quadratic 0.5 goes out
    // as the third distance factor; the point light's linear 0.25 is sent as the second distance
    // factor. The ranges of 20 and 10 appear in none of the calls.
    spot.setAttenuation(cHcLightSource::ATTENUATION_QUADRATIC, 0.5f, 20.0f, 0);
    cHcLightSource lights[2] = {spot, point(0, 2, 5)};
    cHcLightingRigPredetermined rig;
    rig.setLights(2, lights);
    cMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_POINT, cTechnique::LT_SPOT}));
    const std::vector<std::string> calls = finalApplyAndRecord(material, 0, &rig);
    // Spot lights take their slots before point lights.
    EXPECT_EQ(lightArguments("GXLoadLightObjImm"), (std::vector<std::string>{"0x1", "0x2"}));
    // The positions and the spot direction have z negated, as the directional light's direction
    // does.
    EXPECT_EQ(lightArguments("GXInitLightPos"), (std::vector<std::string>{"1, 2, -3", "0, 2, -5"}));
    EXPECT_EQ(lightArguments("GXInitLightDir"), std::vector<std::string>{"0, 0.6, -0.8"});
    EXPECT_EQ(lightArguments("GXInitLightAttn"),
              (std::vector<std::string>{"-2, 3, 0, 1, 0, 0.5", "1, 0, 0, 1, 0.25, 0"}));
    EXPECT_EQ(chanCtrl(calls, GX_COLOR0), "GXSetChanCtrl(0, 1, 0, 0, 0x3, 2, 1)");
}

TEST_F(ExplicitStateMaterialTest, WithoutARigTheChannelsAreUnlitWhite)
{
    cMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL}));
    const std::vector<std::string> calls = finalApplyAndRecord(material, 0, nullptr);
    // Without a rig no light is loaded, both channel colour registers are white, both
    // colour-and-alpha channels are set with lighting off, and one channel is used.
    EXPECT_TRUE(recordedNamed("GXLoadLightObjImm").empty());
    EXPECT_EQ(recordedNamed("GXSetChanAmbColor"),
              std::vector<std::string>{"GXSetChanAmbColor(4, {255, 255, 255, 255})"});
    EXPECT_EQ(recordedNamed("GXSetChanMatColor"),
              std::vector<std::string>{"GXSetChanMatColor(4, {255, 255, 255, 255})"});
    EXPECT_EQ(chanCtrl(calls, GX_COLOR0A0), "GXSetChanCtrl(4, 0, 0, 0, 0x0, 0, 2)");
    EXPECT_EQ(chanCtrl(calls, GX_COLOR1A1), "GXSetChanCtrl(5, 0, 0, 0, 0x0, 0, 2)");
    EXPECT_EQ(recordedNamed("GXSetNumChans"), std::vector<std::string>{"GXSetNumChans(1)"});
}

TEST_F(ExplicitStateMaterialTest, LaterPassesKeepTheLightsOfPassZero)
{
    cHcLightSource lights[1] = {directional(0, 0, 1)};
    cHcLightingRigPredetermined rig;
    rig.setLights(1, lights);
    cMaterial material;
    material.setShader(makeTechnique(cTechnique::VF_POSNORMTEX, {cTechnique::LT_DIRECTIONAL}, 2));
    // Pass 1 loads no lights and sends no channel control, so whatever pass 0 set stays in place.
    finalApplyAndRecord(material, 1, &rig);
    EXPECT_TRUE(recordedNamed("GXLoadLightObjImm").empty());
    EXPECT_TRUE(recordedNamed("GXSetChanCtrl").empty());
}

TEST(ExplicitStateMaterial, CloneCopiesOnlyTheBaseFields)
{
    cMaterial material;
    material.setName(cFxName<char>("paint"));
    material.setZBias(2);
    material.setAlphaRef(12);
    cHcBaseMaterial* copy = material.clone();
    auto* explicitCopy = dynamic_cast<cMaterial*>(copy);
    ASSERT_NE(explicitCopy, nullptr);
    EXPECT_EQ(explicitCopy->getName(), cFxName<char>("paint"));
    EXPECT_EQ(explicitCopy->getZBias(), 2u);
    // The name and z bias carry over, but the alpha ref reads 0 in the copy, unlike in the
    // animated material's clone.
    EXPECT_EQ(explicitCopy->getAlphaRef(), 0u);
    delete copy;
}

TEST(ExplicitStateMaterial, AlphaModeNamesComeFromTheReflectedEnumOrTheTable)
{
    EXPECT_STREQ(cMaterial::getAlphaModeName(cMaterial::ALPHA_MODE_MOD2X), "ALPHA_MODE_MOD2X");
    EXPECT_STREQ(cMaterial::getAlphaModeName(cMaterial::ALPHA_MODE_SUBTRACT), "ALPHA_MODE_SUBTRACT");
    // A value with no name gives an empty string.
    EXPECT_STREQ(cMaterial::getAlphaModeName(static_cast<cMaterial::eAlphaMode>(40)), "");
}

} // namespace
