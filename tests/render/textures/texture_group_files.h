#pragma once

// Texture-group files built in the tests: a description of each texture, the
// chunk sequence a group file holds (written through either object stream),
// a converter from one stream to the other, and a test fixture that gives the
// loader its heaps and a disc to read from.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/text/name.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/values/variant.h"
#include "reflection/streams/xml_stream.h"
#include "render/textures/image_format.h"
#include "render/textures/texture.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/reflection/memory_file.h"
#include "tools/asset/texture_group_writer.h"

namespace texture_files
{

// One texture of a group file. The pixel block sits on level 0 and holds
// `topSize` bytes unless `pixels` says otherwise; levels after the first are
// described but receive nothing.
struct sTexture
{
    std::string mName = "sky";
    std::uint32_t mWidth = 8;
    std::uint32_t mHeight = 4;
    const char16_t* mFormat = u"HC_IMAGE_FORMAT_COLA8888";
    int mMips = 1;
    std::uint32_t mTopSize = 128;
    std::vector<unsigned char> mPixels = std::vector<unsigned char>(128, 0x5A);
    bool mPalette = false;
    const char16_t* mPaletteFormat = u"HC_IMAGE_FORMAT_COLA5551";
    std::uint32_t mPaletteEntries = 16;
    std::vector<unsigned char> mPaletteBytes = std::vector<unsigned char>(32, 0x11);
};

inline cDeltaVariant value(const char* type, const std::u16string& text)
{
    cDeltaVariant v{cDeltaType(cFxName<char>(type))};
    v.assignString(cFxString<char16_t>(text.c_str()));
    return v;
}

inline std::u16string number(unsigned long long n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

inline void begin(cDeltaSerializationStream& s, const char* name, int children)
{
    s.writeBeginParentChunk(cFxName<char>(name), 0, children);
}

inline void end(cDeltaSerializationStream& s, const char* name)
{
    s.writeEndParentChunk(cFxName<char>(name));
}

inline void writeTexture(cDeltaSerializationStream& s, const sTexture& t)
{
    begin(s, "cHcTexture", 6);
    s.writeValueChunk(cFxName<char>("Width"), value("sUInt32", number(t.mWidth)));
    s.writeValueChunk(cFxName<char>("Height"), value("sUInt32", number(t.mHeight)));
    s.writeValueChunk(cFxName<char>("Depth"), value("sUInt32", u"1"));
    s.writeValueChunk(cFxName<char>("CubeMap"), value("sDeltaBool", u"false"));
    s.writeValueChunk(cFxName<char>("Name"),
                      value("cDeltaString", std::u16string(t.mName.begin(), t.mName.end())));
    begin(s, "Data", 1);
    begin(s, "cHcTextureData", t.mPalette ? 2 : 1);
    begin(s, "Mip", t.mMips);
    for (int level = 0; level < t.mMips; ++level)
    {
        const bool top = level == 0;
        begin(s, "cHcImageWii", top ? 6 : 5);
        s.writeValueChunk(cFxName<char>("Format"), value("eHcImageFormat", t.mFormat));
        s.writeValueChunk(cFxName<char>("Width"), value("sUInt16", number(t.mWidth >> level)));
        s.writeValueChunk(cFxName<char>("Height"), value("sUInt16", number(t.mHeight >> level)));
        s.writeValueChunk(cFxName<char>("IsTopMipLevel"), value("sUInt32", number(top ? t.mTopSize : 0)));
        s.writeValueChunk(cFxName<char>("MipOffset"), value("sUInt32", number(0)));
        if (top)
        {
            std::vector<unsigned char> pixels = t.mPixels;
            s.writeBlobChunk(pixels.data(), static_cast<int>(pixels.size()));
        }
        end(s, "cHcImageWii");
    }
    end(s, "Mip");
    if (t.mPalette)
    {
        begin(s, "Palette", 1);
        begin(s, "cHcPaletteWii", 3);
        s.writeValueChunk(cFxName<char>("Format"), value("eHcImageFormat", t.mPaletteFormat));
        s.writeValueChunk(cFxName<char>("NumEntries"), value("sUInt32", number(t.mPaletteEntries)));
        std::vector<unsigned char> bytes = t.mPaletteBytes;
        s.writeBlobChunk(bytes.data(), static_cast<int>(bytes.size()));
        end(s, "cHcPaletteWii");
        end(s, "Palette");
    }
    end(s, "cHcTextureData");
    end(s, "Data");
    end(s, "cHcTexture");
}

// The whole file in the XML object stream; `root` names the root class.
inline std::vector<unsigned char> groupXml(const std::vector<sTexture>& textures,
                                           const char* root = "cHcTextureGroup")
{
    cMemoryFile file;
    cDeltaXmlSerializationStream s(file);
    s.beginWriting();
    begin(s, root, 1);
    begin(s, "Texture", static_cast<int>(textures.size()));
    for (const sTexture& t : textures)
        writeTexture(s, t);
    end(s, "Texture");
    end(s, root);
    s.endWriting();
    return file.getBytes();
}

// The XML object stream converted into the binary one, by the asset tool's
// converter.
inline std::vector<unsigned char> xmlToBinary(const std::vector<unsigned char>& xml)
{
    std::vector<unsigned char> binary;
    std::string error;
    EXPECT_TRUE(Asset::objectStreamXmlToBinary(xml, binary, error)) << error;
    return binary;
}

// Gives each test a disc, heaps for its loads and an empty resolver, and
// removes every group the test leaves behind.
// Heaps that live for the whole program: the temporary records' tracking
// list keeps the dynamic heap it first saw.
inline cFxMemoryHeap& testHeap(const char* name)
{
    static std::vector<cFxMemoryHeapPassThru*> heaps;
    for (cFxMemoryHeapPassThru* heap : heaps)
        if (std::string(heap->getName()) == name)
            return *heap;
    cFxMemoryHeapPassThru* heap = new cFxMemoryHeapPassThru();
    heap->init(name, 1 << 28);
    heaps.push_back(heap);
    return *heap;
}

// Gives each test a disc, heaps for its loads and an empty resolver, and
// removes every group the test leaves behind.
class TextureGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &testHeap("TestDynamic");
        cHcTexture::removeAll();
    }

    void TearDown() override
    {
        cHcTexture::removeAll();
        gHcDynamicMemory = mSavedDynamic;
    }

    // Writes the bytes as "@app:<path>".
    void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        mEnv.writeDiscFile(path, bytes);
    }

    cHcTextureGroup* load(const std::string& name)
    {
        return cHcTexture::loadGroup(cFxString<char>(("@app:" + name).c_str()), &mHeap, &mMem2, false);
    }

    cFileTestEnvironment& mEnv = cFileTestEnvironment::get();
    cFxMemoryHeap& mHeap = testHeap("TestGroups");
    cFxMemoryHeap& mMem2 = testHeap("TestMem2");
    cFxMemoryHeap* mSavedDynamic = nullptr;
};

} // namespace texture_files
