// Frames: the world matrix from the table, the axes written back, the read
// frequencies, and attachment to another entity of the list.

#include "entities/frames/lua_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace Entity;
using entitytest::eval;
using entitytest::expectRow;
using entitytest::run;

// Tests cLuaFrame objects built from Lua tables under g_level. The checks cover the world matrix
// computed from orientation, scale and position, and the right, up and forward axes written back
// to the table. They also cover which fields an update reads again according to
// writeToCppFrequency and readFromCppFrequency, and attachment to another frame of the list by
// name. Vectors are compared within 1e-5 and matrix rows within 1e-6.
void expectVector(const cFxVector4& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

class LuaFrameTest : public entitytest::cEntityTest
{
protected:
    // Sets g_level.<name> to the table, creating g_level if needed, then builds the frame from the
    // path "g_level/<name>".
    cLuaFrame* make(const char* name, const std::string& table)
    {
        run(mScript, std::string("g_level = g_level or {} g_level.") + name + " = " + table);
        return static_cast<cLuaFrame*>(
            cLuaFrame::createFromLua(mLevel, mScript, cFxString<char>("g_level/") + name, nullptr));
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(LuaFrameTest);
// A quarter turn about y sends x to -z and z to x, with rows read as p·M, and row 3 holds the
// translation (1, 2, 3). In the second frame a quarter turn about z sends x to y, and the scale
// multiplies each row: row 0 becomes (0, 2, 0) and row 1 becomes (-3, 0, 0).
TEST_F(LuaFrameTest, TheMatrixIsRzRxRyScaledAndMoved)
{
    cLuaFrame* frame = make("f", "{ orientation = { x = 0, y = math.pi / 2, z = 0 },\n"
                                 "  position = { x = 1, y = 2, z = 3 } }");
    const cFxMatrix4x4& m = frame->getMatrix();
    expectRow(m, 0, 0, 0, -1, 0);
    expectRow(m, 1, 0, 1, 0, 0);
    expectRow(m, 2, 1, 0, 0, 0);
    expectRow(m, 3, 1, 2, 3, 1);

    cLuaFrame* scaled =
        make("s", "{ scale = { x = 2, y = 3, z = 4 }, orientation = { x = 0, y = 0, z = math.pi / 2 } }");
    expectRow(scaled->getMatrix(), 0, 0, 2, 0, 0);
    expectRow(scaled->getMatrix(), 1, -3, 0, 0, 0);
    expectRow(scaled->getMatrix(), 2, 0, 0, 4, 0);
}

// The axes are the matrix rows: right is row 0 (z = -1), up is row 1 (y = 1) and forward is row 2
// (x = 1).
TEST_F(LuaFrameTest, TheAxesAreInTheTableRightAfterConstruction)
{
    make("f", "{ orientation = { x = 0, y = math.pi / 2, z = 0 } }");
    EXPECT_EQ(eval(mScript, "g_level.f.right.z"), "-1");
    EXPECT_EQ(eval(mScript, "g_level.f.up.y"), "1");
    EXPECT_EQ(eval(mScript, "g_level.f.forward.x"), "1");
}

// After position, orientation and scale change in the tables, one update shows the following. With
// no frequency set, the frame keeps the origin. writeToCppFrequency 2 takes position and
// orientation but not scale. Frequency 1 takes scale too and rebuilds the matrix with a
// translation of 5 along x.
TEST_F(LuaFrameTest, WhatEachFrequencyReadsAgain)
{
    const char* const kMoved = "position = { x = 5, y = 0, z = 0 }, orientation = { x = 0, y = 1, z = 0 },\n"
                               "scale = { x = 2, y = 2, z = 2 }";
    cLuaFrame* still = make("still", "{}");
    cLuaFrame* minimal = make("minimal", "{ writeToCppFrequency = 2 }");
    cLuaFrame* full = make("full", "{ writeToCppFrequency = 1, readFromCppFrequency = 1 }");
    for (const char* name : {"still", "minimal", "full"})
        run(mScript, std::string("for k, v in pairs({ ") + kMoved + " }) do g_level." + name + "[k] = v end");
    for (cLuaFrame* frame : {still, minimal, full})
        frame->update(0.0f, 0.1f);
    expectVector(still->getPosition(), 0, 0, 0);
    expectVector(minimal->getPosition(), 5, 0, 0);
    expectVector(minimal->getRotation(), 0, 1, 0);
    expectVector(minimal->getScale(), 1, 1, 1);
    expectVector(full->getScale(), 2, 2, 2);
    EXPECT_NEAR(full->getMatrix().m[12], 5.0f, 1e-6f);
    // Only the writing frame updates its axes in the table.
    EXPECT_EQ(eval(mScript, "g_level.full.up.y"), "2");
    EXPECT_EQ(eval(mScript, "g_level.minimal.up.y"), "1");
}

// The lamp at x = 5 is turned a quarter turn about z, so the offset (0, 1, 0) becomes (-1, 0, 0).
// The frame therefore lands at (4, 0, 0), whatever its own position, and the unknown bone gives
// index -1. In the second case the target is unrotated and the frame's own y scale of 2 doubles
// the offset, giving (5, 2, 0).
TEST_F(LuaFrameTest, AnAttachedFrameFollowsItsTargetsRotationAndItsOwnScale)
{
    make("lamp", "{ position = { x = 5, y = 0, z = 0 }, orientation = { x = 0, y = 0, z = math.pi / 2 } }");
    cLuaFrame* frame =
        make("f", "{ writeToCppFrequency = 1, readFromCppFrequency = 1, position = { x = 9, y = 9, z = 9 },\n"
                  "  attachedToTable = { entity = { name = 'lamp' }, bone = 'tip',\n"
                  "                      offset = { x = 0, y = 1, z = 0 } } }");
    frame->update(0.0f, 0.1f);
    ASSERT_TRUE(frame->isAttachedToEntity());
    EXPECT_EQ(frame->getAttachedTo(), find<cLuaFrame>("lamp"));
    EXPECT_EQ(frame->getBoneIndex(), -1);
    expectVector(frame->getPosition(), 4, 0, 0);
    EXPECT_EQ(eval(mScript, "g_level.f.position.x"), "4");

    make("upright", "{ position = { x = 5, y = 0, z = 0 } }");
    cLuaFrame* scaled = make("g", "{ writeToCppFrequency = 1, scale = { x = 1, y = 2, z = 1 },\n"
                                  "  attachedToTable = { entity = { name = 'upright' }, bone = 'tip',\n"
                                  "                      offset = { x = 0, y = 1, z = 0 } } }");
    scaled->update(0.0f, 0.1f);
    expectVector(scaled->getPosition(), 5, 2, 0);
}

// Setting writeToCppNow makes the first update read the table and attach. After the lamp moves to
// y = 7, the frame follows on its next update.
TEST_F(LuaFrameTest, AnAttachedFrameFollowsEvenWithoutReadingItsTable)
{
    cLuaFrame* lamp = make("lamp", "{ writeToCppFrequency = 1 }");
    cLuaFrame* frame =
        make("f", "{ writeToCppFrequency = 3, attachedToTable = { entity = { name = 'lamp' }, bone = '' } }");
    run(mScript, "g_level.f.writeToCppNow = true");
    frame->update(0.0f, 0.1f);
    ASSERT_TRUE(frame->isAttachedToEntity());
    run(mScript, "g_level.lamp.position = { x = 0, y = 7, z = 0 }");
    lamp->update(0.0f, 0.1f);
    frame->update(0.0f, 0.1f);
    expectVector(frame->getPosition(), 0, 7, 0);
}

// Each attachment lacks something: an unknown name, a missing bone, a missing entity, or a string
// instead of a table. In every case the frame stays unattached at its own position.
TEST_F(LuaFrameTest, AnUnknownOrIncompleteTargetLeavesTheFrameAtItsPosition)
{
    make("plain", "{}");
    const char* const kAttachments[] = {
        "{ entity = { name = 'nobody' }, bone = 'tip' }",
        "{ entity = { name = 'plain' } }",
        "{ bone = 'tip' }",
        "'lamp'",
    };
    for (const char* attachment : kAttachments)
    {
        SCOPED_TRACE(attachment);
        // Clears the previous case's table; that case's frame was destroyed at the end of the
        // loop.
        run(mScript, "g_level.f = nil");
        cLuaFrame* frame =
            make("f", std::string("{ writeToCppFrequency = 1, position = { x = 1, y = 2, z = 3 },\n"
                                  "  attachedToTable = ") +
                          attachment + " }");
        frame->update(0.0f, 0.1f);
        EXPECT_FALSE(frame->isAttachedToEntity());
        expectVector(frame->getPosition(), 1, 2, 3);
        frame->destroy();
    }
}

// A plain cLuaEntity named as the target is not a frame, so no attachment is made.
TEST_F(LuaFrameTest, AnEntityThatIsNoFrameIsNoTarget)
{
    run(mScript, "g_level = { lua = {} }");
    cLuaEntity::createFromLua(mLevel, mScript, "g_level/lua");
    cLuaFrame* frame =
        make("f", "{ writeToCppFrequency = 1, attachedToTable = { entity = { name = 'lua' }, bone = 'x' } }");
    frame->update(0.0f, 0.1f);
    EXPECT_FALSE(frame->isAttachedToEntity());
}

// Builds the rotation from the Euler angles and converts it back; for these angles the round trip
// returns the same values.
TEST_F(LuaFrameTest, EulerAnglesComeBackFromARotation)
{
    cLuaFrame* frame = make("f", "{ orientation = { x = 0.3, y = -0.4, z = 0.5 } }");
    cFxMatrix4x4 rotation;
    frame->calculateMatrixRotationOnly(rotation);
    cFxVector4 angles;
    cLuaFrame::convertNormalisedMatrixToEuler(rotation, angles);
    expectVector(angles, 0.3f, -0.4f, 0.5f);
}

} // namespace
