// The standard shader group on the sample disc, as the start-up loads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dvd/dvd.h"
#include "render/draw_start_up.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using shadertest::ShaderHeapTest;

// The tests read the repository's sample disc, then give the test disc back.
class StandardShaderGroupTest : public ShaderHeapTest
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        ShaderHeapTest::SetUp();
    }
    void TearDown() override
    {
        DVDSetDiscRoot(cFileTestEnvironment::get().mDisc.c_str());
        ShaderHeapTest::TearDown();
    }
};

// Must show: the start-up's shader load finds the disc's standard group,
// and its shaders are registered with their passes.
ENGINE_TEST_SUITE_STARTS_THREADS(StandardShaderGroupTest);
TEST_F(StandardShaderGroupTest, TheStartUpLoadsTheDiscsStandardGroup)
{
    const std::filesystem::path disc = std::filesystem::path(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) / "../../../disc";
    DVDSetDiscRoot(disc.c_str());
    hcDrawLoadShaders();
    for (const char* name : {"TexturedUnlit", "VertexColour", "TexturedLit", "PrelitSingle", "ScreenProjected"})
    {
        SCOPED_TRACE(name);
        cHcShader* shader = cHcShader::find(cFxName<char>(name));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->getNumPasses(), 1u);
    }
    EXPECT_EQ(cHcShader::getRegisteredCount(), 5);
    auto* lit = static_cast<cHcShaderTechniqueWii*>(cHcShader::find(cFxName<char>("texturedlit")));
    EXPECT_EQ(lit->getVertexFormat(), cHcShaderTechniqueWii::VF_POSNORMTEX);
    EXPECT_EQ(lit->getLightType(), cHcShaderTechniqueWii::LT_DIRECTIONAL);
    const cHcShaderTechniqueWii::cPass& pass = *lit->getPass(0);
    EXPECT_EQ(pass.mConstantColour[0], cHcColour(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_EQ(pass.getTexGenCount(), 1);
    EXPECT_EQ(pass.getTexGen(0)->mMatrix, cHcShaderTechniqueWii::TEXGENMTX_IDENTITY);
    EXPECT_EQ(pass.getStage(0)->mColourInputB, cHcShaderTechniqueWii::COLOURINPUT_TEXTURERGB);
    // The screen-projected shader generates its coordinate from the position
    // through texture matrix slot 33, projectively.
    const cHcShaderTechniqueWii::cPass& projected =
        *static_cast<cHcShaderTechniqueWii*>(cHcShader::find(cFxName<char>("ScreenProjected")))->getPass(0);
    ASSERT_EQ(projected.getTexGenCount(), 1);
    EXPECT_EQ(projected.getTexGen(0)->mMatrix, cHcShaderTechniqueWii::TEXGENMTX_MATRIX1);
    EXPECT_EQ(projected.getTexGen(0)->mSource, cHcShaderTechniqueWii::TEXGENSRC_POSITION);
    EXPECT_EQ(projected.getTexGen(0)->mFunc, cHcShaderTechniqueWii::TEXGENFUNC_MATRIX3X4);
}

// Must show: a disc without the group starts with an empty registry.
TEST_F(StandardShaderGroupTest, ADiscWithoutTheGroupChangesNothing)
{
    hcDrawLoadShaders();
    EXPECT_EQ(cHcShader::getRegisteredCount(), 0);
    EXPECT_EQ(cHcShader::find(cFxName<char>("texturedunlit")), nullptr);
}

} // namespace
