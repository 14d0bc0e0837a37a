// The line renderer: its buffer of 500 lines, the vertices of lines,
// markers, circles and spheres, and its draw between the two camera
// switches.

#include "entities/lua/line_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entities/camera/camera.h"
#include "entities/factory.h"
#include "platform/gx/gx_host.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/materials/explicit_state_material.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

// One vertex as copied out of the primitive set, 16 bytes: three floats of position, then four
// colour bytes in the order alpha, blue, green, red, as the vertex test checks.
struct sVertex
{
    float x, y, z;
    uint8_t colour[4]; // bytes 12 to 15
};

class LineRendererTest : public entitytest::cGoldenTest
{
protected:
    void SetUp() override
    {
        cGoldenTest::SetUp();
        // The class script's own registerWithCPP keeps the object.
        writeDiscFile("Scripts/Entity/Classes/game/class_linerenderer.lua",
                      "disc/Scripts/Entity/Classes/game/class_linerenderer.lua");
    }

    // Extra keys go into g_level.lines, and registerWithCPP stores the native object in that
    // table. The factory data points at the test's context as the level.
    Entity::cLuaLineRenderer* make(const std::string& keys = "")
    {
        run(mScript, "g_level = g_level or {} g_level.lines = { " + keys + " }\n"
                     "function g_level.lines:registerWithCPP(native) self.native = native end");
        Entity::sFactoryData data;
        data.mLevel = &mContext;
        return static_cast<Entity::cLuaLineRenderer*>(
            Entity::cLuaLineRenderer::createFromLua(mLevel, mScript, "g_level/lines", &data));
    }
    // A camera "cursorCamera" in a list, at x.
    void cursorCamera(Entity::iEntityOwner& list, float x)
    {
        // The Lua table is named after the list, created if absent, and cursorCamera is given
        // position x; the camera entity is then made inside that list.
        const std::string path = list.getName().getCStr() + std::string("/cursorCamera");
        run(mScript, list.getName().getCStr() + std::string(" = ") + list.getName().getCStr() +
                         " or {} " + list.getName().getCStr() + ".cursorCamera = { position = { x = " +
                         std::to_string(x) + ", y = 0, z = 0 } }");
        Entity::cCamera::createFromLua(list, mScript, path.c_str(), nullptr);
    }
    // accessVertexDirect is used through a const_cast because the renderer only exposes its set as
    // const. Line n fills vertices 2n and 2n + 1.
    static sVertex vertex(const Entity::cLuaLineRenderer& lines, int i)
    {
        auto* set = const_cast<cHcPrimitiveSetDynamic*>(lines.getPrimitiveSet());
        sVertex v;
        std::memcpy(&v, set->accessVertexDirect(static_cast<unsigned int>(i)), sizeof v);
        return v;
    }
    // Draws the renderer alone; the number of line lists sent.
    int render(Entity::cLuaLineRenderer& lines)
    {
        // GX calls are recorded for one scene, and only those whose text starts "GXBegin(168,"
        // count as line lists sent; 168 is the same primitive type the set reports.
        GXHostSetRecording(true);
        draw->beginScene();
        lines.render();
        draw->endScene();
        int lists = 0;
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
            lists += std::string(GXHostRecordedCall(i)).rfind("GXBegin(168,", 0) == 0 ? 1 : 0;
        GXHostSetRecording(false);
        return lists;
    }
    // Element 12 of the view's camera matrix, read here as the x of whichever camera was switched
    // in last.
    float viewCameraX() const { return mView.mCameraMatrix.m[12]; }
};

ENGINE_TEST_SUITE_STARTS_THREADS(LineRendererTest);
TEST_F(LineRendererTest, TheBufferHolds500LinesUntilReset)
{
    Entity::cLuaLineRenderer* lines = make();
    ASSERT_EQ(lines->getCapacity(), 500);
    for (int i = 0; i < 500; ++i)
        lines->addLine(float(i), 0, 0, 0, 0, 0);
    EXPECT_EQ(lines->addLine(cFxVector3(9, 9, 9), cHcColour(), cFxVector3(9, 9, 9), cHcColour()), -1);
    EXPECT_EQ(lines->getLineCount(), 500);
    EXPECT_EQ(vertex(*lines, 998).x, 499.0f);
    lines->reset();
    EXPECT_EQ(lines->addLine(cFxVector3(7, 0, 0), cHcColour(), cFxVector3(0, 0, 0), cHcColour()), 0);
    EXPECT_EQ(vertex(*lines, 0).x, 7.0f);
    EXPECT_EQ(lines->getLineCount(), 1);
}

TEST_F(LineRendererTest, VerticesHoldPositionsAndColourBytesAlphaBlueGreenRed)
{
    Entity::cLuaLineRenderer* lines = make();
    // With no colours given, a line runs from green at its start to red at its end. A marker of
    // size 2 adds three white lines, each 2 long and centred on the point: four lines in all.
    lines->addLine(0, 0, 0, 1, 0, 0);
    lines->addMarker(0, 0, 0, 2);
    const struct
    {
        float x, y, z;
        uint8_t a, b, g, r;
    } expected[] = {
        {0, 0, 0, 255, 0, 255, 0},    {1, 0, 0, 255, 0, 0, 255},     // green to red
        {0, -1, 0, 255, 255, 255, 255}, {0, 1, 0, 255, 255, 255, 255}, // the marker: up,
        {-1, 0, 0, 255, 255, 255, 255}, {1, 0, 0, 255, 255, 255, 255}, // right,
        {0, 0, -1, 255, 255, 255, 255}, {0, 0, 1, 255, 255, 255, 255}, // forward
    };
    ASSERT_EQ(lines->getLineCount(), 4);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const sVertex v = vertex(*lines, i);
        EXPECT_EQ(v.x, expected[i].x);
        EXPECT_EQ(v.y, expected[i].y);
        EXPECT_EQ(v.z, expected[i].z);
        EXPECT_EQ(v.colour[0], expected[i].a);
        EXPECT_EQ(v.colour[1], expected[i].b);
        EXPECT_EQ(v.colour[2], expected[i].g);
        EXPECT_EQ(v.colour[3], expected[i].r);
    }
}

TEST_F(LineRendererTest, CirclesAndSpheres)
{
    Entity::cLuaLineRenderer* lines = make();
    // A quarter turn about x lays the circle flat: every point at the centre's y.
    lines->addCircle(1, 2, 3, 4, 450, 0, 0);
    // The circle is drawn as 12 segments; each vertex lies 4 from the centre (squared distance
    // 16), with red byte 255 and green byte 0.
    ASSERT_EQ(lines->getLineCount(), 12);
    for (int i = 0; i < 24; ++i)
    {
        const sVertex v = vertex(*lines, i);
        EXPECT_NEAR(v.y, 2.0f, 1e-5f) << i;
        EXPECT_NEAR((v.x - 1) * (v.x - 1) + (v.z - 3) * (v.z - 3), 16.0f, 1e-3f) << i;
        EXPECT_EQ(v.colour[3], 255);
        EXPECT_EQ(v.colour[2], 0);
    }
    // Each line ends where the next begins, and the last where the first began.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(vertex(*lines, 2 * i + 1).x, vertex(*lines, (2 * i + 2) % 24).x, 1e-5f) << i;

    lines->reset();
    // A sphere takes 72 lines. After 470 lines only 30 fit, so adding stops at the capacity of 500
    // instead of failing the whole sphere.
    lines->addSphere(0, 0, 0, 1);
    EXPECT_EQ(lines->getLineCount(), 72);
    lines->reset();
    for (int i = 0; i < 470; ++i)
        lines->addLine(0, 0, 0, 0, 0, 0);
    lines->addSphere(0, 0, 0, 1);
    EXPECT_EQ(lines->getLineCount(), 500);
}

TEST_F(LineRendererTest, OneDrawBetweenTheCameraSwitches)
{
    cursorCamera(mCameraList, 5.0f);
    cursorCamera(mLevel, -5.0f);
    Entity::cLuaLineRenderer* lines = make("cameraToUseEntityOwner = 'g_level'");
    // Empty: no draw, but the cameras still switch; g_cameras's comes last.
    mView.mCameraMatrix.m[12] = 99.0f;
    EXPECT_EQ(render(*lines), 0);
    EXPECT_EQ(viewCameraX(), 5.0f);

    lines->addMarker(0, 0, 0, 1);
    lines->addSphere(0, 0, 0, 1);
    EXPECT_EQ(render(*lines), 1);
    // A marker's 3 lines plus a sphere's 72 make 75 lines, or 150 vertices, sent as one list.
    EXPECT_EQ(lines->getPrimitiveSet()->mNumVertices, 150u);
    EXPECT_EQ(lines->getPrimitiveSet()->mPrimitiveType, 168u);
    EXPECT_EQ(viewCameraX(), 5.0f);
    // Lines stay from render to render.
    EXPECT_EQ(render(*lines), 1);
    EXPECT_EQ(lines->getLineCount(), 75);
}

TEST_F(LineRendererTest, AfterTidyupNothingIsAddedOrDrawn)
{
    Entity::cLuaLineRenderer* lines = make();
    lines->addMarker(0, 0, 0, 1);
    // tidyup releases the buffer: capacity drops to 0, the set becomes null, later adds are
    // ignored and render sends nothing.
    lines->tidyup();
    lines->addLine(0, 0, 0, 1, 1, 1);
    lines->addSphere(0, 0, 0, 1);
    EXPECT_EQ(lines->getCapacity(), 0);
    EXPECT_EQ(lines->getLineCount(), 0);
    EXPECT_EQ(lines->getPrimitiveSet(), nullptr);
    EXPECT_EQ(render(*lines), 0);
}

TEST_F(LineRendererTest, TheEntityGivesBackItsBufferOnceWhetherTidiedOrNot)
{
    const int before = gHcMainMemory->getUsedBytes();
    Entity::cLuaLineRenderer* lines = make();
    // Creation allocates at least 2 × 1000 × 24 bytes, and that memory is returned exactly once,
    // whether by unloadAssets with destroy, or by tidyup, after which destroy frees nothing more.
    EXPECT_GE(gHcMainMemory->getUsedBytes() - before, 2 * 1000 * 24);
    lines->unloadAssets();
    lines->destroy();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);

    lines = make();
    lines->tidyup();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
    lines->destroy();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

TEST_F(LineRendererTest, TheFactoryMakesOneFromItsRow)
{
    // The creationOrder row names 'lines', and its cppType 'lineRenderer' makes the factory build
    // this class. registerWithCPP then leaves userdata in the table, and the entity comes with a
    // 500-line buffer and a material.
    run(mScript, "g_level = { data = { creationOrder = { { name = 'lines' } } }, lines = { cppType = 'lineRenderer' } }\n"
                 "function g_level.lines:registerWithCPP(native) self.native = native end");
    Entity::sFactoryData data;
    data.mLevel = &mContext;
    Entity::luaFactory_createAllEntitiesInTable(mLevel, mScript, "g_level", &data);
    auto* lines = dynamic_cast<Entity::cLuaLineRenderer*>(mLevel.contains("lines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->getType(), Entity::cLuaLineRenderer::Type);
    EXPECT_EQ(lines->getCapacity(), 500);
    EXPECT_EQ(entitytest::eval(mScript, "type(g_level.lines.native)"), "userdata");
    EXPECT_NE(lines->getMaterial(), nullptr);
}

} // namespace
