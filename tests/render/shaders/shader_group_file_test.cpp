// Shader groups read from files through the object-stream loader: what a
// file registers, paths, and damaged files and full lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reflection/streams/binary_stream.h"
#include "reflection/streams/xml_stream.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/reflection/memory_file.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using shadertest::ShaderHeapTest;
using texture_files::value;

// One chunk of a file: a value (type and text) or a parent with children.
struct sChunk
{
    std::string mName;
    // A non-null type makes the chunk a value written as one chunk; null makes it a parent of
    // mChildren.
    const char* mType = nullptr;
    std::u16string mText;
    std::vector<sChunk> mChildren;
    // The child count a parent claims; -1: its children's.
    int mCount = -1;
};

// A value chunk: type and text set, no children, count left at -1.
sChunk val(const char* name, const char* type, const std::u16string& text)
{
    return {name, type, text, {}};
}

// A parent chunk with no type or text; its count defaults to its children's.
sChunk parent(const char* name, std::vector<sChunk> children)
{
    return {name, nullptr, u"", std::move(children)};
}

// Writes depth first: a value chunk in one call, a parent as a begin with its claimed count, each
// child in order, then an end under the same name.
void write(cDeltaSerializationStream& s, const sChunk& chunk)
{
    const cFxName<char> name(chunk.mName.c_str());
    if (chunk.mType != nullptr)
    {
        s.writeValueChunk(name, value(chunk.mType, chunk.mText));
        return;
    }
    // mCount, when set, overrides the real number of children, which lets a file claim more
    // elements than it holds.
    s.writeBeginParentChunk(name, 0,
                            chunk.mCount >= 0 ? chunk.mCount : static_cast<int>(chunk.mChildren.size()));
    for (const sChunk& child : chunk.mChildren)
        write(s, child);
    s.writeEndParentChunk(name);
}

// The binary stream carries the counts as written; the XML one counts.
std::vector<unsigned char> binaryFile(const sChunk& root)
{
    cMemoryFile file;
    // The in-memory file's bytes are returned once endWriting closes the stream.
    cDeltaBinarySerializationStream s(file);
    s.beginWriting();
    write(s, root);
    s.endWriting();
    return file.getBytes();
}

std::vector<unsigned char> xml(const sChunk& root)
{
    // Same layout as binaryFile; most tests write XML and derive the binary form with xmlToBinary.
    cMemoryFile file;
    cDeltaXmlSerializationStream s(file);
    s.beginWriting();
    write(s, root);
    s.endWriting();
    return file.getBytes();
}

// Each pass has one texture and one stage whose ColourInputD is COLOURINPUT_TEXTURERGB, the values
// the first test reads back from pass 1.
sChunk techniqueChunk(int passes, const char16_t* vertexFormat = u"VF_POSTEX")
{
    std::vector<sChunk> passList;
    for (int i = 0; i < passes; ++i)
        passList.push_back(
            parent("cHcShaderTechniqueWii::cPass",
                   {val("NumTextures", "sUInt8", u"1"),
                    parent("Stage", {parent("cHcShaderTechniqueWii::cStage",
                                            {val("ColourInputD", "cHcShaderTechniqueWii::eColourInput",
                                                 u"COLOURINPUT_TEXTURERGB")})})}));
    // Nests the Wii technique under cHcShaderTechnique's Shader, with the vertex format first and
    // the pass list after it.
    return parent(
        "cHcShaderTechnique",
        {parent("Shader", {parent("cHcShaderTechniqueWii",
                                  {val("VertexFormat", "cHcShaderTechniqueWii::eVertexFormat", vertexFormat),
                                   parent("Pass", passList)})})});
}

sChunk platformChunk(const char16_t* platform, std::vector<sChunk> techniques)
{
    // One platform's techniques: its Platform string, then an Item list of techniques.
    return parent("cHcPlatformTechniqueSet",
                  {val("Platform", "cDeltaString", platform), parent("Item", std::move(techniques))});
}

sChunk setChunk(const char16_t* name, std::vector<sChunk> platforms)
{
    // A named set holding an Item list of platform technique sets.
    return parent("cHcMultiPlatformShaderSet",
                  {val("Name", "cDeltaString", name), parent("Item", std::move(platforms))});
}

sChunk group(std::vector<sChunk> sets, const char* root = "cHcShaderGroup")
{
    // The root names the group class; passing another root gives a file whose root object is of
    // another class.
    return parent(root, {parent("Shader", std::move(sets))});
}

class ShaderGroupStreamTest : public ShaderHeapTest
{
protected:
    void SetUp() override
    {
        // The file environment is fetched before the base fixture sets up its heaps, the same
        // order ShaderGroupFileTest keeps.
        cFileTestEnvironment::get();
        ShaderHeapTest::SetUp();
    }

    static void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        // Bytes written to files/X.shaders are what loadGroup("files", "X") opens, its path being
        // @app:files/X.shaders.
        cFileTestEnvironment::get().writeDiscFile(path, bytes);
    }
};

// Must show: a file's "Wii" set registers under the lower-cased name, from
// both object streams, with its passes.
ENGINE_TEST_SUITE_STARTS_THREADS(ShaderGroupStreamTest);
TEST_F(ShaderGroupStreamTest, AGroupFileRegistersItsWiiShadersFromEitherStream)
{
    // Water's Wii set has two passes and Glass's first Wii technique one; WATER repeats water's
    // name in another case and Lava's platform is "wii", so only water and glass are expected.
    const std::vector<unsigned char> file = xml(
        group({setChunk(u"Water", {platformChunk(u"PC", {techniqueChunk(3)}),
                                   platformChunk(u"Wii", {techniqueChunk(2)})}),
               setChunk(u"Glass",
                        {platformChunk(u"Wii", {techniqueChunk(1), techniqueChunk(4), techniqueChunk(5)})}),
               setChunk(u"WATER", {platformChunk(u"Wii", {techniqueChunk(6)})}),
               setChunk(u"Lava", {platformChunk(u"wii", {techniqueChunk(1)})})}));
    // The same content is loaded once as XML and once as binary at the same path; removeAll ends
    // each round, so the second starts from an empty registry.
    for (const bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "xml");
        writeFile("files/Group.shaders", binary ? texture_files::xmlToBinary(file) : file);
        cHcShader::loadGroup("files", "Group");
        ASSERT_EQ(cHcShader::getRegisteredCount(), 2);
        cHcShader* water = cHcShader::find(cFxName<char>("WATER"));
        ASSERT_NE(water, nullptr);
        EXPECT_EQ(water->getName(), "water");
        EXPECT_EQ(water->getNumPasses(), 2u);
        // The registered shader is read as the Wii technique to reach its vertex format and
        // passes.
        auto* wii = static_cast<cHcShaderTechniqueWii*>(water);
        EXPECT_EQ(wii->getVertexFormat(), cHcShaderTechniqueWii::VF_POSTEX);
        // Pass 1 is the second of Water's two passes.
        ASSERT_NE(wii->getPass(1), nullptr);
        EXPECT_EQ(wii->getPass(1)->mNumTextures, 1);
        ASSERT_EQ(wii->getPass(1)->getStageCount(), 1);
        EXPECT_EQ(wii->getPass(1)->getStage(0)->mColourInputD, cHcShaderTechniqueWii::COLOURINPUT_TEXTURERGB);
        ASSERT_NE(cHcShader::find(cFxName<char>("glass")), nullptr);
        EXPECT_EQ(cHcShader::find(cFxName<char>("glass"))->getNumPasses(), 1u);
        EXPECT_EQ(cHcShader::find(cFxName<char>("lava")), nullptr);
        // No temporaries remain listed once the load returns.
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        cHcShader::removeAll();
    }
}

// Must show: a missing file changes nothing, and says nothing here.
TEST_F(ShaderGroupStreamTest, AMissingFileChangesNothing)
{
    writeFile("files/One.shaders",
              xml(group({setChunk(u"One", {platformChunk(u"Wii", {techniqueChunk(1)})})})));
    cHcShader::loadGroup("files", "One");
    cHcShader* one = cHcShader::find(cFxName<char>("one"));
    ASSERT_NE(one, nullptr);
    // Shader heap usage after one good load is the baseline the missing file must leave unchanged.
    const int used = mShaderHeap.getUsedBytes();
    cHcShader::loadGroup("files", "MissingShaders");
    EXPECT_EQ(cHcShader::getRegisteredCount(), 1);
    EXPECT_EQ(cHcShader::find(cFxName<char>("one")), one);
    EXPECT_EQ(mShaderHeap.getUsedBytes(), used);
}

// Fixture for a mended fault: a damaged group file ended the program in the
// object-stream loader. Now it is refused with a message naming the file,
// and nothing of it is registered or kept.
TEST_F(ShaderGroupStreamTest, DamagedFilesAreRefusedWithTheirNameAndRegisterNothing)
{
    // The truncated cases below are cut from this file and its binary form: half the binary, and
    // the XML less its last 20 bytes.
    const std::vector<unsigned char> good =
        xml(group({setChunk(u"Water", {platformChunk(u"Wii", {techniqueChunk(2)})})}));
    const std::vector<unsigned char> binary = texture_files::xmlToBinary(good);
    // A technique claiming a billion passes in a file of a few hundred bytes.
    sChunk passes = parent("Pass", {});
    // The claimed count only reaches the file through binaryFile, as the XML writer counts the
    // children itself; the Pass list itself is empty.
    passes.mCount = 1000000000;
    const sChunk hugeCount = group({setChunk(
        u"Water",
        {platformChunk(u"Wii", {parent("cHcShaderTechnique",
                                       {parent("Shader", {parent("cHcShaderTechniqueWii", {passes})})})})})});
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "refused"},
        {"short binary", std::vector<unsigned char>(binary.begin(), binary.begin() + binary.size() / 2),
         "refused"},
        {"short xml", std::vector<unsigned char>(good.begin(), good.end() - 20), "refused"},
        {"not a stream", {'P', 'K', 3, 4, 0, 0, 0, 0}, "refused"},
        {"count beyond the data", binaryFile(hugeCount), "has no room for cHcShaderTechniqueWii::Pass"},
        {"wrong root", xml(group({}, "cHcTechniqueRequirement")),
         "the root object is a cHcTechniqueRequirement"},
    };
    // Each case gets its own file name, so the message's path shows which file was refused;
    // capture.last() is the final message logged during the load.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("damaged ") + c.name;
        writeFile("files/" + name + ".shaders", c.bytes);
        cDebugCapture capture;
        cHcShader::loadGroup("files", name.c_str());
        const std::string line = capture.last();
        // The message names the full path with its @app: prefix, and then the case's reason.
        EXPECT_NE(line.find("Shader group @app:files/" + name + ".shaders"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(cHcShader::getRegisteredCount(), 0);
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        // A zero dynamic heap shows nothing parsed from the refused file outlived the load.
        EXPECT_EQ(mDynamicHeap.getUsedBytes(), 0);
    }
    // The refusals left the loader working.
    writeFile("files/repaired.shaders", good);
    // A good file loaded after the refusals still registers its shader.
    cHcShader::loadGroup("files", "repaired");
    EXPECT_NE(cHcShader::find(cFxName<char>("water")), nullptr);
}

// Mend: the lists of a group file take at most their capacity; an element
// beyond it is refused with a message naming the list, the rest loads.
TEST_F(ShaderGroupStreamTest, ElementsBeyondAListsCapacityAreRefusedWithAMessage)
{
    // Nine platform sets with only the ninth for Wii: the ninth is refused at the capacity of 8,
    // so nothing registers.
    std::vector<sChunk> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(platformChunk(i == 8 ? u"Wii" : u"PC", {techniqueChunk(1)}));
    // Nine Wii techniques: eight fit, and the first of them registers, giving one shader.
    std::vector<sChunk> nineTechniques(9, techniqueChunk(1));
    std::vector<sChunk> sets;
    // kMaxShaders + 1 sets named s0 upwards, each with one Wii technique; the last is refused, and
    // the message and count expect 512.
    for (int i = 0; i <= cHcShaderGroup::kMaxShaders; ++i)
    {
        const std::string name = "s" + std::to_string(i);
        // The ASCII name is widened character by character into the u16string a set name takes.
        sets.push_back(setChunk(std::u16string(name.begin(), name.end()).c_str(),
                                {platformChunk(u"Wii", {techniqueChunk(1)})}));
    }
    const struct
    {
        const char* name;
        sChunk file;
        const char* message;
        int registered;
    } cases[] = {
        {"platforms", group({setChunk(u"Nine", nine)}),
         "cHcMultiPlatformShaderSet::Item holds at most 8 elements", 0},
        {"techniques", group({setChunk(u"Nine", {platformChunk(u"Wii", nineTechniques)})}),
         "cHcPlatformTechniqueSet::Item holds at most 8 elements", 1},
        {"shaders", group(sets), "cHcShaderGroup::Shader holds at most 512 elements", 512},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case is written as XML under capacity/, so the lists are counted from the children
        // actually present.
        writeFile(std::string("capacity/") + c.name + ".shaders", xml(c.file));
        cDebugCapture capture;
        cHcShader::loadGroup("capacity", c.name);
        EXPECT_NE(std::string(capture.last()).find(c.message), std::string::npos) << capture.last();
        // The registered count shows the load went on past the refused element.
        EXPECT_EQ(cHcShader::getRegisteredCount(), c.registered);
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        // removeAll clears the registry between cases.
        cHcShader::removeAll();
    }
}

} // namespace
