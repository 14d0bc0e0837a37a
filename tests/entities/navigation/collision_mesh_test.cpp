// The navigation mesh: polygons read from the "navPolygon" tables of the
// mesh's list, edges linked across polygons, the debug triangles and their
// draw behind the "Render" switch.

#include "entities/navigation/collision_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "entities/factory.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"
#include "tests/entities/entity_test_support.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;
using Entity::cCollisionMesh;
using Geometry::cCollisionPoly;
using Geometry::sEdge;

// The fixture adds to the shared entity test base only a shared-debug-page reset and two lookups
// that find polygons by their full table path.
class CollisionMeshTest : public entitytest::cEntityTest
{
protected:
    // debugPage() is one static page shared by every mesh, so a test that turns Render on would
    // otherwise leave it on for every later test in the process.
    ~CollisionMeshTest() override { cCollisionMesh::debugPage().mRender = false; }

    // The list g_level with the given polygon tables and a mesh "mesh".
    cCollisionMesh& build(const std::string& polygons)
    {
        // Each call replaces the whole g_level table, so the polygon tables sit beside the mesh in
        // the same list; renderPriority 7 is the value the first test reads back.
        run(mScript, "g_level = { mesh = { cppType = 'navMesh', renderPriority = 7 }, " + polygons + " }");
        // The mesh is owned by mLevel; tests that build more than once in a loop destroy each mesh
        // before building the next.
        auto* mesh = static_cast<cCollisionMesh*>(cCollisionMesh::createFromLua(mLevel, mScript, "g_level/mesh", nullptr));
        return *mesh;
    }
    // The polygon read from the table `name`.
    static const cCollisionPoly& poly(const cCollisionMesh& mesh, const std::string& name)
    {
        // The search matches the full path "g_level/<name>", so the tests do not depend on the
        // order in which the mesh stored its polygons.
        for (int i = 0; i < mesh.getNumPolys(); ++i)
            if (mesh.getPoly(i).getName() == ("g_level/" + name).c_str())
                return mesh.getPoly(i);
        // ADD_FAILURE records the missing name but lets the test go on, and returning polygon 0
        // keeps the reference valid, which needs at least one polygon in the mesh.
        ADD_FAILURE() << name;
        return mesh.getPoly(0);
    }
    // Returns -1 when no polygon has the name; this is also the adjacency value for no neighbour,
    // so callers assert the index is at least 0 before comparing with it.
    static int index(const cCollisionMesh& mesh, const std::string& name)
    {
        for (int i = 0; i < mesh.getNumPolys(); ++i)
            if (mesh.getPoly(i).getName() == ("g_level/" + name).c_str())
                return i;
        return -1;
    }
};

// w is checked too, because edge endpoints store 1 in w normally and 0 in the zeroed case.
void expectVector(const cFxVector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// The first mesh of a process opens the disc, whose reader thread starts then.
ENGINE_TEST_SUITE_STARTS_THREADS(CollisionMeshTest);

// Only a and f count: b names another type, c has a number for cppType, d has no cppType, and e is
// a string rather than a table.
TEST_F(CollisionMeshTest, OnlyNavPolygonChildrenOfTheListBecomePolygons)
{
    cCollisionMesh& mesh = build("a = { cppType = 'navPolygon' }, b = { cppType = 'basicModel' }, "
                                 "c = { cppType = 5 }, d = { }, e = 'navPolygon', f = { cppType = 'navPolygon' }");
    EXPECT_EQ(Entity::calcNavPolygonCount(mScript, "g_level"), 2);
    EXPECT_EQ(mesh.getNumPolys(), 2);
    EXPECT_EQ(mesh.getRenderPriority(), 7);
    // No updatePriority is set in the script, so 4 is the mesh's own value.
    EXPECT_EQ(mesh.getUpdatePriority(), 4);
    // Empty polygons: no vertices, no triangles, nothing to draw.
    EXPECT_EQ(mesh.getPoly(0).getNumTris(), 0);
    EXPECT_EQ(mesh.getDebugVertCount(), 0);
}

TEST_F(CollisionMeshTest, TrianglesSharingAnEdgeInOppositeDirectionsLinkBothWays)
{
    cCollisionMesh& mesh = build(
        "a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {0,0,1} }, triangles = { {0,1,2} } }, "
        "b = { cppType = 'navPolygon', vertices = { {1,0,0}, {1,0,1}, {0,0,1} }, triangles = { {0,2,1} } }");
    const int a = index(mesh, "a");
    const int b = index(mesh, "b");
    // Guards against -1 before the indices are compared with adjacency fields below.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // a's edge 1 runs (1,0,0) to (0,0,1); b's edge 0 runs (1,0,0) to (0,0,1) too
    // but was listed the other way round: ordered by x both are the same.
    const sEdge& fromA = poly(mesh, "a").getTri(0).mEdges[1];
    const sEdge& fromB = poly(mesh, "b").getTri(0).mEdges[0];
    // Endpoints are stored smaller x first with w = 1: a's edge runs (1,0,0) to (0,0,1), so
    // (0,0,1) becomes the start.
    expectVector(fromA.mStart, 0, 0, 1, 1);
    expectVector(fromA.mEnd, 1, 0, 0, 1);
    // The link holds both ways and names both the polygon index and the triangle index within it.
    EXPECT_EQ(fromA.mAdjacentPoly, b);
    EXPECT_EQ(fromA.mAdjacentTri, 0);
    EXPECT_EQ(fromB.mAdjacentPoly, a);
    EXPECT_EQ(fromB.mAdjacentTri, 0);
    // The other edges lie on no other triangle; outline edges are never linked.
    EXPECT_EQ(poly(mesh, "a").getTri(0).mEdges[0].mAdjacentPoly, -1);
    EXPECT_EQ(poly(mesh, "a").getTri(0).mEdges[2].mAdjacentTri, -1);
    EXPECT_EQ(poly(mesh, "a").getOutlineEdge(1).mAdjacentPoly, -1);
}

// An edge whose ends differ only in y cannot be ordered by x or z.
TEST_F(CollisionMeshTest, EdgesOfEqualXAndZKeepZeroEndpointsAndMatchEachOther)
{
    cCollisionMesh& mesh = build(
        "a = { cppType = 'navPolygon', vertices = { {0,0,0}, {0,3,0}, {2,0,0} }, triangles = { {0,1,2} } }, "
        "b = { cppType = 'navPolygon', vertices = { {5,1,5}, {5,2,5}, {7,0,9} }, triangles = { {0,1,2} } }");
    // a's edge 0 runs (0,0,0) to (0,3,0) and b's edge 0 runs (5,1,5) to (5,2,5); both keep
    // all-zero endpoints, w included, so the two link even though they lie far apart.
    const sEdge& upright = poly(mesh, "a").getTri(0).mEdges[0];
    expectVector(upright.mStart, 0, 0, 0, 0);
    expectVector(upright.mEnd, 0, 0, 0, 0);
    EXPECT_EQ(upright.mAdjacentPoly, index(mesh, "b"));
    EXPECT_EQ(poly(mesh, "b").getTri(0).mEdges[0].mAdjacentPoly, index(mesh, "a"));
    // These extents come from the raw vertices: a's top vertex is at y = 3, and b's lowest vertex
    // is (7,0,9) at y = 0.
    EXPECT_FLOAT_EQ(poly(mesh, "a").getHighestY(), 3.0f);
    EXPECT_FLOAT_EQ(poly(mesh, "b").getLowestY(), 0.0f);
}

// Sound names match case-sensitively: 'wood' falls back to 3, the same as no soundProperty. Speed
// names do the same, with 'half speed' and a missing key both giving 0. Colour bytes are divided
// by 255, so 51 gives 0.2, and a colour without a gives a zero vector.
TEST_F(CollisionMeshTest, SoundSpeedAndColourProperties)
{
    const struct
    {
        const char* fields;
        int sound;
        int speed;
        cFxVector4 colour;
    } cases[] = {
        {"soundProperty = 'Wood', speedModifier = 'Half Speed', colour = { r = 255, g = 0, b = 51, a = 255 }", 1, 1,
         cFxVector4(1.0f, 0.0f, 0.2f, 1.0f)},
        {"soundProperty = 'wood', speedModifier = 'Quarter Speed'", 3, 2, cFxVector4()},
        {"soundProperty = 'Metal', speedModifier = 'Full Speed', colour = { r = 255, g = 255, b = 255 }", 0, 0,
         cFxVector4()},
        {"soundProperty = 'Grass', speedModifier = 'half speed'", 2, 0, cFxVector4()},
        {"", 3, 0, cFxVector4()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // Each case rebuilds g_level with a single polygon, so getPoly(0) is that polygon.
        cCollisionMesh& mesh = build(std::string("a = { cppType = 'navPolygon', ") + c.fields + " }");
        const cCollisionPoly& a = mesh.getPoly(0);
        EXPECT_EQ(a.getSoundProperty(), c.sound);
        EXPECT_EQ(a.getSpeedModifier(), c.speed);
        expectVector(a.getColour(), c.colour.x, c.colour.y, c.colour.z, c.colour.w);
        // The mesh is destroyed before the next case builds another.
        mesh.destroy();
    }
}

// Only 4 − 2 = 2 triangles are kept here, so the third entry {7,8,9}, which is out of range, is
// not counted.
TEST_F(CollisionMeshTest, FourVerticesReadTwoTrianglesAndIgnoreAFifth)
{
    cCollisionMesh& mesh = build("a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {1,0,1}, {0,0,1} }, "
                                 "triangles = { {0,1,2}, {0,2,3}, {7,8,9} } }");
    const cCollisionPoly& a = mesh.getPoly(0);
    EXPECT_EQ(a.getNumVerts(), 4);
    EXPECT_EQ(a.getNumTris(), 2);
    EXPECT_TRUE(a.getTri(1).mIsValid);
    // The diagonal (0,0,0)-(1,0,1) links the two triangles to each other.
    EXPECT_EQ(a.getTri(0).mEdges[2].mAdjacentTri, 1);
    EXPECT_EQ(a.getTri(1).mEdges[0].mAdjacentTri, 0);
    // Each triangle adds three debug corners: 2 × 3 = 6.
    EXPECT_EQ(mesh.getDebugVertCount(), 6);
    ASSERT_NE(mesh.getDebugRenderer(), nullptr);
    EXPECT_EQ(mesh.getDebugRenderer()->getPrimitiveSet()->mNumVertices, 6u);
    // 0x90 is 144, the same first argument the render test later sees in the recorded GXBegin
    // call.
    EXPECT_EQ(mesh.getDebugRenderer()->getPrimitiveSet()->mPrimitiveType, 0x90u);
}

TEST_F(CollisionMeshTest, FewerThanThreeVerticesGiveNoTriangles)
{
    // With 0, 1 or 2 vertices the listed triangle is dropped, and nothing is left to draw.
    for (const char* vertices : {"{}", "{ {0,0,0} }", "{ {0,0,0}, {1,0,0} }"})
    {
        SCOPED_TRACE(vertices);
        cCollisionMesh& mesh =
            build(std::string("a = { cppType = 'navPolygon', triangles = { {0,1,2} }, vertices = ") + vertices + " }");
        EXPECT_EQ(mesh.getPoly(0).getNumTris(), 0);
        EXPECT_EQ(mesh.getDebugVertCount(), 0);
        mesh.destroy();
    }
}

TEST_F(CollisionMeshTest, ATriangleNamingAMissingVertexIsReportedAndLeftOut)
{
    // The capture keeps the last debug message, which the checks below read.
    cDebugCapture capture;
    cCollisionMesh& mesh = build(
        "a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {1,0,1}, {0,0,1} }, "
        "triangles = { {0,1,2}, {0,2,4} } }, "
        "b = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,1}, {0,0,1} }, triangles = { {0,1,-1} } }");
    // The report names the polygon's table path and the triangle's entry in its triangles table.
    EXPECT_NE(std::strstr(capture.last(), "g_level/"), nullptr) << capture.last();
    EXPECT_NE(std::strstr(capture.last(), "/triangles/[") , nullptr) << capture.last();
    const cCollisionPoly& a = poly(mesh, "a");
    EXPECT_TRUE(a.getTri(0).mIsValid);
    // {0,2,4} names vertex 4 of a four-vertex list and {0,1,-1} a negative index; both stay in
    // place as triangles marked invalid.
    EXPECT_FALSE(a.getTri(1).mIsValid);
    EXPECT_FALSE(poly(mesh, "b").getTri(0).mIsValid);
    // Left with new edges; the diagonal it would share finds no partner.
    expectVector(a.getTri(1).mEdges[0].mStart, 0, 0, 0, 0);
    EXPECT_EQ(a.getTri(1).mEdges[0].mAdjacentPoly, -1);
    EXPECT_EQ(a.getTri(0).mEdges[2].mAdjacentPoly, -1);
    // Only the good triangle is drawn.
    EXPECT_EQ(mesh.getDebugRenderer()->getPrimitiveSet()->mNumVertices, 3u);
}

TEST_F(CollisionMeshTest, DebugCornersAreRedGreenBlueLiftedAboveTheTriangle)
{
    cCollisionMesh& mesh =
        build("a = { cppType = 'navPolygon', vertices = { {0,2,0}, {4,2,0}, {0,2,4} }, triangles = { {0,1,2} } }");
    // Expected corners are the vertices lifted 0.05 in y, to 2.05.
    ASSERT_EQ(mesh.getDebugVertCount(), 3);
    // Corner k is the end of edge k not shared with edge k + 1.
    const float expected[3][3] = {{0, 2.05f, 0}, {4, 2.05f, 0}, {0, 2.05f, 4}};
    // Corner 0 is red, 1 green and 2 blue, in the byte order given.
    const uint8_t colours[3][4] = {{255, 0, 0, 255}, {255, 0, 255, 0}, {255, 255, 0, 0}}; // A, B, G, R
    // The renderer's buffer holds the same vertex records, 44 bytes apart, and each is compared
    // byte for byte with getDebugVert.
    const uint8_t* stored = mesh.getDebugRenderer()->getPrimitiveSet()->mData.mVertexData;
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const cVertex& v = mesh.getDebugVert(k);
        EXPECT_FLOAT_EQ(v.mPosition[0], expected[k][0]);
        EXPECT_FLOAT_EQ(v.mPosition[1], expected[k][1]);
        EXPECT_FLOAT_EQ(v.mPosition[2], expected[k][2]);
        // Every debug corner gets an upward normal.
        EXPECT_EQ(v.mNormal[1], 1.0f);
        EXPECT_EQ(std::memcmp(v.mColour, colours[k], 4), 0);
        EXPECT_EQ(std::memcmp(stored + 44 * k, &v, sizeof v), 0);
    }
}

TEST_F(CollisionMeshTest, WithRenderOffNothingIsDrawnAndNoStateChanges)
{
    cCollisionMesh& mesh =
        build("a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {0,0,1} }, triangles = { {0,1,2} } }");
    // Both the draw-interface recording and the GX recording are switched off again at the end of
    // the test.
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.startRecording();
    GXHostSetRecording(true);
    // With the Render switch off, render records neither draw calls nor GX calls.
    mesh.render();
    EXPECT_TRUE(draw.getRecords().empty());
    EXPECT_EQ(GXHostRecordCount(), 0u);

    // Render switched on; the destructor switches it back off.
    cCollisionMesh::debugPage().mRender = true;
    mesh.render();
    bool resetStates = false;
    bool noTexture = false;
    for (const sHcDrawRecord& record : draw.getRecords())
    {
        // The mesh resets to the single-stage default shader and clears the texture on stage 0
        // before it draws.
        resetStates |= record.mCall == eHcDrawCall::setSingleStageDefaultShader;
        noTexture |= record.mCall == eHcDrawCall::setTexture && record.mObject == nullptr && record.mStage == 0;
    }
    EXPECT_TRUE(resetStates);
    EXPECT_TRUE(noTexture);
    // The raw GX stream must begin a batch of 3 vertices, one per corner of the single triangle.
    bool drawn = false;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        drawn |= std::strcmp(GXHostRecordedCall(i), "GXBegin(144, 0, 3)") == 0;
    EXPECT_TRUE(drawn);
    GXHostSetRecording(false);
    draw.stopRecording();
}

// The creation order lists both names, yet only the mesh becomes an entity; its polygon is read
// into the mesh and no entity "a" exists in the level.
TEST_F(CollisionMeshTest, TheFactoryMakesTheMeshAndNoEntityForItsPolygons)
{
    run(mScript, "g_level = { data = { creationOrder = { { name = 'mesh' }, { name = 'a' } } }, "
                 "mesh = { cppType = 'navMesh' }, "
                 "a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {0,0,1} }, triangles = { {0,1,2} } } }");
    Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", nullptr);
    auto* mesh = find<cCollisionMesh>("mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumPolys(), 1);
    EXPECT_EQ(mLevel.contains("a"), nullptr);
}

} // namespace

namespace
{

TEST_F(CollisionMeshTest, TheFirstMeshPutsTheSharedFolderOnTheRenderingPage)
{
    // A cleared menu and an mFolder of -1 mean no collision-mesh folder exists yet.
    Debug::testReset();
    cCollisionMesh::debugPage().mFolder = -1;
    Debug::getData().mRenderingPage = Debug::menuAddPage(cFxString<char16_t>(u"Rendering"), true);
    // Two meshes are built to show that only the first adds the folder.
    build("").destroy();
    build("").destroy();
    const int folder = cCollisionMesh::debugPage().mFolder;
    auto* group = dynamic_cast<Debug::cGroup*>(Debug::findItem(folder));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), cFxString<char16_t>(u"Collision Mesh"));
    // The folder has four items: item 0 shows "none" and item 3 is the Render switch.
    ASSERT_EQ(group->getChildCount(), 4);
    EXPECT_EQ(group->getChild(3)->getName(), cFxString<char16_t>(u"Render"));
    EXPECT_EQ(group->getChild(0)->getValueText(), cFxString<char16_t>(u"none"));
    // Only the first mesh added it.
    EXPECT_EQ(dynamic_cast<Debug::cGroup*>(Debug::findItem(Debug::getRenderingPage()))->getChildCount(), 1);
    // Reset afterwards so later tests do not keep a folder id for a menu that has been cleared.
    Debug::testReset();
    cCollisionMesh::debugPage().mFolder = -1;
}

} // namespace

namespace
{

// Levels are built on the worker while the main thread registers and draws:
// the first mesh's folder goes in under the menu's lock, whichever thread
// builds it.
TEST_F(CollisionMeshTest, AMeshBuiltOnAnotherThreadWhileTheMenuChanges)
{
    // The first build here creates the folder on the main thread. Removing it and setting mFolder
    // back to -1 makes the worker's mesh the first again, so it adds the folder while the main
    // thread is editing the menu.
    Debug::testReset();
    cCollisionMesh::debugPage().mFolder = -1;
    Debug::getData().mRenderingPage = Debug::menuAddPage(cFxString<char16_t>(u"Rendering"), true);
    cCollisionMesh& drawn =
        build("a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {0,0,1} }, triangles = { {0,1,2} } }");
    const int folder = cCollisionMesh::debugPage().mFolder;
    Debug::menuRemoveItem(folder);
    cCollisionMesh::debugPage().mFolder = -1;
    // Render on, so each drawn.render() in the loop reads the debug page while the worker builds.
    cCollisionMesh::debugPage().mRender = true;

    // The worker gets its own script and owner, so the two threads share only the debug menu.
    Script::cScript workerScript("worker");
    run(workerScript, "g_other = { mesh = { cppType = 'navMesh' }, "
                      "a = { cppType = 'navPolygon', vertices = { {0,0,0}, {1,0,0}, {0,0,1} }, triangles = { {0,1,2} } } }");
    Entity::iEntityOwner other(mManager, 2, "g_other");
    Entity::iEntity* built = nullptr;
    std::thread worker([&] { built = cCollisionMesh::createFromLua(other, workerScript, "g_other/mesh", nullptr); });
    static const int kShown = 7;
    const int page = Debug::menuAddPage(cFxString<char16_t>(u"Main"), true);
    int items = 0;
    // Items are added and the mesh is drawn on every pass, up to the group limit, at the same time
    // as the worker adds its folder.
    for (int i = 0; i < Debug::cGroup::kMaxChildren; ++i)
    {
        items += Debug::menuAddDisplay(page, cFxString<char16_t>(u"main"), kShown, true) >= 0;
        drawn.render();
    }
    // Joined before built is read, because the lambda writes it.
    worker.join();
    // Every add must have succeeded; the folder goes on the Rendering page, not Main.
    EXPECT_EQ(items, Debug::cGroup::kMaxChildren);
    ASSERT_NE(built, nullptr);
    // The worker's mesh put a new folder in.
    EXPECT_GE(cCollisionMesh::debugPage().mFolder, 0);
    built->destroy();
    Debug::testReset();
    cCollisionMesh::debugPage().mFolder = -1;
}

} // namespace
