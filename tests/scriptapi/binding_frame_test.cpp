// The binding frame: wrong calls raise the wrapper's errors without calling
// the native function, in-out values come back, the context record.

#include <gtest/gtest.h>

#include <cmath>

#include "entities/lua/line_renderer.h"
#include "tests/foundation/file_test_environment.h"
#include "scriptapi/bindings/wrapper.h"
#include "scriptapi/runtime/tolua.h"
#include "scriptapi/script_structs.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

class BindingErrorTest : public cScriptApiTest
{
protected:
    // The disc file and the Lua table must both exist before createFromLua is called.
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        // A class script that adds nothing: the test's table brings its own
        // registerWithCPP.
        const std::string classScript = "-- the test's class\n";
        cFileTestEnvironment::get().writeDiscFile("Scripts/Entity/Classes/game/class_linerenderer.lua",
                                                  {classScript.begin(), classScript.end()});
        // registerWithCPP stores the renderer it is handed on its table, which a later test calls
        // through.
        run("g_level = { lines = {} }\n"
            "function g_level.lines:registerWithCPP(renderer) self.renderer = renderer end");
        // "g_level/lines" names the table defined just above.
        mRenderer = static_cast<Entity::cLuaLineRenderer*>(
            Entity::cLuaLineRenderer::createFromLua(mLevel.mLevel, mScript, "g_level/lines", nullptr));
        lua_State* L = state();
        // The renderer is exposed as a global. A null pointer typed as a graphics interface is
        // exposed too, for the invalid-self case.
        tolua_pushusertype(L, mRenderer, "Entity::cLuaLineRenderer");
        lua_setglobal(L, "renderer");
        tolua_pushusertype(L, nullptr, "Graphics::cLuaGraphicsInterface");
        lua_setglobal(L, "nullGraphics");
        // v is the target of the failed assignment and of the dot-product case. Its mX is checked
        // to be unchanged afterwards.
        run("v = Script.sVector(1, 2, 3)");
    }

    Entity::cLuaLineRenderer* mRenderer = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(BindingErrorTest);
TEST_F(BindingErrorTest, WrongCallsRaiseTheWrappersErrorsAndCallNothing)
{
    const struct
    {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"Lua.createNewEntity('g_level/x', 'extra')",
         "error in function 'createNewEntity'. argument #2 is 'string'; 'no value' expected."},
        {"Script.sVector:new(1, 2)", "error in function 'new'. argument #4 is 'no value'; 'number' expected."},
        {"renderer:addLine(1, 2, 3, 4, 5)", "error in function 'addLine'. argument #7 is 'no value'; 'number' expected."},
        {"Lua.getControllerAccelerationState(1, 5, false)",
         "error in function 'getControllerAccelerationState'. argument #2 is 'number'; 'table' expected."},
        {"v.mX = 'a'", "invalid type in variable assignment. value is 'string'; 'number' expected."},
        {"nullGraphics:drawRect('t', 0, 0, 1, 1, 1, 1)", "invalid 'self' in function 'drawRect'"},
        {"local d = Script.sVector:new() d:delete() return d.mX", "invalid 'self' in accessing variable 'mX'"},
        {"Lua.dotProduct(v, renderer)",
         "error in function 'dotProduct'. argument #2 is 'Entity::cLuaLineRenderer'; 'const Script::sVector' "
         "expected."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(error(c.chunk), c.message);
    }
    // No call reached native code: the renderer has no lines and v.mX is still 1.
    EXPECT_EQ(mRenderer->getLineCount(), 0);
    EXPECT_EQ(number("v.mX"), 1.0f);
}

TEST_F(BindingErrorTest, OverloadsFallBackToTheFirstRegistration)
{
    // With no arguments the vector is zero; with three, each field takes one.
    run("a = Script.sVector:new() b = Script.sVector:new(4, 5, 6)");
    EXPECT_EQ(eval("a.mX .. ' ' .. a.mY .. ' ' .. a.mZ"), "0 0 0");
    EXPECT_EQ(eval("b.mX .. ' ' .. b.mY .. ' ' .. b.mZ"), "4 5 6");
    run("a:set(7, 8, 9)");
    EXPECT_EQ(eval("a.mZ"), "9");
    run("a:delete() b:delete()");
}

TEST_F(BindingErrorTest, TheLineRendererScriptReachesItsRenderer)
{
    // The entity handed itself to its table, which keeps it and calls it.
    run("function g_level.lines:draw()\n"
        "  local r = self.renderer\n"
        "  r:addLine(9, 9, 9, 9, 9, 9) r:reset()\n"
        "  r:addLine(1, 2, 3, 4, 5, 6) r:addSphere(0, 1, 2, 3) r:addMarker(1, 1, 1, 0.5)\n"
        "  r:addCircle(0, 0, 0, 2, 0.1, 0.2, 0.3)\n"
        "end");
    mScript.callMethod("g_level/lines", "draw", "");
    // reset drops the 9, 9, 9 line, so the count is the sum for the four calls made after it.
    EXPECT_EQ(mRenderer->getLineCount(), 1 + 72 + 3 + 12);
    run("g_level.lines.renderer:tidyup()");
    // tidyup releases the storage, leaving capacity 0.
    EXPECT_EQ(mRenderer->getCapacity(), 0);
    // It answers to its base's name too.
    lua_State* L = state();
    lua_getglobal(L, "renderer");
    tolua_Error err;
    // The usertype check also accepts the base class name.
    EXPECT_TRUE(tolua_isusertype(L, -1, "cLuaEntity", 0, &err));
    lua_pop(L, 1);
}

TEST_F(BindingErrorTest, IntegerArgumentsTruncateAndClampBeforeTheConversion)
{
    const struct
    {
        lua_Number in;
        int out;
    } cases[] = {{2.9f, 2}, {-2.9f, -2}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1}, {NAN, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Bind::toInt(c.in), c.out);
    }
}

class ContextTest : public cScriptApiTest
{
};

ENGINE_TEST_SUITE_STARTS_THREADS(ContextTest);
TEST_F(ContextTest, AStateWithoutARecordRefusesTheFunctionsThatNeedOne)
{
    // Without a record, the failure names the record type at argument -1.
    EXPECT_EQ(error("Lua.createNewEntity('g_level/x')"),
              "bad argument #-1 to 'createNewEntity' (zorv::Lua::sLuaGlobalFunction expected, got nil)");
    // A function that needs no record still answers.
    EXPECT_EQ(eval("type(Lua.isRegionUS())"), "boolean");
}

TEST_F(ContextTest, TheRecordLivesInTheRegistryAndASecondFillReplacesTheFirst)
{
    Entity::iEntityOwner first(mManager, 4, "first");
    Entity::iEntityOwner second(mManager, 4, "second");
    Lua::luaGlobalFunctions_init3(first, mScript);
    // The second fill replaces the first, so the record points at second.
    Lua::luaGlobalFunctions_init3(second, mScript);
    lua_State* L = state();
    // The record sits in the registry as a userdata checked against its metatable name, and
    // getLuaGlobalFunction returns that same pointer.
    lua_getfield(L, LUA_REGISTRYINDEX, "zorv::pLuaGlobalFunction");
    auto* stored = static_cast<Lua::sLuaGlobalFunction*>(luaL_checkudata(L, -1, "zorv::Lua::sLuaGlobalFunction"));
    lua_pop(L, 1);
    const Lua::sLuaGlobalFunction* record = Lua::getLuaGlobalFunction(L);
    EXPECT_EQ(record, stored);
    EXPECT_EQ(record->mEntityOwner, &second);
    EXPECT_EQ(record->mScript, &mScript);
    // No level was given to init3, so mLevel stays null.
    EXPECT_EQ(record->mLevel, nullptr);
}

TEST_F(ContextTest, GlobalAndMathsTablesFillTheOneModuleLua)
{
    // Counted with pairs over the single Lua table that both global and maths functions fill.
    EXPECT_EQ(number("(function() local n = 0 for _ in pairs(Lua) do n = n + 1 end return n end)()"), 106.0f);
    EXPECT_EQ(eval("type(Lua.updateStickerConstraints) .. type(Lua.transformPoint)"), "functionfunction");
}

TEST_F(ContextTest, InOutNumbersComeBackAsPassedOrAsTheirDefaults)
{
    // No texture of that name: the in-out values are untouched.
    EXPECT_EQ(eval("table.concat({Lua.getTextureSize('missing')}, ' ')"), "1 1");
    EXPECT_EQ(eval("table.concat({Lua.getTextureSize('missing', 5, 6)}, ' ')"), "5 6");
    // An unknown font gives 0 for both sizes, and the fifth argument comes back unchanged.
    EXPECT_EQ(eval("table.concat({Lua.getTextDimensions('tag', 'font', 0, 0, 7)}, ' ')"), "0 0 7");
}

} // namespace
