// The fog entity: what its renders hand the draw interface, and when it
// reads its table again.

#include "entities/effects/effect_fog.h"

#include <gtest/gtest.h>

#include <string>

#include "entities/factory.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

class EffectFogTest : public entitytest::cGoldenTest
{
protected:
    // Builds a level table that lists fog in creationOrder and creates its entities through the
    // factory. The pointer is null when no cEffectFog named fog was made, which callers assert.
    Entity::cEffectFog* make(const std::string& keys)
    {
        run(mScript, "g_level = { data = { creationOrder = { { name = 'fog' } } }, fog = { cppType = 'effectFog', " +
                         keys + " } }");
        Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", nullptr);
        return dynamic_cast<Entity::cEffectFog*>(mLevel.contains("fog"));
    }
    // One render (or reflection render) in a frame; the setFog records.
    std::vector<sHcDrawRecord> render(Entity::cEffectFog& fog, bool reflected = false)
    {
        draw->beginScene();
        // The view port is applied before recording starts; only records made during the fog's
        // render are filtered.
        mView.apply(*draw, true);
        draw->startRecording();
        if (reflected)
            fog.renderReflected();
        else
            fog.render();
        std::vector<sHcDrawRecord> fogs;
        // Only setFog records are kept; the render's other draw calls are dropped.
        for (const sHcDrawRecord& record : draw->getRecords())
            if (record.mCall == eHcDrawCall::setFog)
                fogs.push_back(record);
        draw->stopRecording();
        draw->endScene();
        return fogs;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(EffectFogTest);
TEST_F(EffectFogTest, AnActiveFogSetsItsDistancesAndColour)
{
    Entity::cEffectFog* fog =
        make("isActive = true, startDistance = 10, endDistance = 40, colour = { r = 0.5, g = 0.25, b = 1, a = 1 }");
    ASSERT_NE(fog, nullptr);
    // Normal and reflection renders must give the same fog: one setFog switched on, the table's
    // colour, and start and end 10 and 40.
    for (bool reflected : {false, true})
    {
        const std::vector<sHcDrawRecord> fogs = render(*fog, reflected);
        ASSERT_EQ(fogs.size(), 1u);
        EXPECT_TRUE(fogs[0].mFlag);
        EXPECT_EQ(fogs[0].mColour.mR, 0.5f);
        EXPECT_EQ(fogs[0].mColour.mG, 0.25f);
        EXPECT_EQ(fogs[0].mColour.mB, 1.0f);
        EXPECT_EQ(draw->mWii.mFogStart, 10.0f);
        EXPECT_EQ(draw->mWii.mFogEnd, 40.0f);
        EXPECT_TRUE(draw->mFogEnabled);
    }
}

TEST_F(EffectFogTest, AnInactiveFogSwitchesFogOffInEveryRenderAndKeepsItsDistances)
{
    Entity::cEffectFog* fog = make("writeToCppFrequency = 1, isActive = true, startDistance = 10, endDistance = 40");
    fog->update(0, 0);
    run(mScript, "g_level.fog.isActive = false g_level.fog.startDistance = 1 g_level.fog.endDistance = 2");
    // This update reads isActive = false, but it does not take the distances 1 and 2 written with
    // it, so they stay 10 and 40.
    fog->update(0, 0);
    EXPECT_FALSE(fog->getIsActive());
    EXPECT_EQ(fog->getStartDistance(), 10.0f);
    EXPECT_EQ(fog->getEndDistance(), 40.0f);
    for (bool reflected : {false, true})
    {
        // mFogEnabled is forced on first, so each render must switch it off itself.
        draw->mFogEnabled = true;
        const std::vector<sHcDrawRecord> fogs = render(*fog, reflected);
        ASSERT_EQ(fogs.size(), 1u);
        EXPECT_FALSE(fogs[0].mFlag);
        EXPECT_FALSE(draw->mFogEnabled);
        EXPECT_EQ(draw->mWii.mFogStart, 10.0f);
    }
}

TEST_F(EffectFogTest, AMissingOrMistypedSwitchReadsOff)
{
    // A missing isActive, the number 1 and the string 'true' each leave fog off. A fog created off
    // also takes no start distance, which stays 0.
    for (const char* keys : {"startDistance = 1, endDistance = 2", "isActive = 1, startDistance = 1",
                             "isActive = 'true', startDistance = 1"})
    {
        SCOPED_TRACE(keys);
        Entity::cEffectFog* fog = make(keys);
        ASSERT_NE(fog, nullptr);
        EXPECT_FALSE(fog->getIsActive());
        EXPECT_EQ(fog->getStartDistance(), 0.0f);
        fog->destroy();
    }
}

TEST_F(EffectFogTest, AColourWithoutAlphaIsIgnored)
{
    Entity::cEffectFog* fog =
        make("writeToCppFrequency = 1, isActive = true, startDistance = 1, endDistance = 2, "
             "colour = { r = 0.5, g = 0.5, b = 0.5, a = 1 }");
    // The new colour has no a, so the whole colour is ignored: x and w stay 0.5 and 1 instead of x
    // taking r = 1.
    run(mScript, "g_level.fog.colour = { r = 1, g = 0, b = 0 }");
    fog->update(0, 0);
    EXPECT_EQ(fog->getColour().x, 0.5f);
    EXPECT_EQ(fog->getColour().w, 1.0f);
}

TEST_F(EffectFogTest, ANewStartDistanceAppliesWhenTheFrequencySaysSo)
{
    struct
    {
        int frequency;
        bool writeNow;
        float expected;
    } cases[] = {
        {1, false, 5.0f}, // every frame
        {0, false, 1.0f}, // only at creation
        {3, false, 1.0f}, // not asked this frame
        {3, true, 5.0f},  // asked
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        Entity::cEffectFog* fog = make("writeToCppFrequency = " + std::to_string(c.frequency) +
                                       ", isActive = true, startDistance = 1, endDistance = 20");
        run(mScript, std::string("g_level.fog.startDistance = 5 g_level.fog.writeToCppNow = ") +
                         (c.writeNow ? "true" : "false"));
        fog->update(0, 0);
        // The render shows which start distance reached the draw interface.
        render(*fog);
        EXPECT_EQ(draw->mWii.mFogStart, c.expected);
        if (c.writeNow)
        {
            // Taking the request writes writeToCppNow back to false in the table.
            EXPECT_EQ(entitytest::eval(mScript, "g_level.fog.writeToCppNow"), "false");
            // The request is taken once.
            run(mScript, "g_level.fog.startDistance = 7");
            // With frequency 3 and no fresh request, this update does not read 7, so the distance
            // stays 5.
            fog->update(0, 0);
            EXPECT_EQ(fog->getStartDistance(), 5.0f);
        }
        fog->destroy();
    }
}

TEST_F(EffectFogTest, ItsPrioritiesAndRenderFlagStayAsCreated)
{
    Entity::cEffectFog* fog =
        make("writeToCppFrequency = 1, renderPriority = 2, isActive = true, startDistance = 1, endDistance = 2");
    // Both keys change after creation and are read every frame, yet the priority stays 2 and the
    // render flag on, so they are taken only at creation.
    run(mScript, "g_level.fog.renderPriority = 9 g_level.fog.doCppRender = false");
    fog->update(0, 0);
    EXPECT_EQ(fog->getRenderPriority(), 2);
    EXPECT_TRUE(fog->getIsToBeRendered());
}

} // namespace
