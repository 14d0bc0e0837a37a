// The shared model and texture-group tables: one load per name, the last
// release unloads, a full table refuses; the texture reports; and the
// texture replacer's prefix search.

#include "services/refcount/ref_count.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tv/tv.h"
#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"
#include "render/textures/texture_group.h"
#include "services/refcount/tex_replacer.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Items are counted loads; the table of the test has the real capacity.
int gLoads = 0;
// These hold the unload count and the heap given to the latest unload, for the tests to check.
int gUnloads = 0;
cFxMemoryHeap* gUnloadHeap = nullptr;
// Backing store for the counted loader: load n returns &gItems[n], so a test can tell which load
// produced a pointer. The full-table test makes 201 loads.
int gItems[RefCount::tGeomArray::getCapacity() + 1];

// Each call returns a distinct pointer in load order and increments gLoads.
int* countedLoad(const cFxString<char>&, cFxMemoryHeap&)
{
    return &gItems[gLoads++];
}

// Records only that an unload happened and which heap it was given. The item itself is left alone.
void countedUnload(int*, cFxMemoryHeap& heap)
{
    ++gUnloads;
    gUnloadHeap = &heap;
}

using tCountedArray = RefCount::tArray<int*, cFxString<char>, 200>;

class RefCountTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        // The counters are globals, so each test resets them to zero.
        gLoads = gUnloads = 0;
        gUnloadHeap = nullptr;
        mHeap.init("RefCountTest", 1 << 20);
        mOther.init("RefCountOther", 1 << 20);
    }

    // A heap leaves the manager's list when it is shut down, not when it is
    // destroyed: shut down after the table, which unloads into it, so that
    // no later test finds these heaps in the list.
    struct sFixtureHeap : cFxMemoryHeapPassThru
    {
        ~sFixtureHeap() override { shutdown(); }
    };

    sFixtureHeap mHeap;
    sFixtureHeap mOther;
    // Members are destroyed in reverse order, and this one is declared after both heaps, so the
    // table goes before them.
    tCountedArray mTable{countedLoad, countedUnload};
};

ENGINE_TEST_SUITE_STARTS_THREADS(RefCountTableTest);
TEST_F(RefCountTableTest, OneNameLoadsOnceAndItsLastReleaseUnloads)
{
    // The second request for the same name, made from another heap, shares the first load. The
    // count becomes 2, and the entry keeps the heap it was loaded into.
    int* first = mTable.newItem("models/lamp", mHeap);
    int* again = mTable.newItem("models/lamp", mOther);
    EXPECT_EQ(first, again);
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(mTable.getElement(0).mCount, 2);
    EXPECT_EQ(mTable.getElement(0).mHeap, &mHeap);

    // A release may name any heap, but the unload still goes to the stored heap.
    mTable.deleteItem(first, mOther);
    EXPECT_EQ(gUnloads, 0);
    mTable.deleteItem(first, mOther);
    EXPECT_EQ(gUnloads, 1);
    EXPECT_EQ(gUnloadHeap, &mHeap) << "the heap it was loaded into";
    // A freed entry reads count -1 with no item.
    EXPECT_EQ(mTable.getElement(0).mCount, -1);
    EXPECT_EQ(mTable.getElement(0).mItem, nullptr);

    // Gone: nothing holds it any more.
    mTable.deleteItem(first, mHeap);
    // A third release of a freed item finds no entry and unloads nothing.
    EXPECT_EQ(gUnloads, 1);
    // Letter case counts.
    mTable.newItem("models/lamp", mHeap);
    mTable.newItem("models/Lamp", mHeap);
    // Worked example: lamp is loaded, freed, and loaded again (2 loads), then Lamp loads as a
    // separate name (3).
    EXPECT_EQ(gLoads, 3);
}

TEST_F(RefCountTableTest, AFreedEntryIsTheNextNamesAndAFullTableRefuses)
{
    // This fills all 200 entries with loads 0 to 199.
    for (int i = 0; i < 200; ++i)
        mTable.newItem(cFxString<char>::format("name%d", i), mHeap);
    mTable.deleteItem(&gItems[5], mHeap);
    // Freeing entry 5 lets "fresh" take that entry, together with the 201st load, &gItems[200].
    EXPECT_EQ(mTable.newItem("fresh", mHeap), &gItems[200]);
    EXPECT_EQ(mTable.getElement(5).mName, "fresh");

    // Debug stream 0 is turned on and selected, so the refusal message reaches standard error,
    // where the capture reads it.
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mTable.newItem("one too many", mHeap), nullptr);
    const std::string message = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    // The table refuses before calling the loader, so the count stays at 201: the 200 fills plus
    // "fresh".
    EXPECT_EQ(gLoads, 201) << "the loader is not called";
    EXPECT_NE(message.find("\"one too many\" is not loaded"), std::string::npos) << message;
    // A name already in the table is still shared.
    EXPECT_EQ(mTable.newItem("name0", mHeap), &gItems[0]);
}

// Texture groups on the test disc through the program's tables.
class TextureGroupTableTest : public texture_files::TextureGroupTest
{
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        // The program's tables are set up after the base fixture and taken down before it.
        RefCount::init();
    }
    void TearDown() override
    {
        RefCount::deinit();
        TextureGroupTest::TearDown();
    }

    // A 16 × 16 image in four colours, through the asset tool in each of the
    // formats, as textures named after them.
    std::string writeGroup(const std::string& name, const std::vector<std::string>& formats)
    {
        const std::string base = enginetest::testScratchFile("ref_count");
        const std::string png = base + ".png";
        // The image has four quadrants of different colours. Red follows the left half, green the
        // top half, and blue whether the texel lies in the top-left or bottom-right quadrant.
        std::vector<uint8_t> rgb(16 * 16 * 3);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                uint8_t* p = &rgb[(y * 16 + x) * 3];
                p[0] = x < 8 ? 230 : 30;
                p[1] = y < 8 ? 200 : 40;
                p[2] = (x < 8) == (y < 8) ? 60 : 250;
            }
        EXPECT_TRUE(TVWritePng(png.c_str(), 16, 16, rgb.data()));
        // One group file gets one --texture per format, and each texture is named by that same
        // format string.
        std::string arguments = "group '" + base + ".TgWii'";
        for (const std::string& format : formats)
            arguments += " --texture " + format + "='" + png + ":" + format + "'";
        // The asset tool runs in the scratch folder. A non-zero status prints its error output.
        const tooltest::sRun run = tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), arguments + " --binary", base);
        EXPECT_EQ(run.mStatus, 0) << run.mErrors;
        std::ifstream in(base + ".TgWii", std::ios::binary);
        // The tool's output is copied onto the test disc under textures/. The returned @app: path
        // has no extension, and the report line shows the loader adding .TgWii itself.
        writeFile("textures/" + name + ".TgWii",
                  std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
        return "@app:textures/" + name;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(TextureGroupTableTest);
TEST_F(TextureGroupTableTest, AGroupIsSharedByNameAndRemovedWithItsLastUser)
{
    const std::string path = writeGroup("shared", {"RGBA8"});
    RefCount::tTexGroupArray& groups = *RefCount::getTexGroups();
    // Two requests share one group. Its texture RGBA8 stays findable until the second release
    // removes it.
    cHcTextureGroup* group = groups.newItem(path.c_str(), mHeap);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(groups.newItem(path.c_str(), mHeap), group);
    EXPECT_NE(cHcTexture::find(cFxName<char>("RGBA8")), nullptr);
    groups.deleteItem(group, mHeap);
    EXPECT_NE(cHcTexture::find(cFxName<char>("RGBA8")), nullptr);
    groups.deleteItem(group, mHeap);
    EXPECT_EQ(cHcTexture::find(cFxName<char>("RGBA8")), nullptr);

    // A name that does not load keeps its entry with no group, and its
    // release has nothing to remove.
    EXPECT_EQ(groups.newItem("@app:textures/none", mHeap), nullptr);
    groups.deleteItem(nullptr, mHeap);
    EXPECT_EQ(groups.getElement(0).mCount, -1);
}

TEST_F(TextureGroupTableTest, TheReportNamesEachTexturesCompression)
{
    const std::string path = writeGroup("formats", {"CMPR", "C4", "C8", "RGBA8"});
    cHcTextureGroup* group = RefCount::getTexGroups()->newItem(path.c_str(), mHeap);
    ASSERT_NE(group, nullptr);
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    // The lines are searched anywhere in the capture, so the test does not fix which of the three
    // calls writes each one.
    const int total = RefCount::debug_dumpTextureGroupInfo(group, true, true, true);
    RefCount::debug_dumpTextureGroupInfo(group, true, false, false);
    RefCount::debug_showAllTextures();
    const std::string report = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);

    // 16 × 16 texels: CMPR 4 bits, C4 4 bits, C8 8 bits, RGBA8 32 bits each.
    // (The loader keeps texture names in lower case.)
    EXPECT_EQ(total, 128 + 128 + 256 + 1024);
    // The rgba8 texture's 1024 bytes are about 0.00098 Mb, printed as 0.001. The other textures
    // round to 0.000.
    const char* const lines[] = {
        "texinfo: Texture Group @app:textures/formats.TgWii loaded\n",
        "texinfo: cmpr, width 16, height 16, depth 1, mips 1, size (mb) 0.000, compression DXT1\n",
        "texinfo: c4, width 16, height 16, depth 1, mips 1, size (mb) 0.000, compression PAL4\n",
        "texinfo: c8, width 16, height 16, depth 1, mips 1, size (mb) 0.000, compression PAL8\n",
        "texinfo: rgba8, width 16, height 16, depth 1, mips 1, size (mb) 0.001, compression NONE\n",
        "texinfo: cmpr\n",
        "0.00Mb TexGroup 0 Has 4 Textures\n\n",
        "Total 0.00Mb in textures\n",
    };
    for (const char* line : lines)
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
}

TEST(TexReplacerTest, APrefixFindsTheFirstSlotWhoseNameBeginsWithIt)
{
    cHcTexture skin;
    skin.setName(cFxName<char>("hostSkin_blue"));
    cHcTexture eyes;
    eyes.setName(cFxName<char>("eyes"));
    cHcTexture replacement;
    replacement.setName(cFxName<char>("hostSkin_red"));
    cHcExplicitStateMaterial material;
    material.mTextureCount = 3;
    // Slot 0 is empty, so the search has to get past a null slot.
    material.mTextures[0] = nullptr;
    material.mTextures[1] = &eyes;
    material.mTextures[2] = &skin;

    // A prefix matches only from the start of a name and only in the same letter case. A prefix
    // longer than the name (hostSkin_blue2), in a different case (HostSkin), or not at the start
    // (eyes_) fails.
    const struct
    {
        const char* prefix;
        bool found;
    } cases[] = {
        {"hostSkin", true},  {"hostSkin_blue", true}, {"hostSkin_blue2", false},
        {"HostSkin", false}, {"eyes_", false},
    };
    for (const auto& c : cases)
    {
        // Each search uses a fresh replacer.
        Graphics::cTexReplacer replacer;
        EXPECT_EQ(replacer.findTexture(material, c.prefix), c.found) << c.prefix;
    }

    // A replacer whose search failed changes nothing when asked to replace.
    Graphics::cTexReplacer none;
    none.findTexture(material, "longer than any name");
    none.replaceWith(replacement);
    EXPECT_EQ(material.mTextures[2], &skin);

    Graphics::cTexReplacer replacer;
    // The prefix host matches only slot 2. Replacing writes that slot and leaves eyes in slot 1.
    ASSERT_TRUE(replacer.findTexture(material, "host"));
    EXPECT_EQ(replacer.getSlot(), 2);
    replacer.replaceWith(replacement);
    EXPECT_EQ(material.mTextures[2], &replacement);
    EXPECT_EQ(material.mTextures[1], &eyes);
}

} // namespace
