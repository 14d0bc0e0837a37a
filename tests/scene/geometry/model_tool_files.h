// Model files made by the asset tool from the descriptions in
// tests/render/data/models/, and a fixture that loads them as the game does:
// the disc, the heaps of a load (temporaries, second memory bank, shaders)
// and the shader group the models' materials name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "render/shaders/shader.h"
#include "scene/geometry/geometry.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"

namespace modeltest
{

inline std::string scratch(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

// `asset_tool COMMAND` over tests/render/data/models/SOURCE.txt; empty (with
// a test failure) when the tool refuses it.
inline std::vector<unsigned char> runTool(const std::string& command, const std::string& source, bool binary)
{
    const std::string out = scratch(source + (binary ? ".bin" : ".xml"));
    const tooltest::sRun run =
        tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE),
                          command + " '" + std::string(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) + "/models/" + source +
                              ".txt' -o '" + out + "'" + (binary ? " --binary" : ""),
                          scratch("run"));
    EXPECT_EQ(run.mStatus, 0) << run.mErrors;
    const std::string text = tooltest::readText(out);
    return std::vector<unsigned char>(text.begin(), text.end());
}

inline std::vector<unsigned char> makeModel(const std::string& source, bool binary)
{
    return runTool("model", source, binary);
}

class ModelFileTest : public shadertest::ShaderHeapTest
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        ShaderHeapTest::SetUp();
        ASSERT_TRUE(mMem2Heap.init("HcMem2Memory", 8 << 20));
        mSavedMem2 = gHcMem2Memory;
        gHcMem2Memory = &mMem2Heap;
        // The lit material names a shader of this group.
        writeDiscFile("models/LitShaders.shaders", runTool("shaders", "lit_shaders", true));
        cHcShader::loadGroup("models", "LitShaders");
        ASSERT_NE(cHcShader::find(cFxName<char>("LITCOLOUR")), nullptr);
    }
    void TearDown() override
    {
        cHcGeometry::removeAll();
        EXPECT_EQ(mMem2Heap.getUsedBytes(), 0);
        gHcMem2Memory = mSavedMem2;
        mMem2Heap.shutdown();
        ShaderHeapTest::TearDown();
    }

    static void writeDiscFile(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        cFileTestEnvironment::get().writeDiscFile(path, bytes);
    }

    // The description SOURCE written by the tool to models/NAME.GeoWii on the
    // disc, and loaded; a refusal fails the test with the loader's message.
    cHcGeometry* load(const std::string& source, bool binary, const std::string& name)
    {
        writeDiscFile("models/" + name + ".GeoWii", makeModel(source, binary));
        cDebugCapture capture;
        cHcGeometry* model = cHcGeometry::load(cFxString<char>(("@app:models/" + name).c_str()));
        if (model == nullptr)
            ADD_FAILURE() << "models/" << name << " refused: " << capture.last();
        return model;
    }

    // Bytes the load left in the temporaries' heap.
    int temporaryBytes() const { return mDynamicHeap.getUsedBytes(); }

    cFxMemoryHeapPassThru mMem2Heap;
    cFxMemoryHeap* mSavedMem2 = nullptr;
};

} // namespace modeltest
