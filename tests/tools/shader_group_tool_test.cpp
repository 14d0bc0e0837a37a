// Runs `asset_tool shaders` over descriptions and loads what it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/foundation/file_test_environment.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/threaded_tests.h"
#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

// Every scratch path in this file goes through here, so the description, the output and the tool's
// run folder all sit in the test scratch area; names reused across loop passes or cases, such as
// "group.shaders" and "bad.shaders", point at the same file each time.
std::string scratchInShaderGroupTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

// Puts the "shaders" subcommand in front of the caller's arguments, so callers pass only the
// description path and options; an empty string gives a bare "shaders" command, which the mistakes
// test expects to end with status 2.
sRun runShaders(const std::string& arguments)
{
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), "shaders " + arguments, scratchInShaderGroupTool("run"));
}

// Binary mode keeps the description's newlines exactly as given, so the line numbers the tool
// reports match the lines of the text; the path is returned for use on the command line.
std::string writeDescriptionInShaderGroupTool(const std::string& name, const std::string& text)
{
    const std::string path = scratchInShaderGroupTool(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The text is copied into bytes so the first four can be checked against the "SERZ" marker and the
// whole file passed to writeDiscFile unchanged.
std::vector<unsigned char> readBytesInShaderGroupTool(const std::string& path)
{
    const std::string text = tooltest::readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The test expects only one shader registered after loading, and checks the Wii item's values
// (VF_POSCOLTEX, two lights, two passes) rather than the PC item's VF_POS. ConstantColour1 sets
// only Red and Green, so the loaded colour is expected as (1, 0.5, 0, 0). The second Pass is empty
// and is expected to load with zero stages.
const char* const kShaderGroupToolDescription = R"(# Two shaders; the second platform set is another console's.
Shader {
  Name = "Water Surface"
  Item {
    Platform = PC
    Item {
      Shader cHcShaderTechniqueWii {
        VertexFormat = VF_POS
      }
    }
  }
  Item {
    Platform = Wii
    Item {
      Requirement {
        Name = Lights
        MinNumber = 2
      }
      Shader cHcShaderTechniqueWii {
        VertexFormat = VF_POSCOLTEX
        Light = [LT_POINT, LT_SPOT]
        Pass {
          NumTextures = 2
          ConstantColour1 {
            Red = 1
            Green = 0.5
          }
          Stage {
            ColourInputD = COLOURINPUT_REGPREVRGB
            IndirectTWrap = ZERO
            IndirectScale = -3
          }
          Stage {
            ReflectionMapped = true
          }
          TextureMatrixEffect = [TME_NORMALS_TO_EYE_SPACE]
          IndirectStage {
            SCoordScale = SCALE_ONEOVER16
          }
        }
        Pass {
        }
      }
    }
  }
}
)";

class ShaderToolTest : public shadertest::ShaderHeapTest
{
protected:
    void SetUp() override
    {
        // The file environment is obtained before the base SetUp runs; the test later writes the
        // tool's output into it with writeDiscFile so that cHcShader::loadGroup can read it.
        cFileTestEnvironment::get();
        ShaderHeapTest::SetUp();
    }
};

// Must show: a file the tool writes, in either stream, loads back and
// registers its shader with the passes the description gives.
ENGINE_TEST_SUITE_STARTS_THREADS(ShaderToolTest);
TEST_F(ShaderToolTest, AWrittenGroupLoadsBackWithItsPasses)
{
    const std::string description = writeDescriptionInShaderGroupTool("group.txt", kShaderGroupToolDescription);
    // The same description goes through both the XML and the binary writer, and every loaded value
    // is checked the same way, so both streams must carry identical data.
    for (const bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::string out = scratchInShaderGroupTool("group.shaders");
        const sRun run = runShaders(description + " -o " + out + (binary ? " --binary" : ""));
        // An ASSERT here ends this pass and prints the tool's error stream, because nothing after
        // it means anything without an output file.
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        const std::vector<unsigned char> bytes = readBytesInShaderGroupTool(out);
        ASSERT_GE(bytes.size(), 4u);
        // Only the binary output may begin with "SERZ"; in the XML pass the four bytes must be
        // anything else, since the comparison result must equal the flag.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4) == "SERZ", binary);
        // Both passes write to the same disc path, so the second pass replaces the first pass's
        // file before loading.
        cFileTestEnvironment::get().writeDiscFile("tool/Group.shaders", bytes);

        // Group "Group" in folder "tool" is the file written to tool/Group.shaders just above.
        cHcShader::loadGroup("tool", "Group");
        ASSERT_EQ(cHcShader::getRegisteredCount(), 1);
        // The lookup name is upper case while the description says "Water Surface", so the test
        // relies on the lookup matching regardless of case. The cast is unchecked; the null ASSERT
        // and the vertex format check that follow are what catch a wrong shader.
        auto* shader = static_cast<cHcShaderTechniqueWii*>(cHcShader::find(cFxName<char>("WATER SURFACE")));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->getVertexFormat(), cHcShaderTechniqueWii::VF_POSCOLTEX);
        ASSERT_EQ(shader->getLightCount(), 2u);
        EXPECT_EQ(shader->getLight(1), cHcShaderTechniqueWii::LT_SPOT);
        ASSERT_EQ(shader->getNumPasses(), 2u);
        const cHcShaderTechniqueWii::cPass& pass = *shader->getPass(0);
        EXPECT_EQ(pass.mNumTextures, 2);
        // Blue and the fourth component are not in the description, so they are expected to load
        // as zero.
        EXPECT_EQ(pass.mConstantColour[1], cHcColour(1.0f, 0.5f, 0.0f, 0.0f));
        ASSERT_EQ(pass.getStageCount(), 2);
        EXPECT_EQ(pass.getStage(0)->mColourInputD, cHcShaderTechniqueWii::COLOURINPUT_REGPREVRGB);
        EXPECT_EQ(pass.getStage(0)->mIndirectTWrap, cHcShaderTechniqueWii::ZERO);
        EXPECT_EQ(pass.getStage(0)->mIndirectScale, -3);
        EXPECT_TRUE(pass.getStage(1)->mReflectionMapped);
        ASSERT_EQ(pass.getTextureMatrixEffectCount(), 1);
        EXPECT_EQ(pass.getTextureMatrixEffect(0), cHcShaderTechniqueWii::TME_NORMALS_TO_EYE_SPACE);
        ASSERT_EQ(pass.getIndirectStageCount(), 1);
        EXPECT_EQ(pass.getIndirectStage(0)->mSCoordScale, cHcShaderTechniqueWii::SCALE_ONEOVER16);
        // The second Pass in the description has no Stage blocks.
        EXPECT_EQ(shader->getPass(1)->getStageCount(), 0);
        // Clearing the registry at the end of each pass keeps the binary pass's count of one
        // registered shader from including the XML pass's shader.
        cHcShader::removeAll();
    }
}

// The disc's standard group is the tool's output for its description.
TEST(ShaderToolDiscTest, TheDiscsStandardGroupIsMadeFromItsDescription)
{
    const std::string root = std::string(ENGINE_SOURCE_DIR) + "/disc/";
    const std::string out = scratchInShaderGroupTool("StandardWii.shaders");
    const sRun run = runShaders(root + "source/shaders/StandardWii.txt -o " + out);
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    // The committed file must equal the tool's output text exactly; the failure message gives the
    // command that regenerates it.
    EXPECT_EQ(tooltest::readText(out), tooltest::readText(root + "Data/shaders/StandardWii.shaders"))
        << "run: asset_tool shaders disc/source/shaders/StandardWii.txt -o "
           "disc/Data/shaders/StandardWii.shaders";
}

// A description the loader would misread is refused with its line.
TEST(ShaderToolDiscTest, MistakesAreReportedWithTheirLine)
{
    // Each message is a substring that starts with ":line:", because the tool puts the description
    // path in front of it. In "not closed" the line is 1, where the unclosed brace opens. In "out
    // of range", 256 is one more than a sUInt8 holds.
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"unknown property", "Shader {\n  Colour = 1\n}\n",
         ":2: cHcMultiPlatformShaderSet has no property Colour"},
        {"enum member",
         "Shader {\n Item {\n  Item {\n   Shader cHcShaderTechniqueWii {\n    VertexFormat = VF_XYZ\n"
         "   }\n  }\n }\n}\n",
         ":5: \"VF_XYZ\" is not a member of cHcShaderTechniqueWii::eVertexFormat"},
        {"abstract class", "Shader {\n Item {\n  Item {\n   Shader {\n   }\n  }\n }\n}\n",
         ":4: cHcShader is abstract: name the class of Shader"},
        {"out of range",
         "Shader {\n Item {\n  Item {\n   Shader cHcShaderTechniqueWii {\n    Pass {\n"
         "     NumTextures = 256\n    }\n   }\n  }\n }\n}\n",
         ":6: 256 does not fit a sUInt8"},
        {"not closed", "Shader {\n  Name = A\n", ":1: \"{\" is never closed"},
        {"closes nothing", "}\n", ":1: \"}\" closes nothing"},
        {"value for a list", "Shader = 3\n", ":1: Shader is an array"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = scratchInShaderGroupTool("bad.shaders");
        // The old output is removed first so that the final existence check sees only what this
        // run left; the return value is ignored because the file is usually absent.
        std::remove(out.c_str());
        const sRun run = runShaders(writeDescriptionInShaderGroupTool("bad.txt", c.text) + " -o " + out);
        // A refused description ends with status 1, and the no-argument run below ends with status
        // 2, so the two kinds of failure stay distinguishable.
        EXPECT_EQ(run.mStatus, 1);
        EXPECT_NE(run.mErrors.find(c.message), std::string::npos) << run.mErrors;
        // A refusal must leave no output file at all, not a partial one.
        EXPECT_FALSE(std::ifstream(out).good());
    }
    // Empty arguments are a command-line error (status 2). A description file that does not exist
    // is an input error (status 1).
    EXPECT_EQ(runShaders("").mStatus, 2);
    EXPECT_EQ(runShaders(scratchInShaderGroupTool("missing.txt") + " -o " + scratchInShaderGroupTool("x")).mStatus, 1);
}

} // namespace
