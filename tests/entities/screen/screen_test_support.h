// The set-up of the screen entity tests: the entity fixture over a fresh
// 640 × 448 display with the program's draw interface, heaps whose use can
// be read back, and helpers for the graphics stand-in's call record and
// RGBA8 images.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/memory/heaps/dynamic_heap.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_resolver.h"
#include "tests/entities/entity_test_support.h"
#include "tests/render/draw_fixture.h"

namespace screentest
{

// The graphics stand-in's record while `calls` runs.
template <typename tCalls> std::vector<std::string> recordedCalls(tCalls&& calls)
{
    GXHostSetRecording(true);
    calls();
    std::vector<std::string> record;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        record.emplace_back(GXHostRecordedCall(i));
    GXHostSetRecording(false);
    return record;
}

// The calls of the record whose text starts with the prefix.
inline std::vector<std::string> callsStartingWith(const std::vector<std::string>& record, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& call : record)
        if (call.compare(0, prefix.size(), prefix) == 0)
            found.push_back(call);
    return found;
}

// Texel (x, y) of a tiled RGBA8 image `width` texels wide, as r, g, b, a.
inline std::array<uint8_t, 4> texelAt(const uint8_t* image, int width, int x, int y)
{
    const int tilesPerRow = (width + 3) / 4;
    const uint8_t* tile = image + ((y / 4) * tilesPerRow + x / 4) * 64;
    const int i = (y % 4) * 4 + x % 4;
    return {tile[2 * i + 1], tile[32 + 2 * i], tile[32 + 2 * i + 1], tile[2 * i]};
}

inline std::array<uint8_t, 4> efbAt(int x, int y)
{
    std::array<uint8_t, 4> rgba{};
    uint32_t depth = 0;
    GXHostPeekEfb(static_cast<uint32_t>(x), static_cast<uint32_t>(y), rgba.data(), &depth);
    return rgba;
}

// A registered RGBA8 texture of four quadrants: red (top left), green (top
// right), blue (bottom left) and white. Both sides must be multiples of 8.
class cTestTexture
{
public:
    cTestTexture(const char* name, int width, int height) : mPixels(size_t(width) * size_t(height) * 4 + 32)
    {
        uint8_t* image = aligned();
        const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        const int tilesPerRow = width / 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int quadrant = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
                uint8_t* tile = image + ((y / 4) * tilesPerRow + x / 4) * 64;
                const int i = (y % 4) * 4 + x % 4;
                tile[2 * i] = 255;
                tile[2 * i + 1] = colours[quadrant][0];
                tile[32 + 2 * i] = colours[quadrant][1];
                tile[32 + 2 * i + 1] = colours[quadrant][2];
            }
        cHcTextureDataWii& platform = mData.getPlatformData();
        platform.mImageData = image;
        platform.mImageDataSize = width * height * 4;
        platform.mImageFormat = HC_IMAGE_FORMAT_COLA8888;
        mTexture.setDataPointer(&mData);
        mTexture.setWidth(uint32_t(width));
        mTexture.setHeight(uint32_t(height));
        mTexture.setName(cFxName<char>(name));
        cHcTexture::getDefaultResolver().addTexture(&mTexture);
    }
    ~cTestTexture()
    {
        cHcTexture::getDefaultResolver().removeTexture(&mTexture);
        mTexture.detachData();
        mData.getPlatformData().mImageData = nullptr;
    }
    cHcTexture& get() { return mTexture; }

private:
    uint8_t* aligned()
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(mPixels.data());
        return mPixels.data() + ((32 - at % 32) % 32);
    }

    std::vector<uint8_t> mPixels;
    cHcTextureData mData;
    cHcTexture mTexture;
};

// A general heap whose used bytes tell what is still allocated.
class cCountedHeap
{
public:
    explicit cCountedHeap(const char* name, int size = 4 << 20)
    {
        mParent.init(name, size * 2);
        mHeap.init(name, &mParent, size);
    }
    ~cCountedHeap()
    {
        mHeap.shutdown();
        mParent.shutdown();
    }
    cFxMemoryHeap& get() { return mHeap; }
    int used() const { return mHeap.getUsedBytes(); }

private:
    cFxMemoryHeapPassThru mParent;
    cFxMemoryHeapDynamic mHeap;
};

class cScreenTest : public entitytest::cEntityTest
{
protected:
    void SetUp() override
    {
        startTestDisplay();
        draw().init();
        draw().mWii.setPrimitiveProjection(0.0f, -1.0f);
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        draw().stopRecording();
        Entity::cIterator it(mLevel);
        while (it.next())
        {
            (*it)->unloadAssets();
            (*it)->destroy();
        }
        draw().shutdown();
        stopTestDisplay();
    }

    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }

    // The table g_level.<name> = table, then the entity the factory's create
    // function makes of it.
    template <class tEntity> tEntity* make(const char* name, const std::string& table)
    {
        entitytest::run(mScript, std::string("g_level = g_level or {} g_level.") + name + " = " + table);
        return static_cast<tEntity*>(
            tEntity::createFromLua(mLevel, mScript, cFxString<char>("g_level/") + name, nullptr));
    }

    // The draw interface's log while `drawing` runs.
    template <typename tDraw> std::vector<sHcDrawRecord> drawRecords(tDraw&& drawing)
    {
        draw().startRecording();
        drawing();
        std::vector<sHcDrawRecord> records = draw().getRecords();
        draw().stopRecording();
        return records;
    }

    static std::vector<sHcDrawRecord> only(const std::vector<sHcDrawRecord>& records, eHcDrawCall call)
    {
        std::vector<sHcDrawRecord> found;
        for (const sHcDrawRecord& record : records)
            if (record.mCall == call)
                found.push_back(record);
        return found;
    }
};

} // namespace screentest
