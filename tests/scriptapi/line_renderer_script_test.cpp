// The line renderer as a level script uses it: the disc's class script, the
// binding table the entity opens, and the entity's buffer behind the calls.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "entities/factory.h"
#include "entities/lua/line_renderer.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

// Fixture that copies the class script from the source tree's disc folder onto the test disc, and
// sets the entity's binding opener so the entity opens its table for scripts.
class LineRendererScriptTest : public cScriptApiTest
{
protected:
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        const char* const script = "Scripts/Entity/Classes/game/class_linerenderer.lua";
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/disc/" + script, std::ios::binary);
        // The pair of istreambuf_iterators reads the whole file byte for byte.
        cFileTestEnvironment::get().writeDiscFile(script, {std::istreambuf_iterator<char>(in), {}});
        // The opener is static, so TearDown clears it to keep later suites from opening the
        // binding.
        Entity::cLuaLineRenderer::mOpenBinding = tolua_cLuaLineRenderer_open;
    }
    void TearDown() override
    {
        Entity::cLuaLineRenderer::mOpenBinding = nullptr;
        cScriptApiTest::TearDown();
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(LineRendererScriptTest);
TEST_F(LineRendererScriptTest, ALevelTableOfTheClassDrawsThroughItsEntity)
{
    // creationOrder lists 'lines', which tells the factory which field of g_level to make into an
    // entity.
    run("dofile('@app:Scripts/Entity/Classes/game/class_linerenderer.lua')\n"
        "g_level = { data = { creationOrder = { { name = 'lines' } } }, lines = LineRenderer:new() }");
    Entity::luaFactory_createAllEntitiesInTable(mLevel.mLevel, mScript, "g_level", nullptr);
    auto* lines = dynamic_cast<Entity::cLuaLineRenderer*>(mLevel.mLevel.contains("lines"));
    ASSERT_NE(lines, nullptr);
    run("local l = g_level.lines\n"
        "l:addLine(0, 0, 0, 1, 1, 1) l:addMarker(0, 0, 0, 2) l:addCircle(0, 0, 0, 1, 0, 0, 0) l:addSphere(0, 0, 0, 1)");
    // One line, three for the marker, 12 for the circle and 72 for the sphere: 88 in all.
    EXPECT_EQ(lines->getLineCount(), 1 + 3 + 12 + 72);
    run("g_level.lines:reset()");
    EXPECT_EQ(lines->getLineCount(), 0);
    // The class passes the missing size on as nil.
    EXPECT_NE(error("g_level.lines:addMarker(0, 0, 0)")
                  .find("error in function 'addMarker'. argument #5 is 'nil'; 'number' expected."),
              std::string::npos);
    // After tidyup the capacity is 0, and a later addLine adds no line.
    run("g_level.lines:tidyup() g_level.lines:addLine(0, 0, 0, 1, 1, 1)");
    EXPECT_EQ(lines->getCapacity(), 0);
    EXPECT_EQ(lines->getLineCount(), 0);
}

} // namespace
