// The script vectors and the five maths functions, called from Lua.

#include <gtest/gtest.h>

#include "scriptapi/maths_functions.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

class MathsTest : public cScriptApiTest
{
protected:
    // Each component is read back from Lua as text through number(), hence the tolerance.
    void expectVector(const char* name, float x, float y, float z, float tolerance = 1e-6f)
    {
        SCOPED_TRACE(name);
        const std::string v(name);
        EXPECT_NEAR(number(v + ".mX"), x, tolerance);
        EXPECT_NEAR(number(v + ".mY"), y, tolerance);
        EXPECT_NEAR(number(v + ".mZ"), z, tolerance);
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(MathsTest);
TEST_F(MathsTest, RotationCrossAndDotProducts)
{
    // A quarter turn about y takes (1, 0, 0) to (0, 0, −1).
    run("v = Script.sVector(1, 0, 0) Lua.rotateAboutYAxis(v, math.pi / 2)");
    expectVector("v", 0.0f, 0.0f, -1.0f);
    run("a = Script.sVector(1, 0, 0) b = Script.sVector(0, 1, 0) out = Script.sVector(9, 9, 9)\n"
        "Lua.crossProduct(a, b, out) d = Lua.dotProduct(a, b) e = Lua.dotProduct(out, out)");
    expectVector("out", 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(number("d"), 0.0f);
    EXPECT_EQ(number("e"), 1.0f);
    // a and b are read before out is written.
    run("Lua.crossProduct(a, b, a)");
    expectVector("a", 0.0f, 0.0f, 1.0f);
}

// Each case builds out from a point, angles and scale, and checks the point in the object's own
// space.
TEST_F(MathsTest, TransformPointExpressesThePointInTheObjectsLocalSpace)
{
    const struct
    {
        const char* angles;
        const char* scale;
        const char* point;
        float x, y, z;
    } cases[] = {
        {"0, 0, 0", "2, 2, 2", "4, -6, 8", 2.0f, -3.0f, 4.0f},
        {"0, math.pi / 2, 0", "1, 1, 1", "0, 0, -1", 1.0f, 0.0f, 0.0f},
        // No local space for a flat scale: out stays as it was.
        {"0, 0, 0", "1, 0, 1", "1, 2, 3", 7.0f, 7.0f, 7.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.angles) + " / " + c.scale);
        // out starts at 7, 7, 7 so the flat-scale case can show it is left untouched.
        run(std::string("out = Script.sVector(7, 7, 7) Lua.transformPoint(Script.sVector(") + c.point +
            "), Script.sVector(" + c.angles + "), Script.sVector(" + c.scale + "), out)");
        expectVector("out", c.x, c.y, c.z);
    }
}

TEST_F(MathsTest, NormaliseKeepsZeroAndScalesTheRestToUnitLength)
{
    run("v = Script.sVector(3, 0, 4) Lua.normaliseVector(v) z = Script.sVector() Lua.normaliseVector(z)");
    // The reciprocal-square-root estimate's precision is enough.
    expectVector("v", 0.6f, 0.0f, 0.8f, 1e-3f);
    expectVector("z", 0.0f, 0.0f, 0.0f, 0.0f);
    // Called from C++ directly, a vector this short comes out as zero rather than scaled to unit
    // length.
    Script::sVector tiny(1e-20f, 0.0f, 0.0f);
    Lua::normaliseVector(tiny);
    EXPECT_EQ(tiny.mX, 0.0f);
}

TEST_F(MathsTest, CalledClassTablesMakeCollectedVectors)
{
    // The weak-valued table holds the objects without keeping them alive, so after the collect
    // each slot is nil only if the object was collected; y and hit are read first.
    run("weak = setmetatable({}, {__mode = 'v'})\n"
        "weak[1] = Script.sVector() weak[2] = Script.sVector(1, 2, 3) weak[3] = Script.sPickResult()\n"
        "y = weak[2].mY hit = weak[3].mHit\n"
        "collectgarbage('collect')");
    EXPECT_EQ(eval("y"), "2");
    EXPECT_EQ(eval("hit"), "false");
    EXPECT_EQ(eval("weak[1] == nil and weak[2] == nil and weak[3] == nil"), "true");
    // new_local objects go the same way; a deleted new one is not freed twice.
    run("weak[4] = Script.sVector:new_local(1, 1, 1) p = Script.sPickResult:new() p.mHit = true\n"
        "hit = p.mHit p:delete() collectgarbage('collect')");
    EXPECT_EQ(eval("weak[4] == nil"), "true");
    EXPECT_EQ(eval("hit"), "true");
}

} // namespace
