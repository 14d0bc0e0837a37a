// Texture groups read from files: the file's path, the texture registry and
// its look-up by name, removal, and the refusal of damaged files.

#include "render/textures/texture_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_resolver.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using texture_files::groupXml;
using texture_files::sTexture;
using texture_files::TextureGroupTest;
using texture_files::xmlToBinary;

sTexture indexedTexture()
{
    sTexture t;
    t.mName = "Font";
    t.mFormat = u"HC_IMAGE_FORMAT_PAL8";
    t.mTopSize = 32;
    t.mPixels = std::vector<unsigned char>(32, 0x03);
    t.mPalette = true;
    return t;
}

cHcTexture* findTexture(const char* name)
{
    return cHcTexture::find(cFxName<char>(name));
}

// Must show: a group in the XML object stream and the same group converted
// to the binary stream load alike; names are registered in lower case.
ENGINE_TEST_SUITE_STARTS_THREADS(TextureGroupTest);
TEST_F(TextureGroupTest, LoadsFromTheXmlStreamAndItsBinaryConversion)
{
    sTexture sky;
    sky.mName = "Sky";
    const std::vector<unsigned char> xml = groupXml({sky, indexedTexture()});
    const std::vector<unsigned char> binary = xmlToBinary(xml);
    ASSERT_EQ(std::string(xml.begin(), xml.begin() + 5), "<?xml");
    ASSERT_EQ(std::string(binary.begin(), binary.begin() + 4), "SERZ");
    writeFile("textures/Xml.TgWii", xml);
    writeFile("textures/Binary.TgWii", binary);

    for (const char* name : {"textures/Xml", "textures/Binary"})
    {
        SCOPED_TRACE(name);
        cHcTextureGroup* group = load(name);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getName().asString(),
                  cFxString<char>((std::string("@app:") + name + ".TgWii").c_str()));
        ASSERT_EQ(group->getTextureCount(), 2);

        const cHcTexture* first = group->getTexture(0);
        EXPECT_EQ(first->getName(), cFxString<char>("sky"));
        EXPECT_EQ(first->getWidth(), 8u);
        EXPECT_EQ(first->getHeight(), 4u);
        const cHcTextureDataWii& pixels = first->getData()->getPlatformData();
        EXPECT_EQ(pixels.mImageFormat, HC_IMAGE_FORMAT_COLA8888);
        ASSERT_EQ(pixels.mImageDataSize, 128);
        EXPECT_EQ(std::memcmp(pixels.mImageData, sky.mPixels.data(), 128), 0);
        EXPECT_EQ(pixels.mPaletteData, nullptr);
        EXPECT_EQ(first->getData()->getPalette(), nullptr); // never set, as the constructor left it

        const cHcTexture* second = group->getTexture(1);
        EXPECT_EQ(second->getName(), cFxString<char>("font"));
        const cHcTextureDataWii& indexed = second->getData()->getPlatformData();
        EXPECT_EQ(indexed.mImageFormat, HC_IMAGE_FORMAT_PAL8);
        EXPECT_EQ(indexed.mPaletteFormat, HC_IMAGE_FORMAT_COLA5551);
        EXPECT_EQ(indexed.mPaletteEntries, 16);
        ASSERT_EQ(indexed.mPaletteDataSize, 32);
        EXPECT_EQ(std::memcmp(indexed.mPaletteData, indexedTexture().mPaletteBytes.data(), 32), 0);
        // The palette record was a temporary of the load and is gone.
        EXPECT_EQ(second->getData()->getPalette(), nullptr);
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        cHcTexture::removeGroup(group);
    }
}

// Must show: the ".TgWii" path of a group, and a second load of a loaded group.
TEST_F(TextureGroupTest, LoadingAddsTheExtensionAndRefusesAGroupLoadedAlready)
{
    writeFile("textures/Attract.TgWii", groupXml({sTexture()}));
    cHcTextureGroup* group = load("textures/Attract");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(cHcTexture::findTextureGroup(cFxPath("@app:textures/Attract.TgWii")));
    EXPECT_EQ(load("textures/Attract"), nullptr);
    EXPECT_EQ(cHcTexture::getDefaultResolver().getGroupCount(), 1);
    EXPECT_EQ(load("textures/Absent"), nullptr);
}

// Must show: the directory form of loadGroup and its separator.
TEST_F(TextureGroupTest, DirectoryAndNameFormOneAppPath)
{
    writeFile("data/MissingTexture.TgWii", groupXml({sTexture()}));
    writeFile("MissingTexture.TgWii", groupXml({sTexture()}));
    const struct
    {
        const char* directory;
        const char* path;
    } cases[] = {
        {"data", "@app:data/MissingTexture.TgWii"},
        {"data/", "@app:data/MissingTexture.TgWii"},
        {"data\\", "@app:data\\MissingTexture.TgWii"},
        {"", "@app:MissingTexture.TgWii"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.directory);
        const bool loaded = cHcTexture::loadGroup(c.directory, "MissingTexture", false);
        EXPECT_TRUE(cHcTexture::findTextureGroup(cFxPath(c.path)));
        EXPECT_EQ(loaded, cHcTexture::findTextureGroup(cFxPath(c.path)));
        cHcTexture::removeAll();
    }
}

// Must show: look-ups ignore case; of two textures of one name the one loaded
// last is found, and the other once that group is gone; after removeAll
// nothing is found and the resolver heap is gone.
TEST_F(TextureGroupTest, FindIgnoresCaseAndPrefersTheNewestTexture)
{
    EXPECT_EQ(findTexture("sky"), nullptr); // nothing was ever registered
    sTexture sky;
    sky.mName = "SKY";
    sTexture other;
    other.mName = "Clouds";
    writeFile("first.TgWii", groupXml({sky, other}));
    writeFile("second.TgWii", groupXml({sky}));
    cHcTextureGroup* first = load("first");
    cHcTextureGroup* second = load("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(findTexture("sky"), second->getTexture(0));
    EXPECT_EQ(findTexture("Sky"), second->getTexture(0));
    EXPECT_EQ(findTexture("cLOUDS"), first->getTexture(1));
    EXPECT_EQ(findTexture("rain"), nullptr);
    EXPECT_NE(first->getTexture(0)->getUID(), second->getTexture(0)->getUID());

    cHcTexture::removeGroup(second);
    EXPECT_EQ(findTexture("SKY"), first->getTexture(0));
    EXPECT_EQ(cHcTexture::getDefaultResolver().getTextureCount(), 2);

    cHcTexture::removeAll();
    EXPECT_EQ(findTexture("sky"), nullptr);
    EXPECT_EQ(findTexture("clouds"), nullptr);
    EXPECT_FALSE(cHcTexture::getDefaultResolver().isInitialised());
    EXPECT_EQ(cHcTexture::getDefaultResolver().getGroupCount(), 0);
}

// Debug data, when asked for, records each level's size and data size.
TEST_F(TextureGroupTest, DebugDataDescribesEachLevel)
{
    sTexture chain;
    chain.mWidth = 16;
    chain.mHeight = 8;
    chain.mMips = 2;
    chain.mTopSize = 640; // 16 x 8 and 8 x 4 texels of 4 bytes
    chain.mPixels.assign(640, 0x22);
    writeFile("debug.TgWii", groupXml({chain}));
    cHcTextureGroup* group = cHcTexture::loadGroup(cFxString<char>("@app:debug"), &mHeap, &mMem2, true);
    ASSERT_NE(group, nullptr);
    const sHcTextureDebugData* debug = group->getTexture(0)->getDebugData();
    ASSERT_NE(debug, nullptr);
    ASSERT_EQ(debug->mMipCount, 2);
    EXPECT_EQ(debug->mFormat, HC_IMAGE_FORMAT_COLA8888);
    EXPECT_EQ(debug->mWidths[1], 8u);
    EXPECT_EQ(debug->mHeights[1], 4u);
    EXPECT_EQ(debug->mDataSizes[0], 512u);
    EXPECT_EQ(debug->mDataSizes[1], 128u);
}

// Removing a group that is not loaded changes nothing.
TEST_F(TextureGroupTest, RemovingAnUnknownGroupDoesNothing)
{
    writeFile("kept.TgWii", groupXml({sTexture()}));
    ASSERT_NE(load("kept"), nullptr);
    cHcTextureGroup stranger;
    cHcTexture::removeGroup(&stranger);
    cHcTexture::removeGroup(nullptr);
    EXPECT_EQ(cHcTexture::getDefaultResolver().getGroupCount(), 1);
    EXPECT_NE(findTexture("sky"), nullptr);
}

// The error line the last refusal wrote.
class RefusalTest : public TextureGroupTest
{
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        mLine[0] = '\0';
        cDebugStream::setStreamEnabled(cDebugStream::stream, true);
        cDebugStream::setStreamBuffer(cDebugStream::stream, mLine, sizeof(mLine));
    }
    void TearDown() override
    {
        cDebugStream::setStreamBuffer(cDebugStream::stream, nullptr, 0);
        TextureGroupTest::TearDown();
    }
    char mLine[1024];
};

// Fixture for a mended fault: a damaged group file ended the program in the
// loader, or loaded textures whose pixels binding would read beyond their
// data. Now it is refused with a message naming the file, and nothing of it
// stays registered or allocated.
ENGINE_TEST_SUITE_STARTS_THREADS(RefusalTest);
TEST_F(RefusalTest, DamagedFilesAreRefusedAndRegisterNothing)
{
    const std::vector<unsigned char> good = groupXml({sTexture(), indexedTexture()});
    const std::vector<unsigned char> goodBinary = xmlToBinary(good);
    sTexture tooManyMips;
    tooManyMips.mMips = 13;
    sTexture shortPixels;
    shortPixels.mTopSize = 64;
    shortPixels.mPixels.resize(64);
    sTexture noPixels;
    noPixels.mTopSize = 0;
    sTexture noPalette = indexedTexture();
    noPalette.mPalette = false;
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"truncated xml", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), ""},
        {"truncated binary", std::vector<unsigned char>(goodBinary.begin(), goodBinary.begin() + 60), ""},
        {"not a stream", {'P', 'K', 3, 4, 0, 0, 0, 0}, "Not a serialized file"},
        {"wrong root", groupXml({sTexture()}, "cHcTextureData"), "root is a cHcTextureData"},
        {"thirteen mips", groupXml({sTexture(), tooManyMips}), "at most 12 mip levels"},
        {"short pixels", groupXml({sTexture(), shortPixels}),
         "needs 128 bytes of pixel data, the file has 64"},
        {"no pixels", groupXml({noPixels}), "texture 0 has no pixel data"},
        {"no palette", groupXml({noPalette}), "colour-indexed without a palette"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("damaged/") + c.name;
        writeFile(file + ".TgWii", c.bytes);
        const int usedBefore = mHeap.getUsedBytes();
        mLine[0] = '\0';
        EXPECT_EQ(load(file), nullptr);
        const std::string line = mLine;
        EXPECT_NE(line.find("Texture group \"@app:" + file + ".TgWii\" refused"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(cHcTexture::getDefaultResolver().getGroupCount(), 0);
        EXPECT_EQ(cHcTexture::getDefaultResolver().getTextureCount(), 0);
        EXPECT_EQ(findTexture("sky"), nullptr);
        EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
        EXPECT_EQ(mHeap.getUsedBytes(), usedBefore);
    }
    // The refusals left the loader as it was.
    writeFile("damaged/repaired.TgWii", good);
    EXPECT_NE(load("damaged/repaired"), nullptr);
}

// A record's declared size (the top level's IsTopMipLevel, a palette's
// NumEntries, the image's size) beyond the bytes its blob holds, by one byte
// and by far, in both stream forms: refused with a message naming the file,
// nothing registered and no temporaries left. The block is sized by the
// declared count, so a short blob used to load silently and draw zeros.
TEST_F(RefusalTest, CountsBeyondTheDataAreRefused)
{
    const auto topLevel = [](std::uint32_t declared, std::size_t held)
    {
        sTexture t;
        t.mTopSize = declared;
        t.mPixels.resize(held, 0x5A);
        return t;
    };
    const auto palette = [](std::uint32_t entries, std::size_t held)
    {
        sTexture t = indexedTexture();
        t.mPaletteEntries = entries;
        t.mPaletteBytes.resize(held, 0x11);
        return t;
    };
    const auto image = [](std::uint32_t side, std::uint32_t bytes)
    {
        sTexture t;
        t.mWidth = side;
        t.mHeight = side;
        t.mTopSize = bytes;
        t.mPixels.resize(bytes, 0x5A);
        return t;
    };
    const struct
    {
        const char* name;
        sTexture texture;
        const char* reason;
    } cases[] = {
        {"top level one byte short", topLevel(128, 127),
         "declares 128 bytes of pixel data (IsTopMipLevel), the file holds 127"},
        {"top level far short", topLevel(4096, 64),
         "declares 4096 bytes of pixel data (IsTopMipLevel), the file holds 64"},
        {"palette one byte short", palette(16, 31),
         "declares a palette of 16 entries (32 bytes), the file holds 31 bytes"},
        {"palette far short", palette(256, 32),
         "declares a palette of 256 entries (512 bytes), the file holds 32 bytes"},
        {"image one byte short", topLevel(127, 127), "needs 128 bytes of pixel data, the file has 127"},
        {"image far short", image(1024, 64), "needs 4194304 bytes of pixel data, the file has 64"},
    };
    for (const auto& c : cases)
    {
        for (const bool binary : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", xml"));
            const std::string file = std::string("short/") + c.name + (binary ? " binary" : "");
            const std::vector<unsigned char> xml = groupXml({sTexture(), c.texture});
            writeFile(file + ".TgWii", binary ? xmlToBinary(xml) : xml);
            const int usedBefore = mHeap.getUsedBytes();
            mLine[0] = '\0';
            EXPECT_EQ(load(file), nullptr);
            const std::string line = mLine;
            EXPECT_NE(line.find("Texture group \"@app:" + file + ".TgWii\" refused: texture 1 "),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            EXPECT_EQ(cHcTexture::getDefaultResolver().getGroupCount(), 0);
            EXPECT_EQ(findTexture("sky"), nullptr);
            EXPECT_EQ(cHcTemporary::mList.mHead, nullptr);
            EXPECT_EQ(mHeap.getUsedBytes(), usedBefore);
        }
    }
    // The same records at their exact sizes load.
    const sTexture exact[] = {topLevel(128, 128), palette(16, 32), palette(256, 512), image(16, 1024)};
    int index = 0;
    for (const sTexture& texture : exact)
    {
        for (const bool binary : {false, true})
        {
            const std::string file = "exact/" + std::to_string(index++);
            const std::vector<unsigned char> xml = groupXml({texture});
            writeFile(file + ".TgWii", binary ? xmlToBinary(xml) : xml);
            EXPECT_NE(load(file), nullptr) << file << ": " << mLine;
            cHcTexture::removeAll();
        }
    }
}

// A group holds 512 textures; a file with 513 is refused. The registry holds
// 1,024 textures, so a group that would take it beyond is refused too.
TEST_F(RefusalTest, CapacitiesAreCheckedWithAMessage)
{
    std::vector<sTexture> full(cHcTextureGroup::kMaxTextures);
    writeFile("capacity/full.TgWii", groupXml(full));
    writeFile("capacity/again.TgWii", groupXml(full));
    full.push_back(sTexture());
    writeFile("capacity/over.TgWii", groupXml(full));
    writeFile("capacity/one.TgWii", groupXml({sTexture()}));

    EXPECT_EQ(load("capacity/over"), nullptr);
    EXPECT_NE(std::string(mLine).find("A texture group holds at most 512 textures"), std::string::npos)
        << mLine;
    cHcTextureGroup* group = load("capacity/full");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getTextureCount(), 512);
    ASSERT_NE(load("capacity/again"), nullptr);
    EXPECT_EQ(load("capacity/one"), nullptr);
    EXPECT_NE(std::string(mLine).find("do not fit the texture registry"), std::string::npos) << mLine;
    EXPECT_EQ(cHcTexture::getDefaultResolver().getTextureCount(), 1024);
}

// The registry is shared with the thread that loads: look-ups run while
// another thread loads and removes groups (the thread sanitizer build checks
// the locking).
TEST_F(TextureGroupTest, LookUpsRunWhileAnotherThreadLoads)
{
    cHcTexture::setThreadSafety(true);
    writeFile("threads/a.TgWii", groupXml({sTexture()}));
    std::atomic<bool> lookingUp{false};
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            // The loads start once look-ups are running, so the two overlap
            // however the threads are scheduled.
            while (!lookingUp)
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i)
            {
                cHcTextureGroup* group = load("threads/a");
                if (group != nullptr)
                    cHcTexture::removeGroup(group);
            }
            done = true;
        });
    // Only the look-up itself: a texture found may be removed at once by the
    // other thread, and its owner would not remove it while it is drawn.
    do
    {
        findTexture("SKY");
        lookingUp = true;
    } while (!done);
    loader.join();
    EXPECT_EQ(findTexture("sky"), nullptr);
    cHcTexture::setThreadSafety(false);
}

} // namespace
