// Draw start-up and shutdown: the registries, the node types and visitor
// dispatch, the material pseudonym and the standard shaders.

#include "scene/draw_start_up.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/draw_metadata.h"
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
// Start-up
// ---------------------------------------------------------------------------

class DrawStartUpTest : public ::testing::Test
{
protected:
    // The shader flag is global; clearing it first lets each test see only what its own start-up
    // set.
    void SetUp() override { gHcDrawShadersLoaded = false; }
    // Undoes start-up after each test: the draw system first, then the delta metadata registry,
    // whose pseudonym lookup one test checks.
    void TearDown() override
    {
        hcDrawShutdown();
        cDeltaMetaDataRegistry::getRegistered().shutdown();
    }
};

// Copies each char16_t into a char by cast, keeping only the low byte, which is enough for the
// plain keys compared here.
std::string narrow(const cFxBaseString<char16_t>& text)
{
    std::string result;
    for (int i = 0; i < text.length(); ++i)
        result += static_cast<char>(text.getCStr()[i]);
    return result;
}

TEST_F(DrawStartUpTest, RegistersTheEighteenNodeTypesInOrder)
{
    // Every test but the shader one passes true as the last argument, which, as
    // ShadersLoadAtStartUpOnlyWithoutD shows, leaves the shaders unloaded.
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
        // An empty name is compared as "" rather than through getCStr; the five entries that have
        // one are all visitor or primitive keys.
        EXPECT_STREQ(className.length() == 0 ? "" : className.getCStr(), expected[i][1]);
        empty += className.length() == 0 ? 1 : 0;
        // The registry answers by key as well.
        cFxName<char> found;
        // The key lookup succeeds even for the five keys without a class name, handing back the
        // empty name.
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
    // The bounding-volume visitors and the ray and cylinder come in the same order as in the node
    // types, while the sphere query and the two finders appear here only.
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
    // Cleared so that a null after start-up shows that no shader group was loaded.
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

    // With false as the last argument, start-up loads the shaders itself; TearDown shuts it down
    // again.
    hcDrawInit(nullptr, false, nullptr, false);
    EXPECT_TRUE(gHcDrawShadersLoaded);
}

TEST_F(DrawStartUpTest, StartUpBringsTheDisplayUpAndRestartsTheFrameCount)
{
    // Set to 99 so that the 0 afterwards shows that start-up restarted the count.
    gHcDrawFrameNo = 99;
    hcDrawInit(nullptr, false, nullptr, true);
    EXPECT_EQ(gHcDrawFrameNo, 0u);
    EXPECT_TRUE(cHcDrawInterface::mSingleInstance.mInitialised);
    EXPECT_TRUE(cHcDisplayManager::mSingleInstance.mActive);
    // Primitive space: x 0 to 640 right, y 0 to 448 down.
    const auto& projection = cHcDrawInterface::mSingleInstance.mWii.mPrimitiveProjection;
    // 640 units times 2 / 640 span 2 units; the y scale is negative so that y grows down the
    // screen, 448 units likewise spanning 2.
    EXPECT_FLOAT_EQ(projection[0][0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(projection[1][1], -2.0f / 448.0f);
    hcDrawShutdown();
    // Shutdown also tears down the node registry and the visitor dispatch that start-up built.
    EXPECT_FALSE(cHcDrawInterface::mSingleInstance.mInitialised);
    EXPECT_FALSE(cHcSceneGraphNode::isRegistryReady());
    EXPECT_FALSE(cHcVisitorGraphNode::isDispatchReady());
}

} // namespace
