// The lighting entity: the main rig from "lights" when the script marks it
// dirty, the HUD rig from "hudLighting", the ambient-only rig.

#include "entities/lights/lighting_info.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cLightingInfo;
using entitytest::eval;
using entitytest::run;

// The direction has length 2; after the first update the rig's light holds it as (0, -1, 0), so
// records are normalised on the way into the main rig.
const char* const kDirectional =
    "{ enabled = true, type = 'lightDirectional', direction = { x = 0, y = -2, z = 0 },\n"
    "  diffuse = { r = 1, g = 1, b = 1, a = 1 } }";
const char* const kPoint = "{ enabled = true, type = 'lightPoint', position = { x = 1, y = 2, z = 3 },\n"
                           "  diffuse = { r = 0.5, g = 0.5, b = 0.5, a = 1 } }";
const char* const kAmbient =
    "{ enabled = true, type = 'lightAmbient', colour = { r = 0.2, g = 0.2, b = 0.2, a = 1 }, intensity = 2 }";

class LightingInfoTest : public entitytest::cEntityTest
{
protected:
    // Each call replaces the whole g_level table before creating the entity from "g_level/lights",
    // so an earlier test case's records never leak into the next.
    cLightingInfo* make(const std::string& table)
    {
        run(mScript, "g_level = { lights = " + table + " }");
        return static_cast<cLightingInfo*>(
            cLightingInfo::createFromLua(mLevel, mScript, "g_level/lights", nullptr));
    }

    // Compares all four channels of a colour to within 1e-6, so scaled or script-read floats like
    // 0.4 pass despite rounding.
    static void expectColour(const cHcColour& c, float r, float g, float b, float a)
    {
        EXPECT_NEAR(c.mR, r, 1e-6f);
        EXPECT_NEAR(c.mG, g, 1e-6f);
        EXPECT_NEAR(c.mB, b, 1e-6f);
        EXPECT_NEAR(c.mA, a, 1e-6f);
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(LightingInfoTest);
TEST_F(LightingInfoTest, AnAmbientAndADirectionalRecord)
{
    cLightingInfo* info =
        make(std::string("{ maxLights = 4, lights = { ") + kAmbient + ", " + kDirectional + " } }");
    // The script table starts marked dirty, yet the rig holds no lights until update runs; that
    // update clears the flag again.
    EXPECT_EQ(eval(mScript, "g_level.lights.lightingRigDirty"), "true");
    EXPECT_EQ(info->getLightingRig().mNumLights, 0u) << "built by the first update";
    info->update(0.0f, 0.1f);
    cHcLightingRigPredetermined& rig = info->getLightingRig();
    // Ambient 0.2 × intensity 2 gives 0.4 on each colour channel and alpha 1 × 2 gives 2.
    expectColour(rig.getAmbient(), 0.4f, 0.4f, 0.4f, 2.0f);
    ASSERT_EQ(rig.mNumLights, 1u);
    const cHcLightSource& light = info->getLight(0);
    EXPECT_TRUE(light.isActive());
    EXPECT_TRUE(light.checkType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL));
    EXPECT_EQ(light.mDirection.x, 0.0f);
    EXPECT_EQ(light.mDirection.y, -1.0f);
    EXPECT_EQ(light.mDirection.z, 0.0f);
    EXPECT_EQ(rig.getBestLightByType(0, cHcLightSource::LIGHT_TYPE_DIRECTIONAL), &light);
    EXPECT_EQ(eval(mScript, "g_level.lights.lightingRigDirty"), "false");
    // No hudRenderPriority key is set here, so 10 is the value used when the table leaves it out.
    EXPECT_EQ(info->getHUDRenderPriority(), 10);
}

TEST_F(LightingInfoTest, MaxLightsStopsTheWalkOverRecordsOfAnyType)
{
    // Each record read counts against maxLights, whatever its type: with maxLights 1 the ambient
    // after the directional is never reached (ambient stays 0), with 2 it is read (0.4) but takes
    // no light slot, and with 0 nothing is read.
    const struct
    {
        int maxLights;
        std::string records;
        unsigned int lights;
        float ambient;
    } cases[] = {
        {1, std::string(kDirectional) + ", " + kPoint, 1, 0.0f},
        {1, std::string(kDirectional) + ", " + kAmbient, 1, 0.0f},
        {2, std::string(kDirectional) + ", " + kAmbient, 1, 0.4f},
        {0, kDirectional, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.records);
        cLightingInfo* info =
            make("{ maxLights = " + std::to_string(c.maxLights) + ", lights = { " + c.records + " } }");
        info->update(0.0f, 0.1f);
        EXPECT_EQ(info->getLightingRig().mNumLights, c.lights);
        EXPECT_NEAR(info->getLightingRig().getAmbient().mR, c.ambient, 1e-6f);
        // Destroyed so each case's entity is gone before the next make builds another from the
        // replaced table.
        info->destroy();
    }
}

TEST_F(LightingInfoTest, DisabledAndUndecidedRecordsTakeNoSlot)
{
    // A disabled record, one with no enabled key, one whose enabled is the number 1, and a bare
    // string all take no slot and do not use up maxLights 1, so the walk still reaches kPoint.
    cLightingInfo* info =
        make(std::string("{ maxLights = 1, lights = {\n") +
             "  { enabled = false, type = 'lightPoint', diffuse = { r = 1, g = 0, b = 0, a = 1 } },\n"
             "  { type = 'lightPoint', diffuse = { r = 1, g = 0, b = 0, a = 1 } },\n"
             "  { enabled = 1, type = 'lightPoint' }, 'not a record',\n" +
             kPoint + " } }");
    info->update(0.0f, 0.1f);
    ASSERT_EQ(info->getLightingRig().mNumLights, 1u);
    EXPECT_TRUE(info->getLight(0).checkType(cHcLightSource::LIGHT_TYPE_POINT));
    EXPECT_EQ(info->getLight(0).mPosition.z, 3.0f);
    // 0.5 is kPoint's diffuse red, showing the one slot was filled from the last record.
    EXPECT_EQ(info->getLight(0).mColour.x, 0.5f);
}

TEST_F(LightingInfoTest, AtMostEightLightsWhateverMaxLightsSays)
{
    std::string records;
    for (int i = 0; i < 12; ++i)
        records += std::string(kPoint) + ",";
    cLightingInfo* info = make("{ maxLights = 12, lights = { " + records + " } }");
    info->update(0.0f, 0.1f);
    // Twelve point records with maxLights 12 still give eight lights, so the rig caps the count
    // itself.
    EXPECT_EQ(info->getLightingRig().mNumLights, 8u);
}

TEST_F(LightingInfoTest, TheDirtyFlagRebuildsOnceAndSlotsKeepUnsetFields)
{
    cLightingInfo* info = make(std::string("{ maxLights = 2, lights = { ") + kPoint + " } }");
    info->update(0.0f, 0.1f);
    EXPECT_EQ(info->getLightingRig().mNumLights, 1u);
    // Changed without the flag: the rig stays as it is.
    run(mScript, "g_level.lights.lights = { { enabled = true, type = 'lightDirectional', forward = { x = 3, "
                 "y = 0, z = 4 } } }");
    // Without lightingRigDirty set, this update leaves the point light in slot 0 although the
    // script table now holds a directional record.
    info->update(0.0f, 0.1f);
    EXPECT_TRUE(info->getLight(0).checkType(cHcLightSource::LIGHT_TYPE_POINT));
    run(mScript, "g_level.lights.lightingRigDirty = true");
    info->update(0.0f, 0.1f);
    const cHcLightSource& light = info->getLight(0);
    EXPECT_TRUE(light.checkType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL));
    // The record's forward (3, 0, 4) has length 5, so it is read as the direction and normalised
    // to (0.6, 0, 0.8).
    EXPECT_NEAR(light.mDirection.x, 0.6f, 1e-6f);
    EXPECT_NEAR(light.mDirection.z, 0.8f, 1e-6f);
    // No diffuse in the new record: the slot keeps the point light's.
    EXPECT_EQ(light.mColour.x, 0.5f);
    EXPECT_EQ(eval(mScript, "g_level.lights.lightingRigDirty"), "false");
}

TEST_F(LightingInfoTest, TheHudRigFromItsTableAndAnEmptyOneStaysBlack)
{
    // No update is called: the HUD and ambient-only rigs are built at creation. An empty
    // hudLighting leaves a black, zero-alpha ambient and no light, while the ambient-only rig is
    // white with none.
    cLightingInfo* empty = make("{ maxLights = 1, hudLighting = {} }");
    expectColour(empty->getHUDLightingRig().getAmbient(), 0, 0, 0, 0);
    EXPECT_EQ(empty->getHUDLightingRig().mNumLights, 0u);
    expectColour(empty->getAmbientOnlyLightingRig().getAmbient(), 1, 1, 1, 1);
    EXPECT_EQ(empty->getAmbientOnlyLightingRig().mNumLights, 0u);
    empty->destroy();

    // The unknown key is ignored, and the HUD light's direction is kept at its given length,
    // unlike the main rig's.
    cLightingInfo* hud =
        make("{ hudRenderPriority = 12, hudLighting = {\n"
             "  ambient = { r = 0.1, g = 0.2, b = 0.3, a = 1 }, direction = { x = 0, y = 0, z = 2 },\n"
             "  diffuse = { r = 1, g = 0.5, b = 0, a = 1 }, specular = { r = 1, g = 1, b = 1, a = 1 },\n"
             "  unknown = 5 } }");
    expectColour(hud->getHUDLightingRig().getAmbient(), 0.1f, 0.2f, 0.3f, 1.0f);
    ASSERT_EQ(hud->getHUDLightingRig().mNumLights, 1u);
    const cHcLightSource& light = hud->getHUDLight();
    EXPECT_TRUE(light.checkType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL));
    EXPECT_EQ(light.mDirection.z, 2.0f) << "not normalised";
    EXPECT_EQ(light.mColour.y, 0.5f);
    bool specular = false;
    light.getSpecularEnabled(specular);
    EXPECT_TRUE(specular);
    EXPECT_EQ(hud->getHUDRenderPriority(), 12);
}

} // namespace
