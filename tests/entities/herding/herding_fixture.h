// The herding game's tests: a full "chickenRun" table (two coops side by
// side, the second from x 300 of the field), the entity made from it after
// the test's changes, a scripted pointer per channel, and named textures
// registered for drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/herding/chicken_run.h"
#include "foundation/maths/random.h"
#include "render/textures/image_format.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_resolver.h"
#include "tests/entities/entity_test_support.h"

namespace herdingtest
{

using Chicken = Entity::cChickenRun::SChicken;
using Coop = Entity::cChickenRun::SCoop;
using Dog = Entity::cChickenRun::SBowWow;

// Coop k + 1: its collision origin at (300 k, 0) of the field, the hut
// above the door at x 80 to 112, y 40 to 100 (field), the door facing down.
inline const char* const kTable = R"(
g_level = { run = {
    maxNumChickens = 8, startNumChickens = 4,
    numFramesInWalkCycle = 4, lengthOfEachWalkCycleFrame = 0.1, walkCycleImageCommonName = "walk",
    walkCycleIdleFrame = 1,
    numFramesInScaredWalkCycle = 3, lengthOfEachScaredWalkCycleFrame = 0.05,
    scaredWalkCycleImageCommonName = "scared", shadowTextureName = "shadow",
    lockLevel = -1, drawDebugInfo = false, respawnBaseTime = 2, respawnRandomTime = 2,
    maxFlockDist = 40, maxThreatDist = 90,
    bounds = { x = 0, y = 0, w = 640, h = 448 },
    spawnArea = { x = 200, y = 250, w = 200, h = 120 }, percentageChanceToSpawnInPriorityArea = 50,
    texName = "ref", numCoops = 2, numPlayers = 1, coopBaseX = 12, coopBaseY = 12,
    intoCoopParticleName = "coopFeathers",
    running = true, visible = true, padMask = 0,
} }
for k = 1, 2 do
    g_level.run["coop" .. k] = {
        x = 300 * (k - 1), y = 0,
        hutBox = { x = 80, y = 40, w = 32, h = 60 },
        ramp = { x = 80, y = 100, w = 32, h = 30 },
        entranceCircle = { x = 96, y = 140, r = 14 },
        entranceAttractPoint = { x = 96, y = 115 },
        hutAttractPoint = { x = 96, y = 60 },
        finishPoint = { x = 96, y = 70 },
        coopBounds = { x = 0, y = 0, w = 258, h = 141 },
        entranceDirection = { x = 0, y = -1 },
    }
end
)";

// A pointer per channel; channels not set are off the screen.
struct sPointers
{
    struct sPointer
    {
        int x = 0;
        int y = 0;
        bool valid = false;
    } channel[4];
    std::vector<unsigned int> asked;
    bool controller = true;

    static sPointers*& current()
    {
        static sPointers* pointers = nullptr;
        return pointers;
    }
    static bool source(unsigned int channel, int& x, bool& xValid, int& y, bool& yValid)
    {
        sPointers* p = current();
        p->asked.push_back(channel);
        if (!p->controller)
            return false;
        x = p->channel[channel].x;
        y = p->channel[channel].y;
        xValid = yValid = p->channel[channel].valid;
        return true;
    }
};

class cHerdingTest : public entitytest::cEntityTest
{
protected:
    cHerdingTest()
    {
        FxSRand(1);
        entitytest::run(mScript, kTable);
        sPointers::current() = &mPointers;
        Entity::cChickenRun::setPointerSource(&sPointers::source);
    }
    ~cHerdingTest() override
    {
        Entity::cChickenRun::setPointerSource(nullptr);
        sPointers::current() = nullptr;
    }

    // The entity "g_level/run" from the table as the test left it, its
    // first chickens placed as its first update places them.
    Entity::cChickenRun& make()
    {
        auto* run = Entity::iEntity::create<Entity::cChickenRun>(nullptr, mLevel, Entity::cChickenRun::Type,
                                                                 cFxString<char16_t>(u"g_level/run"), mScript);
        run->placeStartingChickens();
        return *run;
    }

    std::string lua(const std::string& expression) { return entitytest::eval(mScript, expression); }

    sPointers mPointers;
};

// Textures registered by name with the default resolver, of 32-bit texels
// set one by one; removed again at the end of the test.
class cTestTextures
{
public:
    cTestTextures() { cHcTexture::getDefaultResolver().initHash(); }
    ~cTestTextures()
    {
        for (auto& t : mTextures)
            cHcTexture::getDefaultResolver().removeTexture(t->texture.get());
    }

    // A texture of one colour; `paint` may change it texel by texel.
    cHcTexture& add(const char* name, uint32_t width, uint32_t height, const uint8_t rgba[4])
    {
        auto t = std::make_unique<sEntry>();
        t->width = width;
        t->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        auto* data = new cHcTextureData();
        data->setMipCount(1);
        data->getPlatformData().mImageData = t->pixels.data();
        data->getPlatformData().mImageFormat = HC_IMAGE_FORMAT_COLA8888;
        t->texture = std::make_unique<cHcTexture>();
        t->texture->setData(*data);
        t->texture->setWidth(width);
        t->texture->setHeight(height);
        t->texture->setName(cFxName<char>(name));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                paint(*t, x, y, rgba);
        cHcTexture::getDefaultResolver().addTexture(t->texture.get());
        mTextures.push_back(std::move(t));
        return *mTextures.back()->texture;
    }

    // Texel (x, y) of the last texture added, in the processor's tiled
    // layout of 4 × 4 blocks (alpha and red, then green and blue).
    void set(uint32_t x, uint32_t y, const uint8_t rgba[4]) { paint(*mTextures.back(), x, y, rgba); }

private:
    struct sEntry
    {
        uint32_t width = 0;
        std::vector<uint8_t> pixels;
        std::unique_ptr<cHcTexture> texture;
    };
    static void paint(sEntry& t, uint32_t x, uint32_t y, const uint8_t rgba[4])
    {
        const size_t block = static_cast<size_t>((y / 4) * (t.width / 4) + x / 4) * 64;
        const size_t texel = static_cast<size_t>((y % 4) * 4 + x % 4) * 2;
        t.pixels[block + texel] = rgba[3];
        t.pixels[block + texel + 1] = rgba[0];
        t.pixels[block + 32 + texel] = rgba[1];
        t.pixels[block + 32 + texel + 1] = rgba[2];
    }

    std::vector<std::unique_ptr<sEntry>> mTextures;
};

} // namespace herdingtest
