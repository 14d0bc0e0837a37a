// Shadow blobs: vertical rays from the casters of a list onto its receiver
// (the disc's floor slab and slope, placed by their frames), blob matrices
// in the surface's plane, and the cases that give no blob.

#include "entities/models/shadow_blob_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "entities/factory.h"
#include "entities/models/basic_model.h"
#include "entities/models/ground_reflection.h"
#include "tests/entities/models/disc_model_fixture.h"
#include "tests/support/threaded_tests.h"
#include "tests/game/debug_capture_test_support.h"

namespace
{

using Entity::cShadowBlobRenderer;
using entitytest::expectRow;
using entitytest::run;

// The renderer "blobs" (its own table with no scale: the first instance, a
// point), a receiver and casters of type "post", from the factory.
class ShadowBlobTest : public discmodeltest::cDiscModelTest
{
protected:
    // `entities`: Lua fields of g_level besides the renderer; `order`: their
    // names in creation order.
    cShadowBlobRenderer& build(const std::string& entities, const std::string& order,
                               const std::string& rendererKeys = "")
    {
        std::string creation;
        for (std::size_t start = 0; start < order.size();)
        {
            const std::size_t end = order.find(' ', start);
            creation += "{ name = '" + order.substr(start, end - start) + "' }, ";
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        run(mScript, "g_level = { data = { creationOrder = { " + creation +
                         "{ name = 'blobs' } } }, blobs = { cppType = 'shadowBlobRenderer', "
                         "model = 'box1', shadowCasterType = 'post', castOntoEntity = 'ground', "
                         "shadowCasterModel = 'box0.5', heightAboveGround = 0.25, " +
                         rendererKeys + " }, " + entities + " }");
        Entity::luaFactory_createAllEntitiesInTable(*mLevel, mScript, "g_level", nullptr);
        loadAll();
        auto* renderer = dynamic_cast<cShadowBlobRenderer*>(mLevel->contains("blobs"));
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }
    // A caster table: a box 1 wide (half 0.5) at x, y.
    static std::string post(const std::string& name, float x, float y, const std::string& keys = "")
    {
        return name + " = { cppType = 'basicModel', model = 'box0.5', type = 'post', position = { x = " +
               std::to_string(x) + ", y = " + std::to_string(y) + ", z = 0 }, scale = { x = 1, y = 1, z = 1 }, " +
               keys + " }, ";
    }
    // The disc's floor slab (top at y = -1 in its own space) raised by `lift`.
    static std::string ground(float lift, const std::string& kind = "basicModel")
    {
        return "ground = { cppType = '" + kind + "', model = '@app:models/floor', loadTextureGroup = false, "
               "position = { x = 0, y = " + std::to_string(lift) + ", z = 0 }, scale = { x = 1, y = 1, z = 1 } }, ";
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(ShadowBlobTest);
TEST_F(ShadowBlobTest, TheRayFromThirtyTwoAboveDownToZeroFindsTheReceiverBetween)
{
    const struct
    {
        float groundTop;
        float casterY;
        bool blob;
    } cases[] = {
        {1.0f, 0.0f, true},    // between 32 and 0
        {31.5f, 0.0f, true},   // just below the start
        {1.0f, -31.5f, false}, // the surface lies above y + 32 = 0.5
        {-1.0f, 0.0f, false},  // below 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.groundTop << " " << c.casterY);
        cDebugCapture capture;
        cShadowBlobRenderer& renderer = build(ground(c.groundTop + 1.0f) + post("p1", 3.0f, c.casterY), "ground p1");
        // The renderer's own table is instance 0.
        ASSERT_EQ(renderer.getNumInstances(), c.blob ? 2 : 1);
        expectRow(renderer.getInstanceMatrix(0), 0, 0, 0, 0, 0);
        if (c.blob)
            expectRow(renderer.getInstanceMatrix(1), 3, 3.0f, c.groundTop + 0.25f, 0.0f, 1.0f);
        else
            EXPECT_STREQ(capture.last(), "WARNING:  Cannot find ray collision for shadow blob for entity p1.\n");
        clearLevel();
    }
}

TEST_F(ShadowBlobTest, XScaleIsTheModifierTimesTheHalfWidthTimesTheFrameScale)
{
    cShadowBlobRenderer& renderer =
        build(ground(2.0f) + post("p1", 0.0f, 0.0f) +
                  "p2 = { cppType = 'basicModel', model = 'box0.5', type = 'post', position = { x = 4, y = 0, z = 0 }, "
                  "scale = { x = 3, y = 1, z = 0.5 } }, ",
              "ground p1 p2", "xScaleModifier = 2, zScaleModifier = 3");
    EXPECT_FLOAT_EQ(renderer.getXScaleModifier(), 2.0f);
    ASSERT_EQ(renderer.getNumInstances(), 3);
    // 2 · 0.5 · 1 in x, 3 · 0.5 · 1 in z, the normal straight up.
    expectRow(renderer.getInstanceMatrix(1), 0, 1.0f, 0.0f, 0.0f, 0.0f);
    expectRow(renderer.getInstanceMatrix(1), 1, 0.0f, 1.0f, 0.0f, 0.0f);
    expectRow(renderer.getInstanceMatrix(1), 2, 0.0f, 0.0f, 1.5f, 0.0f);
    // 2 · 0.5 · 3 and 3 · 0.5 · 0.5, the row lengths by the project's square root.
    EXPECT_NEAR(renderer.getInstanceMatrix(2).m[0], 3.0f, 1e-5f);
    EXPECT_NEAR(renderer.getInstanceMatrix(2).m[10], 0.75f, 1e-5f);
}

TEST_F(ShadowBlobTest, OnASlopeRowOneIsTheSlopesNormal)
{
    // The disc's slope: its top rises by 0.1 for each unit of x, at 0.3 + 0.1·x.
    cShadowBlobRenderer& renderer = build(
        "ground = { cppType = 'basicModel', model = '@app:models/slope', loadTextureGroup = false, "
        "position = { x = 0, y = 0, z = 0 }, scale = { x = 1, y = 1, z = 1 } }, " +
            post("p1", 1.0f, 1.4f),
        "ground p1");
    ASSERT_EQ(renderer.getNumInstances(), 2);
    const float length = std::sqrt(1.01f);
    const cFxMatrix4x4& blob = renderer.getInstanceMatrix(1);
    expectRow(blob, 1, -0.1f / length, 1.0f / length, 0.0f, 0.0f);
    // x stays in the slope's plane along the caster's x axis; z across it.
    EXPECT_NEAR(blob.m[0] * -0.1f + blob.m[1], 0.0f, 1e-6f);
    EXPECT_GT(blob.m[0], 0.0f);
    expectRow(blob, 2, 0.0f, 0.0f, 0.5f, 0.0f);
    // Lifted from the hit (1, 0.4, 0) along the normal; the ray's hit is
    // found to a few units in the last place.
    EXPECT_NEAR(blob.m[12], 1.0f - 0.025f / length, 1e-5f);
    EXPECT_NEAR(blob.m[13], 0.4f + 0.25f / length, 1e-5f);
    EXPECT_NEAR(blob.m[14], 0.0f, 1e-5f);
    EXPECT_EQ(blob.m[15], 1.0f);
}

TEST_F(ShadowBlobTest, NoShadowOtherTypesAndOtherModelsCastNoBlob)
{
    cShadowBlobRenderer& renderer =
        build(ground(2.0f) + post("hidden", 0.0f, 0.0f, "noShadow = true") +
                  "wrongType = { cppType = 'basicModel', model = 'box0.5', type = 'tree', "
                  "scale = { x = 1, y = 1, z = 1 } }, "
                  "wrongModel = { cppType = 'basicModel', model = 'box0.25', type = 'post', "
                  "scale = { x = 1, y = 1, z = 1 } }, " +
                  post("shown", 2.0f, 0.0f),
              "ground hidden wrongType wrongModel shown");
    ASSERT_EQ(renderer.getNumInstances(), 2);
    EXPECT_FLOAT_EQ(renderer.getInstanceMatrix(1).m[12], 2.0f);
}

TEST_F(ShadowBlobTest, ACollectionOfTenCastersGivesTenBlobs)
{
    std::string casters;
    std::string order = "ground";
    for (int i = 0; i < 10; ++i)
    {
        casters += "c" + std::to_string(i) + " = { cppType = 'basicModel', isGroupable = true, model = 'box0.5', " +
                   "type = 'post', position = { x = " + std::to_string(i - 5) + ", y = 0, z = " +
                   std::to_string(i == 9 ? 50 : 1) + " }, scale = { x = 1, y = 1, z = 1 } }, ";
        order += " c" + std::to_string(i);
    }
    cDebugCapture capture;
    cShadowBlobRenderer& renderer = build(ground(2.0f) + casters, order);
    // The tenth stands off the slab: its miss names the collection.
    EXPECT_EQ(renderer.getNumInstances(), 1 + 9);
    EXPECT_STREQ(capture.last(), "WARNING:  Cannot find ray collision for shadow blob for entity c0.\n");
}

TEST_F(ShadowBlobTest, DerivedKindsNeitherReceiveNorCast)
{
    {
        cDebugCapture capture;
        cShadowBlobRenderer& renderer = build(ground(2.0f, "groundReflectionModel") + post("p1", 0.0f, 0.0f), "ground p1");
        EXPECT_EQ(renderer.getNumInstances(), 1);
        EXPECT_NE(std::strstr(capture.last(), "ground"), nullptr) << capture.last();
    }
    clearLevel();
    cShadowBlobRenderer& renderer =
        build(ground(2.0f) +
                  "p1 = { cppType = 'groundReflectionModel', model = 'box0.5', type = 'post', "
                  "scale = { x = 1, y = 1, z = 1 } }, ",
              "ground p1");
    EXPECT_EQ(renderer.getNumInstances(), 1);
}

TEST_F(ShadowBlobTest, ACasterWhoseXAxisLiesAlongTheNormalIsAMiss)
{
    cShadowBlobRenderer& renderer = build(ground(2.0f), "ground");
    // The x axis straight up, along the normal.
    cFxMatrix4x4 caster;
    caster.setIdentity();
    caster.m[0] = 0.0f;
    caster.m[1] = 2.0f;
    cFxMatrix4x4 out;
    EXPECT_FALSE(renderer.calculateShadowBlobMatrix(caster, cFxVector4(0, 1, 0, 1), cFxVector4(0, 1, 0, 0), out,
                                                    1.0f, 1.0f));
    for (float element : out.m)
        EXPECT_EQ(element, 0.0f);
    // A zero x axis (scale 0) gives no direction either.
    cFxMatrix4x4 flat;
    flat.setIdentity();
    flat.scaleBy(0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(renderer.calculateShadowBlobMatrix(flat, cFxVector4(0, 1, 0, 1), cFxVector4(0, 1, 0, 0), out,
                                                    1.0f, 1.0f));
}

TEST_F(ShadowBlobTest, AMissingReceiverGivesNoBlobsAndOneLine)
{
    cDebugCapture capture;
    cShadowBlobRenderer& renderer = build(post("p1", 0.0f, 0.0f), "p1", "castOntoEntity = 'nowhere'");
    EXPECT_EQ(renderer.getNumInstances(), 1);
    EXPECT_NE(std::strstr(capture.last(), "nowhere"), nullptr) << capture.last();
}

} // namespace
