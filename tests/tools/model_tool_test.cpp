// Runs `asset_tool model` over descriptions: what it refuses, and that the
// sample disc's models (and its host character, made by a script with the
// animation writer too) are its output. The models it writes are loaded by the
// engine in tests/render/geometry/model_file_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

// Every scratch path these model tests use, for descriptions, outputs, the run base and the host
// work folder, goes through the shared scratch-file helper.
std::string scratchInModelTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

// Prepends the "model" subcommand so callers pass only its own arguments, and hands runTool a
// scratch path named "run" along with them.
sRun runModel(const std::string& arguments)
{
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), "model " + arguments, scratchInModelTool("run"));
}

// Binary mode writes each "\n" as one byte, so the line numbers the tool reports count lines
// exactly as the test wrote them. The temporary stream is destroyed at the end of the statement,
// so the file is complete before its path is returned and the tool is run on it.
std::string writeDescription(const std::string& name, const std::string& text)
{
    const std::string path = scratchInModelTool(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The trailing slash lets callers append relative paths such as "disc/source/models/cube.txt"
// directly.
std::string sourceRootInModelTool()
{
    return std::string(ENGINE_SOURCE_DIR) + "/";
}

// A root node around the statements, with one transform.
std::string model(const std::string& root, const std::string& rest = "")
{
    return "SourceLToPTransform = [1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1]\n"
           "TransformDependency = [-1]\n"
           "TransformName = [Body]\n"
           "Root cHcSceneGraphNode {\n" +
           root + "}\n" + rest;
}

const char* const kSet = "Child cHcGeometryNodeSameState {\n"
                         " PrimitiveSetByDesc cHcPrimitiveSetDescWii {\n";

// Each mistake is reported with its line, and nothing is written.
TEST(ModelToolTest, MistakesAreReportedWithTheirLine)
{
    // The message includes its ":line:" prefix, so each case checks where the fault is reported as
    // well as what it says.
    const struct
    {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"unknown label", model("Child cHcSGNodeMaterial {\n Material = @paint\n}\n"),
         ":6: no object is labelled @paint"},
        {"label of another class",
         "LODController @near {\n LOD = [10]\n}\n" +
             model("Child cHcSGNodeMaterial {\n Material = @near\n}\n"),
         ":9: @near is not a cHcBaseMaterial"},
        {"label given twice", "LODController @a {\n}\nLODController @a {\n}\n" + model(""),
         ":3: label @a is given twice"},
        {"object where a reference goes", model("Child cHcSGNodeMaterial {\n Material {\n }\n}\n"),
         ":6: Material refers to an object held elsewhere: give @label"},
        {"reference where an object goes", "LODController @a {\n}\nRoot = @a\n",
         ":3: Root owns its objects: give them in place, not by label"},
        {"names and transforms disagree",
         "SourceLToPTransform = [1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1]\nTransformName = [A, B]\n",
         ":2: TransformName has 2 elements where SourceLToPTransform gives 1"},
        {"short matrix", "SourceLToPTransform = [1 0 0 0]\n",
         ":1: SourceLToPTransform is a cFxMatrix4x4: give [16 numbers]"},
        {"vector from a word", "RootMinExtents = [0 0 zero 1]\n", ":1: \"zero\" is not a number"},
        {"per-texture arrays",
         "Material cHcExplicitStateMaterial {\n TextureByName = [A, B]\n MagFilter = "
         "[HC_FILTER_MODE_LINEAR]\n}\n",
         ":3: MagFilter has 1 elements where TextureByName gives 2"},
        {"unknown vertex field", model(std::string(kSet) + "  Format = [POSITION, SHINE]\n }\n}\n"),
         ":7: \"SHINE\" is not a vertex field"},
        {"vertex of the wrong size",
         model(std::string(kSet) + "  Format = [POSITION]\n  Vertex = [0 0]\n  Strip = [0 0 0]\n }\n}\n"),
         ":6: vertex 0 gives 2 numbers; its format takes 3"},
        {"index beyond the vertices",
         model(std::string(kSet) +
               "  Format = [POSITION]\n  Vertex = [0 0 0]\n  Triangles = [0 0 1]\n }\n}\n"),
         ":6: index 1 is beyond the 1 vertices"},
        {"raw property of a set", model(std::string(kSet) + "  Indices = 3\n }\n}\n"),
         ":7: a primitive set is given as Format, Vertex, Strip and Triangles"},
    };
    // Every case reuses the same bad.txt input and bad.GeoWii output paths.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = scratchInModelTool("bad.GeoWii");
        // A file left by an earlier case or run would make the not-written check below fail, so it
        // is removed first.
        std::remove(out.c_str());
        const sRun run = runModel(writeDescription("bad.txt", c.text) + " -o " + out);
        // Status 1 is a refused description. Status 2, checked after the loop, is a usage error.
        EXPECT_EQ(run.mStatus, 1);
        EXPECT_NE(run.mErrors.find(c.message), std::string::npos) << run.mErrors;
        EXPECT_FALSE(std::ifstream(out).good());
    }
    // No arguments at all is a usage error.
    EXPECT_EQ(runModel("").mStatus, 2);
    // A description that cannot be read is status 1, the same as a description with mistakes.
    EXPECT_EQ(runModel(scratchInModelTool("missing.txt") + " -o " + scratchInModelTool("x")).mStatus, 1);
}

// The sample disc's models and particle meshes are the tool's output for
// their descriptions.
TEST(ModelToolTest, TheDiscsModelsAreMadeFromTheirDescriptions)
{
    // mFolder is the disc folder, under "disc/", that holds the committed .GeoWii file.
    struct Model
    {
        std::string mName;
        std::string mFolder;
    };
    // Five models come from Models and the particle mesh "chip" from Data/ParticleMeshes. All are
    // read from disc/source/models/NAME.txt.
    for (const Model& m : {Model{"cube", "Models"}, Model{"floor", "Models"}, Model{"pillar", "Models"},
                           Model{"fencePost", "Models"}, Model{"herdField", "Models"},
                           Model{"chip", "Data/ParticleMeshes"}})
    {
        SCOPED_TRACE(m.mName);
        const std::string out = scratchInModelTool(m.mName + ".GeoWii");
        const sRun run =
            runModel(sourceRootInModelTool() + "disc/source/models/" + m.mName + ".txt -o " + out + " --binary");
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        const std::string committed = "disc/" + m.mFolder + "/" + m.mName + ".GeoWii";
        // cube and chip are made by their own asset_tool command, and the rest by make_models.sh.
        // The failure message names the one to rerun.
        const bool ownCommand = m.mName == "cube" || m.mName == "chip";
        EXPECT_EQ(tooltest::readText(out), tooltest::readText(sourceRootInModelTool() + committed))
            << (ownCommand ? "run: asset_tool model disc/source/models/" + m.mName + ".txt -o " + committed +
                                 " --binary"
                           : std::string("run: disc/source/models/make_models.sh"));
    }
}

} // namespace

namespace
{

// The host character's clips: the body's over every bone, the blink over the
// lids, one viseme each over the jaw and lips.
std::vector<std::string> hostClipsInModelTool()
{
    // Six named clips followed by 17 visemes, 23 clips in all. This count is what the disc's .ban
    // files are checked against below.
    std::vector<std::string> clips = {"bindpose", "breathe", "talkA", "talk_Filler", "idleA", "blink"};
    for (const char* viseme : {"AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE", "ER", "L", "W", "M", "CONS",
                               "CH", "F", "X"})
        clips.push_back(std::string("viseme_") + viseme);
    return clips;
}

// The sample disc's host (model, texture group, animations) and the sources
// they are made from are what its script writes now.
TEST(ModelToolTest, TheDiscsHostIsMadeByItsScript)
{
    const std::string root = sourceRootInModelTool();
    const std::string work = scratchInModelTool("host");
    // Clearing the work folder keeps files from an earlier run from standing in for files the
    // script failed to write.
    std::filesystem::remove_all(work);
    // The tool path and both output folders reach the script as environment variables, each in
    // single quotes. All output goes to a log beside the work folder, which is shown if the script
    // fails.
    const std::string command = "ASSET_TOOL='" + std::string(ENGINE_BUILT_FILE(ASSET_TOOL_FILE)) + "' HOST_SOURCES_OUT='" + work +
                                "/source' HOST_OUT='" + work + "/disc' '" + root +
                                "disc/source/characters/make_host.sh' >'" + work + ".log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tooltest::readText(work + ".log");

    // Each pair is a path under the work folder and a path under the source root that its bytes
    // must equal.
    std::vector<std::pair<std::string, std::string>> files = {
        {"source/host.txt", "disc/source/characters/host.txt"},
        {"disc/Characters/host.GeoWii", "disc/Characters/host.GeoWii"},
        {"disc/Characters/host.TgWii", "disc/Characters/host.TgWii"},
    };
    // Six texture sources, each compared with its committed PNG.
    for (const char* colour : {"hostSkin", "hostMouth", "hostEyeWhite", "hostLid", "hostPupil", "hostCloth"})
        files.push_back({std::string("source/textures/") + colour + ".png",
                         std::string("disc/source/characters/textures/") + colour + ".png"});
    // Each clip gives two files to compare: its animation source text and the .ban built from it.
    for (const std::string& clip : hostClipsInModelTool())
    {
        files.push_back({"source/anims/" + clip + ".txt", "disc/source/characters/anims/" + clip + ".txt"});
        files.push_back({"disc/Animations/host/" + clip + ".ban", "disc/Animations/host/" + clip + ".ban"});
    }
    for (const auto& [made, committed] : files)
    {
        const std::string expected = tooltest::readText(root + committed);
        // Requiring the committed file to have content keeps an empty expected file and an empty
        // made file from passing as equal.
        EXPECT_FALSE(expected.empty()) << committed;
        EXPECT_EQ(tooltest::readText(work + "/" + made), expected)
            << committed << ": run disc/source/characters/make_host.sh";
    }
    // Nothing more on the disc than those: a stale clip would be left there
    // unchecked.
    size_t clipsOnDisc = 0;
    // Every .ban in the committed folder is counted, so an extra clip makes the count exceed 23.
    for (const auto& entry : std::filesystem::directory_iterator(root + "disc/Animations/host"))
        clipsOnDisc += entry.path().extension() == ".ban" ? 1 : 0;
    EXPECT_EQ(clipsOnDisc, hostClipsInModelTool().size());
    // The log written beside the work folder is not removed here.
    std::filesystem::remove_all(work);
}

} // namespace
