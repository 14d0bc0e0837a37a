/*
 * Brings up and tears down the drawing side of the program. hcDrawInit readies the draw interface
 * and display from configured size and multisample values. It then sets up textures, scene-graph
 * node types with visitor dispatch, shaders, geometry and shape-animation statics, optionally
 * loads shaders, and adds a material pseudonym. Node types are registered before
 * createVisitorDispatch runs, and within it each table that copies another is built after that
 * one. hcDrawShutdown removes objects before shutting down their registries, and marks shaders
 * unloaded.
 */
#include "scene/draw_start_up.h"

#include "foundation/configuration.h"
#include "foundation/memory/memory_config.h"
#include "reflection/types/metadata_registry.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader.h"
#include "render/textures/texture.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/collision/collision_cylinder.h"
#include "scene/collision/collision_ray.h"
#include "scene/collision/collision_sphere.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/scene_graph_node.h"
#include "scene/sorting/z_sorted_scene_graph.h"
#include "scene/visitors/bounding_volume_visitors.h"
#include "scene/visitors/finders.h"
#include "scene/visitors/geometry_visitor.h"
#include "scene/visitors/visitor_graph_node.h"

namespace
{

// Pairs a node-type key with the class name registered for it.
struct sNodeType
{
    const char16_t* mKey;
    const char* mClassName; // empty for the abstract kinds
};

// registerSceneGraphNodeTypes registers these in table order.
constexpr sNodeType kNodeTypes[] = {
    {u"DEFAULT", "cHcSceneGraphNode"},
    {u"SAME_STATE_GEOMETRY", "cHcGeometryNodeSameState"},
    {u"LOD_SELECTOR", "cHcSGNodeLODSelector"},
    {u"MATERIAL", "cHcSGNodeMaterial"},
    {u"SAME_STATE_GEOMETRY_SKINNED", "cHcGeometryNodeSameStateSkinned"},
    {u"BOUNDING_SPHERE", "cHcSGBoundingSphere"},
    {u"BOUNDING_BOX", "cHcSGBoundingBox"},
    {u"ZSORTER", "cHcSGNodeZSorter"},
    {u"COLLISION_NODE", "cHcSGCollisionNode"},
    {u"VISITOR_GRAPH_NODE", ""},
    {u"VISITOR_BOUNDS", ""},
    {u"VISITOR_BOUNDING_BOX", "cHcVisitorBoundingBox"},
    {u"VISITOR_BOUNDING_SPHERE", "cHcVisitorBoundingSphere"},
    {u"VISITOR_PRIMITIVE", ""},
    {u"GEOMETRY_VISITOR", ""},
    {u"COLLISION_PRIMITIVE", ""},
    {u"COLLISION_RAY", "cHcCollisionRay"},
    {u"COLLISION_CYLINDER", "cHcCollisionCylinder"},
};

// value starts at the fallback, so the fallback stands unless getParameter writes over it.
int readIntParameter(const char16_t* name, int fallback)
{
    int value = fallback;
    cHcConfiguration::getParameter(cFxName<char16_t>(name), value);
    return value;
}

} // namespace

void hcDrawInit(void* a, bool b, void* c, bool d)
{
    cHcDrawInterface::mSingleInstance.init();

    const int width = readIntParameter(u"mGfxWidth", 640);
    const int height = readIntParameter(u"mGfxHeight", 480);
    // Any non-zero multisample value selects two-pass antialiasing; 0 selects none.
    const int multiSampleType = readIntParameter(u"mMultiSampleType", 0);
    cHcDisplayManager::mSingleInstance.init(
        a, static_cast<unsigned int>(width), static_cast<unsigned int>(height), gApplicationName, b,
        multiSampleType != 0 ? cHcDisplayManager::eAntialias_TwoPass : cHcDisplayManager::eAntialias_None, c);
    cHcDrawInterface::mSingleInstance.mWii.setPrimitiveProjection(0.0f, -1.0f);

    cHcTexture::initRegistry();
    registerSceneGraphNodeTypes();
    cHcShader::initRegistry();
    cHcGeometry::staticInit();
    cShapeAnimationController::staticInit();
    // Passing true for d skips loading shaders here.
    if (!d)
        hcDrawLoadShaders();
    gHcDrawFrameNo = 0;

    // Assets that name the class "cHcMaterial" are built as animated materials.
    cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
    registry.initPseudonyms(*gHcMainMemory);
    registry.addPseudonym(cFxName<char>("cHcMaterial"), cFxName<char>("cHcAnimatedMaterial"));
}

void hcDrawShutdown()
{
    // Resources held by the draw interface are released before geometry, materials, textures and
    // shaders are removed.
    cHcDrawInterface::mSingleInstance.tidyupResources();
    cHcGeometry::removeAll();
    cHcGeometry::staticTidyUp();
    cHcBaseMaterial::removeAll();
    cHcTexture::removeAll();
    cHcShader::removeAll();
    gHcDrawShadersLoaded = false;
    cHcZSortedSceneGraph::shutdownAll();
    cHcShader::shutdownRegistry();
    cHcTexture::shutdownRegistry();
    cHcZSortedSceneGraph::shutdownRegistry();
    cHcDisplayManager::mSingleInstance.shutdown();
    cHcDrawInterface::mSingleInstance.shutdown();
    cHcSceneGraphNode::shutdownRegistry();
    // The dispatch built last by createVisitorDispatch is freed here, after the node registry.
    cHcVisitorGraphNode::shutdownDispatch();
    cHcDrawStatistics::getIt().freePrimitiveSets();
}

void registerSceneGraphNodeTypes()
{
    cHcSceneGraphNode::initRegistry();
    for (const sNodeType& type : kNodeTypes)
        cHcSceneGraphNode::registerNodeType(cFxName<char16_t>(type.mKey), cFxName<char>(type.mClassName));
    // The application's hook runs after the built-in types are registered and before any dispatch
    // table is built.
    appRegisterCustomSceneGraph();
    createVisitorDispatch();
}

void createVisitorDispatch()
{
    // The geometry visitor's table is built before the three collision primitives, whose tables
    // copy it.
    cHcVisitorGraphNode::initDispatch();
    cHcVisitorBoundingBox::registerDispatchTable();
    cHcVisitorBoundingSphere::registerDispatchTable();
    cHcGeometryVisitor::registerDispatchTable();
    cHcCollisionRay::registerDispatchTable();
    cHcCollisionCylinder::registerDispatchTable();
    cHcCollisionSphere::registerDispatchTable();
    cHcNamedObjectFinder::registerDispatchTable();
    cHcVisitorFindLODSelector::registerDispatchTable();
    // The application's dispatch hook runs after every built-in table exists.
    appAddCustomVisitorDispatches();
}

// Programs without hooks of their own (tests, tools) get these empty ones.
__attribute__((weak)) void appRegisterCustomSceneGraph() {}
__attribute__((weak)) void appAddCustomVisitorDispatches() {}
