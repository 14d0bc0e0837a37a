// The console technique: what a pass loads into the graphics processor, the
// texture matrices of its effects, and the technique's tables.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader_technique_wii.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/shaders/shader_test_support.h"

namespace
{

using cTechnique = cHcShaderTechniqueWii;
using cPass = cHcShaderTechniqueWii::cPass;
using cStage = cHcShaderTechniqueWii::cStage;

// Copies the host's recorded calls in order. The loops below expect exact counts on every pass,
// such as four constant colours for each apply, so they rely on each recording holding only the
// calls made since recording was last switched on.
std::vector<std::string> recordedInShaderTechniqueWii()
{
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        calls.emplace_back(GXHostRecordedCall(i));
    return calls;
}

std::vector<std::string> recordedNamedInShaderTechniqueWii(const char* name)
{
    std::vector<std::string> calls;
    // The name is matched up to its opening bracket, so "GXSetTevSwapMode" matches no
    // "GXSetTevSwapModeTable(...)" call. The check that no stage picks a swap table depends on
    // this.
    const std::string prefix = std::string(name) + "(";
    for (const std::string& call : recordedInShaderTechniqueWii())
        if (call.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(call);
    return calls;
}

// Each test gets a reset graphics host, a new pass and a default technique. The technique is built
// by the member initialiser, before SetUp runs. A default technique has no passes and no lights,
// which the refusal cases below rely on.
class PassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXHostReset();
        mPass = new cPass;
    }
    void TearDown() override
    {
        // Recording is switched off whatever path the test took, so the next test starts with it
        // off.
        GXHostSetRecording(false);
        delete mTechnique;
        delete mPass;
    }

    // Only the apply call is recorded. EXPECT rather than ASSERT lets the recording be switched
    // off even when apply reports failure.
    std::vector<std::string> applyAndRecord()
    {
        GXHostSetRecording(true);
        EXPECT_TRUE(mPass->apply(*mTechnique));
        GXHostSetRecording(false);
        return recordedInShaderTechniqueWii();
    }

    cStage* addStage(int index)
    {
        // A new stage holds the defaults checked in AStageStartsWithItsDocumentedDefaults. It is
        // accepted only after setStageCount has made room for its index.
        auto* stage = new cStage;
        EXPECT_TRUE(mPass->setStage(index, stage));
        return stage;
    }

    cTechnique* mTechnique = new cTechnique;
    cPass* mPass = nullptr;
};

TEST_F(PassTest, ApplyLoadsTheWholeTextureEnvironmentInOrder)
{
    // Each component is multiplied by 255 and truncated. 1.0 gives 255 and 0.5 gives 127.5, which
    // becomes 127, hence {255, 127, 0, 255}.
    mPass->mConstantColour[0] = cHcColour(1.0f, 0.5f, 0.0f, 1.0f);
    // 0.25 × 255 = 63.75 → 63 and 0.75 × 255 = 191.25 → 191. Registers 1 and 2 are never set, yet
    // all four are loaded, so the untouched ones come out as zeros.
    mPass->mConstantColour[3] = cHcColour(0.25f, 0.75f, 1.0f, 0.0f);

    mPass->setIndirectStageCount(1);
    cTechnique::cIndirectStage indirect;
    indirect.mUVIndex = 1;
    indirect.mTextureIndex = 3;
    // These two scales reach GXSetIndTexCoordScale as 2 and 8, after the indirect order that names
    // UV 1 and texture 3.
    indirect.mSCoordScale = cTechnique::SCALE_ONEOVER4;
    indirect.mTCoordScale = cTechnique::SCALE_ONEOVER256;
    ASSERT_TRUE(mPass->setIndirectStage(0, indirect));

    mPass->setTexGenCount(1);
    cTechnique::cTexGen texGen;
    // In the recorded GXSetTexCoordGen2, this function, this source and this matrix appear as 0, 1
    // and slot 33.
    texGen.mFunc = cTechnique::TEXGENFUNC_MATRIX3X4;
    texGen.mSource = cTechnique::TEXGENSRC_NORMAL;
    texGen.mMatrix = cTechnique::TEXGENMTX_MATRIX1;
    ASSERT_TRUE(mPass->setTexGen(0, texGen));

    mPass->setStageCount(2);
    cStage* first = addStage(0);
    first->mTextureIndex = 1;
    first->mUVChannel = 0;
    first->mColourInputA = cTechnique::COLOURINPUT_ZERO;
    first->mColourInputB = cTechnique::COLOURINPUT_TEXTURERGB;
    first->mColourInputC = cTechnique::COLOURINPUT_VERTEXRGB;
    first->mColourInputD = cTechnique::COLOURINPUT_ZERO;
    // The register 3 colour selection and the register 0 alpha selection are recorded as 15 and
    // 28. Stage 1 keeps the default selections and records 0 for both.
    first->mColourConstant = cTechnique::COLOURCONST_REG3RGB;
    first->mAlphaConstant = cTechnique::ALPHACONST_REG0A;

    cStage* second = addStage(1);
    // Each stage loads both swap tables. Its texture channels go to table 0, so blue-for-red and
    // red-for-blue give (2, 1, 0, 3). Its vertex channels go to table 1, so green for alpha gives
    // (0, 1, 2, 1).
    second->mTextureRedChannel = cTechnique::CHANNEL_BLUE;
    second->mTextureBlueChannel = cTechnique::CHANNEL_RED;
    second->mVertexAlphaChannel = cTechnique::CHANNEL_GREEN;
    second->mTextureIndex = 2;
    second->mUVChannel = 1;
    // Starting from the previous colour puts 0 in the last colour input. It also disables this
    // stage's texture map, which turns texture 2 into 258 in GXSetTevOrder.
    second->mColourInputD = cTechnique::COLOURINPUT_REGPREVRGB;
    // The op, bias, scale, clamp and output are recorded as 1, 2, 3, 1 and 3 in GXSetTevColorOp.
    // The single mClamp flag also appears in the alpha op.
    second->mColourOp = cTechnique::COLOUROP_MINUS;
    second->mColourBias = cTechnique::BIAS_SUBHALF;
    second->mColourScale = cTechnique::DIVIDE_2;
    second->mColourOutput = cTechnique::OUTPUT_REG2;
    second->mClamp = true;
    // The recorded values are equal-alpha 9, add-half 1, scale by four 2, the shared clamp 1 and
    // register 1 as 2.
    second->mAlphaOp = cTechnique::ALPHAOP_EQUALA;
    second->mAlphaBias = cTechnique::BIAS_ADDHALF;
    second->mAlphaScale = cTechnique::SCALE_4;
    second->mAlphaOutput = cTechnique::OUTPUT_REG1;
    second->mAlphaInputD = cTechnique::ALPHAINPUT_REGPREVALPHA;
    // The null channel reaches GXSetTevOrder as 255, where stage 0 shows the default channel as 4.
    second->mStageLightingChannel = cTechnique::CHANNEL_COLOUR_NULL;
    // In GXSetTevIndirect these fields appear in order: indirect stage 0, format 1, bias 3, matrix
    // 5, wraps 3 and 6, add-previous 1, then alpha 2. The 0 before the alpha comes from no field
    // set here.
    second->mIndirectTexture = true;
    second->mIndirectStage = 0;
    second->mIndirectTextureFormat = cTechnique::FORMAT_FIVEBIT;
    second->mIndirectBias = cTechnique::BIAS_ST;
    second->mIndirectMatrixMode = cTechnique::IMM_SSCALE0;
    second->mIndirectSWrap = cTechnique::WRAP_64;
    second->mIndirectTWrap = cTechnique::ZERO;
    second->mIndirectAddPrevStageCoords = true;
    second->mIndirectBumpAlphaComponent = cTechnique::BUMPALPHA_T;

    const std::vector<std::string> expected = {
        "GXSetTevKColor(0, {255, 127, 0, 255})",
        "GXSetTevKColor(1, {0, 0, 0, 0})",
        "GXSetTevKColor(2, {0, 0, 0, 0})",
        "GXSetTevKColor(3, {63, 191, 255, 0})",
        "GXSetNumTevStages(2)",
        "GXSetNumIndStages(1)",
        "GXSetNumTexGens(1)",
        "GXSetIndTexOrder(0, 1, 3)",
        "GXSetIndTexCoordScale(0, 2, 8)",
        "GXSetTexCoordGen2(0, 0, 1, 33, 0, 125)",
        // Stage 0: direct, the defaults but for its inputs and constants.
        "GXSetTevDirect(0)",
        "GXSetTevSwapModeTable(0, 0, 1, 2, 3)",
        "GXSetTevSwapModeTable(1, 0, 1, 2, 3)",
        "GXSetTevKColorSel(0, 15)",
        "GXSetTevKAlphaSel(0, 28)",
        "GXSetTevColorOp(0, 0, 0, 0, 0, 0)",
        "GXSetTevColorIn(0, 15, 8, 10, 15)",
        "GXSetTevAlphaOp(0, 0, 0, 0, 0, 0)",
        "GXSetTevAlphaIn(0, 7, 4, 5, 7)",
        "GXSetTevOrder(0, 0, 1, 4)",
        // Stage 1: indirect; starting from the previous colour, its map is
        // disabled (2 + 256).
        "GXSetTevIndirect(1, 0, 1, 3, 5, 3, 6, 1, 0, 2)",
        "GXSetTevSwapModeTable(0, 2, 1, 0, 3)",
        "GXSetTevSwapModeTable(1, 0, 1, 2, 1)",
        "GXSetTevKColorSel(1, 0)",
        "GXSetTevKAlphaSel(1, 0)",
        "GXSetTevColorOp(1, 1, 2, 3, 1, 3)",
        "GXSetTevColorIn(1, 15, 9, 11, 0)",
        "GXSetTevAlphaOp(1, 9, 1, 2, 1, 2)",
        "GXSetTevAlphaIn(1, 7, 4, 5, 0)",
        "GXSetTevOrder(1, 1, 258, 255)",
        // Inverse source alpha onto source alpha, logic clear.
        "GXSetBlendMode(1, 5, 4, 0)",
    };
    // The whole vector is compared, so a reordered, missing or extra call fails the test.
    EXPECT_EQ(applyAndRecord(), expected);
}

TEST_F(PassTest, ConstantColourComponentsAreTruncatedAndWrapToEightBits)
{
    const struct
    {
        float component;
        unsigned byte;
    } cases[] = {
        {1.0f, 255},
        {0.5f, 127},
        {0.0f, 0},
        {0.999f, 254},
        {2.0f, 254},
        {1.5f, 126},
        {-1.0f, 1},
        {-0.001f, 0},
        {1000.0f, 24},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.component);
        // Red and alpha both carry the value, so both ends of the colour's conversion are checked
        // together.
        mPass->mConstantColour[2] = cHcColour(c.component, 0.0f, 0.0f, c.component);
        // The comma operator runs the apply first, drops its result and then filters. Because all
        // four registers are always loaded, index 2 is register 2.
        const std::vector<std::string> colours = (applyAndRecord(), recordedNamedInShaderTechniqueWii("GXSetTevKColor"));
        ASSERT_EQ(colours.size(), 4u);
        EXPECT_EQ(colours[2], "GXSetTevKColor(2, {" + std::to_string(c.byte) + ", 0, 0, " +
                                  std::to_string(c.byte) + "})");
    }
}

TEST_F(PassTest, AStageMapIsDisabledExactlyWhenItStartsFromThePreviousColour)
{
    mPass->setStageCount(1);
    cStage* stage = addStage(0);
    // Texture 5 makes the disable flag visible: with it the order reads 5 + 256 = 261, and without
    // it 5.
    stage->mTextureIndex = 5;
    const struct
    {
        cTechnique::eColourInput d;
        const char* order;
    } cases[] = {
        {cTechnique::COLOURINPUT_REGPREVRGB, "GXSetTevOrder(0, 0, 261, 4)"},
        {cTechnique::COLOURINPUT_REGPREVALPHA, "GXSetTevOrder(0, 0, 5, 4)"},
        {cTechnique::COLOURINPUT_ZERO, "GXSetTevOrder(0, 0, 5, 4)"},
        {cTechnique::COLOURINPUT_TEXTURERGB, "GXSetTevOrder(0, 0, 5, 4)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        // The same stage is reused, and only input D changes between applies. The previous alpha
        // input leaves the map enabled just like the unrelated inputs.
        stage->mColourInputD = c.d;
        applyAndRecord();
        EXPECT_EQ(recordedNamedInShaderTechniqueWii("GXSetTevOrder"), std::vector<std::string>{c.order});
    }
}

TEST_F(PassTest, SwapTableZeroHoldsTheLastStagesTextureChannels)
{
    // Each stage reloads both tables, so table 0 ends up holding the last stage's texture
    // channels.
    mPass->setStageCount(2);
    cStage* first = addStage(0);
    first->mTextureRedChannel = cTechnique::CHANNEL_ALPHA;
    cStage* second = addStage(1);
    second->mTextureRedChannel = cTechnique::CHANNEL_GREEN;
    second->mTextureGreenChannel = cTechnique::CHANNEL_GREEN;
    second->mTextureBlueChannel = cTechnique::CHANNEL_GREEN;
    applyAndRecord();
    const std::vector<std::string> tables = recordedNamedInShaderTechniqueWii("GXSetTevSwapModeTable");
    ASSERT_EQ(tables.size(), 4u);
    // This is the first stage's table 0: alpha for red gives (3, 1, 2, 3). The second stage's
    // three greens give (1, 1, 1, 3).
    EXPECT_EQ(tables[0], "GXSetTevSwapModeTable(0, 3, 1, 2, 3)");
    EXPECT_EQ(tables.back(), "GXSetTevSwapModeTable(1, 0, 1, 2, 3)");
    EXPECT_EQ(tables[2], "GXSetTevSwapModeTable(0, 1, 1, 1, 3)");
    // No stage picks a table: that choice stays the library's.
    EXPECT_TRUE(recordedNamedInShaderTechniqueWii("GXSetTevSwapMode").empty());
}

TEST_F(PassTest, AStageTheFileNeverGaveIsLeftOut)
{
    // Two stages are counted, but only index 1 is filled. The count is still loaded as 2, and the
    // empty index 0 emits no GXSetTevOrder. The default stage at index 1 orders UV 0, texture 0
    // and channel 4.
    mPass->setStageCount(2);
    addStage(1);
    applyAndRecord();
    EXPECT_EQ(recordedNamedInShaderTechniqueWii("GXSetNumTevStages"), std::vector<std::string>{"GXSetNumTevStages(2)"});
    EXPECT_EQ(recordedNamedInShaderTechniqueWii("GXSetTevOrder"), std::vector<std::string>{"GXSetTevOrder(1, 0, 0, 4)"});
}

// Row-vector transforms: element (r, c) is m[4r + c].
cFxMatrix4x4 rowMatrix(std::initializer_list<float> rows)
{
    // Only the upper-left 3×3 block is replaced, row by row, and the rest stays identity. For
    // example, value 4 lands at m[(4 / 3) * 4 + 4 % 3] = m[5], which is element (1, 1).
    cFxMatrix4x4 m;
    m.setIdentity();
    int i = 0;
    for (float v : rows)
        m.m[(i / 3) * 4 + i % 3] = v, ++i;
    return m;
}

TEST_F(PassTest, TextureMatrixEffectsLoadTheirSlotFromTheObjectToViewMatrix)
{
    cFxMatrix4x4 identity;
    identity.setIdentity();
    // A quarter turn about z: x goes to y, y to -x.
    const cFxMatrix4x4 turn = rowMatrix({0, 1, 0, -1, 0, 0, 0, 0, 1});
    // Both effects show the matrix's columns as the loaded rows, scaled by one half, with a zero
    // third row. Binormals use the matrix itself, so doubled gives 2 × 0.5 = 1. Normals use its
    // inverse, so doubled gives 0.5 × 0.5 = 0.25, and they add 0.5 to the first two rows.
    const cFxMatrix4x4 doubled = rowMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2});
    const struct
    {
        const char* name;
        cTechnique::eTextureMatrixEffects effect;
        const cFxMatrix4x4& m;
        const char* load;
    } cases[] = {
        {"normals, identity", cTechnique::TME_NORMALS_TO_EYE_SPACE, identity,
         "GXLoadTexMtxImm({0.5, 0, 0, 0.5; 0, 0.5, 0, 0.5; 0, 0, 0, 0}, 30, 1)"},
        {"binormals, identity", cTechnique::TME_BINORMALS_TO_EYE_SPACE, identity,
         "GXLoadTexMtxImm({0.5, 0, 0, 0; 0, 0.5, 0, 0; 0, 0, 0, 0}, 30, 1)"},
        {"normals, turn", cTechnique::TME_NORMALS_TO_EYE_SPACE, turn,
         // The inverse's cofactor for this element is a negative zero.
         "GXLoadTexMtxImm({0, -0.5, 0, 0.5; 0.5, 0, -0, 0.5; 0, 0, 0, 0}, 30, 1)"},
        {"binormals, turn", cTechnique::TME_BINORMALS_TO_EYE_SPACE, turn,
         "GXLoadTexMtxImm({0, -0.5, 0, 0; 0.5, 0, 0, 0; 0, 0, 0, 0}, 30, 1)"},
        {"normals, doubled", cTechnique::TME_NORMALS_TO_EYE_SPACE, doubled,
         "GXLoadTexMtxImm({0.25, 0, 0, 0.5; 0, 0.25, 0, 0.5; 0, 0, 0, 0}, 30, 1)"},
        {"binormals, doubled", cTechnique::TME_BINORMALS_TO_EYE_SPACE, doubled,
         "GXLoadTexMtxImm({1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 0, 0}, 30, 1)"},
    };
    // With a single effect, effect 0 is loaded into slot 30, and the loop swaps which effect it
    // is.
    mPass->setTextureMatrixEffectCount(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mPass->setTextureMatrixEffect(0, c.effect);
        GXHostSetRecording(true);
        mPass->applyMatrices(c.m);
        GXHostSetRecording(false);
        EXPECT_EQ(recordedInShaderTechniqueWii(), std::vector<std::string>{c.load});
    }
}

TEST_F(PassTest, EffectISetsSlotThirtyPlusThreeIAndNothingLoadsNothing)
{
    // Effect i loads slot 30 + 3i. Effect 1 goes to 33 and effect 2 to 36, while effect 0, which
    // does nothing, loads no matrix at all.
    mPass->setTextureMatrixEffectCount(3);
    mPass->setTextureMatrixEffect(0, cTechnique::TME_NOTHING);
    mPass->setTextureMatrixEffect(1, cTechnique::TME_BINORMALS_TO_EYE_SPACE);
    mPass->setTextureMatrixEffect(2, cTechnique::TME_NORMALS_TO_EYE_SPACE);
    // The draw interface's pipeline gives the matrix: object to world here,
    // world to view left as the identity.
    cHcMatrixPipeline& pipeline = cHcDrawInterface::mSingleInstance.mMatrixPipeline;
    // With world to view left as the identity, object to view is the doubled matrix. So binormals
    // give 1 and normals give 0.25, matching the doubled cases above.
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE,
                                  rowMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2}));
    GXHostSetRecording(true);
    mPass->applyMatrices();
    GXHostSetRecording(false);
    cFxMatrix4x4 identity;
    identity.setIdentity();
    // The draw interface is a single shared instance, so its matrix is put back before the check.
    // A failed expectation then cannot leave the doubling in place for later tests.
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE, identity);
    EXPECT_EQ(recordedInShaderTechniqueWii(), (std::vector<std::string>{
                              "GXLoadTexMtxImm({1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 0, 0}, 33, 1)",
                              "GXLoadTexMtxImm({0.25, 0, 0, 0.5; 0, 0.25, 0, 0.5; 0, 0, 0, 0}, 36, 1)",
                          }));
}

TEST_F(PassTest, TablesRefuseElementsOutsideTheirCountWithAMessage)
{
    // Every setter accepts indices from 0 to the count minus one only. Negative indices and
    // indices equal to the count are refused with false and an error naming the table and its
    // size.
    mPass->setStageCount(1);
    mPass->setTexGenCount(2);
    mPass->setIndirectStageCount(0);
    mPass->setTextureMatrixEffectCount(1);
    cStage stageValue;
    const struct
    {
        const char* message;
        std::function<bool()> set;
    } cases[] = {
        {"ERROR: cPass::Stage has 1 elements: element 1 refused",
         [&] { return mPass->setStage(1, &stageValue); }},
        {"ERROR: cPass::Stage has 1 elements: element -1 refused",
         [&] { return mPass->setStage(-1, &stageValue); }},
        {"ERROR: cPass::TexGen has 2 elements: element 2 refused",
         [&] { return mPass->setTexGen(2, cTechnique::cTexGen()); }},
        {"ERROR: cPass::IndirectStage has 0 elements: element 0 refused",
         [&] { return mPass->setIndirectStage(0, cTechnique::cIndirectStage()); }},
        {"ERROR: cPass::TextureMatrixEffect has 1 elements: element 1 refused",
         [&] { return mPass->setTextureMatrixEffect(1, cTechnique::TME_NOTHING); }},
        {"ERROR: cHcShaderTechniqueWii::Pass has 0 elements: element 0 refused",
         [&] { return mTechnique->setPass(0, mPass); }},
        {"ERROR: cHcShaderTechniqueWii::Light has 0 elements: element 0 refused",
         [&] { return mTechnique->setLight(0, cTechnique::LT_SPOT); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A fresh capture for each case means last() is that case's own message.
        cDebugCapture capture;
        EXPECT_FALSE(c.set());
        EXPECT_PRED2(shadertest::startsWith, capture.last(), c.message);
    }
    // The refused calls store nothing: stage 0 was never set, and index 2 is past the two texture
    // generators.
    EXPECT_EQ(mPass->getStage(0), nullptr);
    EXPECT_EQ(mPass->getTexGen(2), nullptr);

    // A negative count leaves the table as it was.
    cDebugCapture capture;
    // The negative count is reported and ignored, so the table keeps its two elements.
    mPass->setTexGenCount(-1);
    EXPECT_PRED2(shadertest::startsWith, capture.last(), "ERROR: cPass::TexGen cannot have -1 elements");
    EXPECT_EQ(mPass->getTexGenCount(), 2);
}

TEST(ShaderTechniqueWiiTest, LightTypeGivesEightLightsOfThatKindWhateverTheTableWasBefore)
{
    // The setter resizes the table to exactly eight, growing 0 or 3 and shrinking 12, then fills
    // every entry with the one type.
    for (int before : {0, 3, 8, 12})
    {
        SCOPED_TRACE(before);
        cTechnique technique;
        // A zero leaves the technique's default empty light table, so that case starts from no
        // table at all.
        if (before > 0)
            technique.setLightCount(before);
        technique.setLightType(cTechnique::LT_DIRECTIONAL);
        ASSERT_EQ(technique.getLightCount(), 8u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(technique.getLight(i), cTechnique::LT_DIRECTIONAL);
        EXPECT_EQ(technique.getLightType(), cTechnique::LT_DIRECTIONAL);
    }
}

TEST(ShaderTechniqueWiiTest, LightElementsAreStoredByIndex)
{
    cTechnique technique;
    // With no lights the type reads as none.
    EXPECT_EQ(technique.getLightType(), cTechnique::LT_NONE);
    technique.setLightCount(2);
    EXPECT_TRUE(technique.setLight(1, cTechnique::LT_SPOT));
    EXPECT_EQ(technique.getLightCount(), 2u);
    // Entries made by setLightCount start as none. Reading index 2, past the count, returns none
    // instead of refusing.
    EXPECT_EQ(technique.getLight(0), cTechnique::LT_NONE);
    EXPECT_EQ(technique.getLight(1), cTechnique::LT_SPOT);
    EXPECT_EQ(technique.getLight(2), cTechnique::LT_NONE);
}

TEST(ShaderTechniqueWiiTest, LightingChannelSetsEveryStageOfEveryPassAndReadsTheFirst)
{
    cTechnique technique;
    // With no passes the getter gives the default channel.
    EXPECT_EQ(technique.getLightingChannel(), cTechnique::CHANNEL_COLOUR0A0);
    technique.setPassCount(2);
    for (int p = 0; p < 2; ++p)
    {
        auto* pass = new cPass;
        pass->setStageCount(p + 1);
        for (int s = 0; s <= p; ++s)
            pass->setStage(s, new cStage);
        ASSERT_TRUE(technique.setPass(p, pass));
    }
    EXPECT_EQ(technique.getNumPasses(), 2u);
    technique.setLightingChannel(cTechnique::CHANNEL_COLOUR1A1);
    EXPECT_EQ(technique.getLightingChannel(), cTechnique::CHANNEL_COLOUR1A1);
    EXPECT_EQ(technique.getPass(1)->getStage(1)->mStageLightingChannel, cTechnique::CHANNEL_COLOUR1A1);
    EXPECT_EQ(technique.getPass(1)->getStage(0)->mStageLightingChannel, cTechnique::CHANNEL_COLOUR1A1);
}

TEST(ShaderTechniqueWiiTest, AStageStartsWithItsDocumentedDefaults)
{
    const cStage stage;
    EXPECT_EQ(stage.mColourInputB, cTechnique::COLOURINPUT_TEXTUREALPHA);
    EXPECT_EQ(stage.mColourInputC, cTechnique::COLOURINPUT_VERTEXALPHA);
    EXPECT_EQ(stage.mAlphaInputB, cTechnique::ALPHAINPUT_TEXTUREALPHA);
    EXPECT_EQ(stage.mMaterialTexturePass, cHcTextureStageState::MTP_DEFAULT);
    EXPECT_EQ(stage.mStageLightingChannel, cTechnique::CHANNEL_COLOUR0A0);
    const cTechnique::cTexGen texGen;
    EXPECT_EQ(texGen.mFunc, cTechnique::TEXGENFUNC_MATRIX2X4);
    EXPECT_EQ(texGen.mSource, cTechnique::TEXGENSRC_TEX0);
    EXPECT_EQ(texGen.mMatrix, cTechnique::TEXGENMTX_MATRIX0);
}

// The enumerations reach the graphics library unchanged, so their numbers
// must be the library's.
TEST(ShaderTechniqueWiiTest, EnumerationsCarryTheGraphicsLibrarysNumbers)
{
    // Unary plus turns each enumerator into a plain integer. That lets values of the two different
    // enumeration types be compared, and failures print as numbers.
    EXPECT_EQ(+cTechnique::COLOURINPUT_CONSTANTCOLOUR, +GX_CC_KONST);
    EXPECT_EQ(+cTechnique::ALPHAINPUT_CONSTANTALPHA, +GX_CA_KONST);
    EXPECT_EQ(+cTechnique::CHANNEL_COLOUR0A0, +GX_COLOR0A0);
    EXPECT_EQ(+cTechnique::CHANNEL_COLOUR_NULL, +GX_COLOR_NULL);
    EXPECT_EQ(+cTechnique::TEXGENMTX_MATRIX0, +GX_TEXMTX0);
    EXPECT_EQ(+cTechnique::TEXGENMTX_MATRIX9, +GX_TEXMTX9);
    EXPECT_EQ(+cTechnique::TEXGENMTX_IDENTITY, +GX_IDENTITY);
    EXPECT_EQ(+cTechnique::IMM_SSCALE0, +GX_ITM_S0);
    EXPECT_EQ(+cTechnique::IMM_TSCALE2, +GX_ITM_T2);
    EXPECT_EQ(+cTechnique::ZERO, +GX_ITW_0);
    EXPECT_EQ(+cTechnique::COLOURCONST_REG0RGB, +GX_TEV_KCSEL_K0);
    EXPECT_EQ(+cTechnique::COLOURCONST_REG3AAA, +GX_TEV_KCSEL_K3_A);
    EXPECT_EQ(+cTechnique::ALPHACONST_REG0R, +GX_TEV_KASEL_K0_R);
    EXPECT_EQ(+cTechnique::ALPHACONST_REG3A, +GX_TEV_KASEL_K3_A);
    EXPECT_EQ(+cTechnique::TEXGENSRC_COLOUR1, +GX_TG_COLOR1);
    EXPECT_EQ(+cTechnique::TEXGENFUNC_COLOURRG, +GX_TG_SRTG);
    EXPECT_EQ(+cTechnique::SCALE_ONEOVER256, +GX_ITS_256);
}

} // namespace
