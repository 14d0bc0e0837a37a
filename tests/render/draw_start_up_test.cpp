// Draw start-up (registries, pseudonym, shaders) and the frame timing that
// drives the engine clocks.

#include "render/draw_start_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "metadata/draw_metadata.h"
#include "platform/os/time_source.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/metadata_registry.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/shaders/shader.h"
#include "scene/nodes/scene_graph_node.h"
#include "scene/visitors/visitor_graph_node.h"

namespace
{

// ---------------------------------------------------------------------------
// Frame timing
// ---------------------------------------------------------------------------

OSTime sNow = 0;
OSTime fakeNow()
{
    return sNow;
}

class FrameTimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OSHostSetTimeSource(fakeNow);
        sNow = OSSecondsToTicks(100);
        gHcFrameTime = gHcFrameRate = gHcAverageFrameRate = gHcDrawTime = gHcSimulationTime = 0.0f;
        gHcDrawFrameNo = 0;
        hcDrawBeginFirstFrame();
    }
    void TearDown() override { OSHostSetTimeSource(nullptr); }

    static void frame(OSTime ticks, bool hold = false)
    {
        sNow += ticks;
        hcDrawUpdate(hold);
    }
};

TEST_F(FrameTimingTest, FrameTimeIsClampedAndTheRateIsItsInverse)
{
    const struct
    {
        OSTime ticks;
        float frameTime;
        float frameRate;
    } cases[] = {
        {OSMillisecondsToTicks(500), 0.1f, 10.0f},  {OSMillisecondsToTicks(1), 0.01f, 100.0f},
        {OSMillisecondsToTicks(20), 0.02f, 50.0f},  {OSMillisecondsToTicks(100), 0.1f, 10.0f},
        {OSMillisecondsToTicks(10), 0.01f, 100.0f}, {0, 0.01f, 100.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        frame(c.ticks);
        EXPECT_FLOAT_EQ(gHcFrameTime, c.frameTime);
        EXPECT_FLOAT_EQ(gHcFrameRate, c.frameRate);
    }
}

TEST_F(FrameTimingTest, HoldAdvancesDrawTimeAndFrameNumberButNotSimulationTime)
{
    frame(OSMillisecondsToTicks(50));
    frame(OSMillisecondsToTicks(50), true);
    frame(OSMillisecondsToTicks(50), true);
    EXPECT_EQ(gHcDrawFrameNo, 3u);
    EXPECT_NEAR(gHcDrawTime, 0.15f, 1e-6f);
    EXPECT_NEAR(gHcSimulationTime, 0.05f, 1e-6f);
}

TEST_F(FrameTimingTest, TheFirstFrameSetsTheAverageThenItIsHalvedEachFrame)
{
    frame(OSMillisecondsToTicks(20));
    EXPECT_FLOAT_EQ(gHcAverageFrameRate, 50.0f);
    frame(OSMillisecondsToTicks(50));
    EXPECT_FLOAT_EQ(gHcAverageFrameRate, 35.0f);
}

TEST_F(FrameTimingTest, ATickThatWrapsBetweenTwoSamplesStillGivesTheFrameTime)
{
    sNow = (OSTime{1} << 32) - OSMillisecondsToTicks(10); // 10 ms before the 32-bit tick wraps
    hcDrawBeginFirstFrame();
    const OSTick before = gHcFrameStartTick;
    frame(OSMillisecondsToTicks(40));
    EXPECT_LT(gHcFrameStartTick, before); // the tick did wrap
    EXPECT_NEAR(gHcFrameTime, 0.04f, 1e-6f);
    EXPECT_NEAR(gHcSimulationTime, 0.04f, 1e-6f);
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

class DrawStartUpTest : public ::testing::Test
{
protected:
    void SetUp() override { gHcDrawShadersLoaded = false; }
    void TearDown() override
    {
        hcDrawShutdown();
        cDeltaMetaDataRegistry::getRegistered().shutdown();
    }
};

std::string narrow(const cFxBaseString<char16_t>& text)
{
    std::string result;
    for (int i = 0; i < text.length(); ++i)
        result += static_cast<char>(text.getCStr()[i]);
    return result;
}

TEST_F(DrawStartUpTest, RegistersTheEighteenNodeTypesInOrder)
{
    hcDrawInit(nullptr, false, nullptr, true);
    const char* const expected[][2] = {
        {"DEFAULT", "cHcSceneGraphNode"},
        {"SAME_STATE_GEOMETRY", "cHcGeometryNodeSameState"},
        {"LOD_SELECTOR", "cHcSGNodeLODSelector"},
        {"MATERIAL", "cHcSGNodeMaterial"},
        {"SAME_STATE_GEOMETRY_SKINNED", "cHcGeometryNodeSameStateSkinned"},
        {"BOUNDING_SPHERE", "cHcSGBoundingSphere"},
        {"BOUNDING_BOX", "cHcSGBoundingBox"},
        {"ZSORTER", "cHcSGNodeZSorter"},
        {"COLLISION_NODE", "cHcSGCollisionNode"},
        {"VISITOR_GRAPH_NODE", ""},
        {"VISITOR_BOUNDS", ""},
        {"VISITOR_BOUNDING_BOX", "cHcVisitorBoundingBox"},
        {"VISITOR_BOUNDING_SPHERE", "cHcVisitorBoundingSphere"},
        {"VISITOR_PRIMITIVE", ""},
        {"GEOMETRY_VISITOR", ""},
        {"COLLISION_PRIMITIVE", ""},
        {"COLLISION_RAY", "cHcCollisionRay"},
        {"COLLISION_CYLINDER", "cHcCollisionCylinder"},
    };
    ASSERT_EQ(cHcSceneGraphNode::getRegistrationCount(), 18);
    int empty = 0;
    for (int i = 0; i < 18; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(narrow(cHcSceneGraphNode::getRegisteredKey(i)), expected[i][0]);
        const cFxName<char> className = cHcSceneGraphNode::getRegisteredClassName(i);
        EXPECT_STREQ(className.length() == 0 ? "" : className.getCStr(), expected[i][1]);
        empty += className.length() == 0 ? 1 : 0;
        // The registry answers by key as well.
        cFxName<char> found;
        EXPECT_TRUE(cHcSceneGraphNode::findNodeType(cHcSceneGraphNode::getRegisteredKey(i), found));
        EXPECT_TRUE(found == className);
    }
    EXPECT_EQ(empty, 5);
}

TEST_F(DrawStartUpTest, BuildsTheVisitorDispatchAfterTheNodeTypesInOrder)
{
    hcDrawInit(nullptr, false, nullptr, true);
    const char* const expected[] = {"cHcVisitorBoundingBox", "cHcVisitorBoundingSphere", "cHcGeometryVisitor",
                                    "cHcCollisionRay",       "cHcCollisionCylinder",     "cHcCollisionSphere",
                                    "cHcNamedObjectFinder",  "cHcVisitorFindLODSelector"};
    ASSERT_EQ(cHcVisitorGraphNode::getDispatchTableCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(cHcVisitorGraphNode::getDispatchTableName(i), expected[i]);
}

TEST_F(DrawStartUpTest, TheMaterialPseudonymResolvesToTheAnimatedMaterial)
{
    hcDrawInit(nullptr, false, nullptr, true);
    const cDeltaType type =
        cDeltaMetaDataRegistry::getRegistered().findTypeForPseudonym(cFxName<char>("cHcMaterial"));
    ASSERT_TRUE(type.getExists());
    EXPECT_EQ(type.getRecord(), getTypeMetaData_cHcAnimatedMaterial());
}

TEST_F(DrawStartUpTest, ShadersLoadAtStartUpOnlyWithoutD)
{
    cHcShader::mLastGroupName = nullptr;
    hcDrawInit(nullptr, false, nullptr, true);
    EXPECT_FALSE(gHcDrawShadersLoaded);
    EXPECT_EQ(cHcShader::mLastGroupName, nullptr);
    hcDrawLoadShaders();
    EXPECT_TRUE(gHcDrawShadersLoaded);
    EXPECT_STREQ(cHcShader::mLastGroupFolder, "Data/shaders");
    EXPECT_STREQ(cHcShader::mLastGroupName, "StandardWii");
    hcDrawShutdown();
    EXPECT_FALSE(gHcDrawShadersLoaded);

    hcDrawInit(nullptr, false, nullptr, false);
    EXPECT_TRUE(gHcDrawShadersLoaded);
}

TEST_F(DrawStartUpTest, StartUpBringsTheDisplayUpAndRestartsTheFrameCount)
{
    gHcDrawFrameNo = 99;
    hcDrawInit(nullptr, false, nullptr, true);
    EXPECT_EQ(gHcDrawFrameNo, 0u);
    EXPECT_TRUE(cHcDrawInterface::mSingleInstance.mInitialised);
    EXPECT_TRUE(cHcDisplayManager::mSingleInstance.mActive);
    // Primitive space: x 0 to 640 right, y 0 to 448 down.
    const auto& projection = cHcDrawInterface::mSingleInstance.mWii.mPrimitiveProjection;
    EXPECT_FLOAT_EQ(projection[0][0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(projection[1][1], -2.0f / 448.0f);
    hcDrawShutdown();
    EXPECT_FALSE(cHcDrawInterface::mSingleInstance.mInitialised);
    EXPECT_FALSE(cHcSceneGraphNode::isRegistryReady());
    EXPECT_FALSE(cHcVisitorGraphNode::isDispatchReady());
}

} // namespace
