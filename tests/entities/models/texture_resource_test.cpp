// The texture resource entity over the program's texture-group table and a
// group file from the sample disc: the report it writes when asked to.

#include "entities/models/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/texture.h"
#include "services/refcount/ref_count.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

class TextureResourceTest : public entitytest::cEntityTest
{
protected:
    void SetUp() override
    {
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/disc/Models/floor.TgWii", std::ios::binary);
        cFileTestEnvironment::get().writeDiscFile(
            "models/floor.TgWii", std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(mHeap.init("TextureResource", 8 << 20));
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &mHeap;
        cHcTexture::removeAll();
        RefCount::init();
    }
    void TearDown() override
    {
        Entity::cIterator it(mLevel);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        RefCount::deinit();
        cHcTexture::removeAll();
        gHcDynamicMemory = mSavedDynamic;
        mHeap.shutdown();
    }

    // The resource "g_level/<name>" loaded, with what the debug stream said.
    std::string load(const char* name)
    {
        auto* resource = Entity::iEntity::create<Entity::cTextureResource>(
            nullptr, mLevel, Entity::cTextureResource::Type,
            cFxString<char16_t>((u"g_level/" + std::u16string(name, name + std::strlen(name))).c_str()), mScript);
        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::stream = 0;
        ::testing::internal::CaptureStderr();
        resource->loadAssets(mHeap);
        const std::string report = ::testing::internal::GetCapturedStderr();
        cDebugStream::setStreamEnabled(0, false);
        EXPECT_NE(resource->getTexGroup(), nullptr);
        return report;
    }

    cFxMemoryHeapPassThru mHeap;
    cFxMemoryHeap* mSavedDynamic = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(TextureResourceTest);
TEST_F(TextureResourceTest, TheDebugSwitchReportsTheGroupAndEachOfItsTextures)
{
    run(mScript, "g_level = { loud = { textureGroup = '@app:Models/floor', outputTextureDebugInfo = true }, "
                 "quiet = { textureGroup = '@app:Models/floor' } }");
    // The disc's floor group holds one 64 × 64 texture of 32-bit texels.
    EXPECT_EQ(load("loud"), "texinfo: Texture Group @app:models/floor.TgWii loaded\n"
                            "texinfo: floorchecker, width 64, height 64, depth 1, mips 1, size (mb) 0.008, "
                            "compression NONE\n");
    // Shared with the first: no second load, and nothing to say.
    EXPECT_EQ(load("quiet"), "");
}

} // namespace
