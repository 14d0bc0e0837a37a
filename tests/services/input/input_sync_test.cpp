// The Lua mirror g_inputManager: its tree and fields, invalid and edge
// pointers, roll angles, one-frame edges, script fields left alone, the
// board's debug copies, and subtrees that hold no table.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "services/input/input_manager.h"
#include "tests/entities/entity_test_support.h"
#include "tests/services/input/input_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::run;

// Each test gets heaps, its own script and an initialised manager. frame() runs one input update
// and then copies the result into the script's g_inputManager.
class InputMirrorTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        entitytest::giveHeaps();
        mScriptHolder = std::make_unique<Script::cScript>("mirror test");
        ASSERT_TRUE(cInputManager::init());
    }
    // One frame: the input update, then the mirror.
    void frame()
    {
        cInputManager::update(mTime, 0.1f);
        cInputManager::syncLuaInputManager(script());
        mTime += 0.1f;
    }
    std::string value(const char* expression) { return eval(script(), expression); }

    Script::cScript& script() { return *mScriptHolder; }

    std::unique_ptr<Script::cScript> mScriptHolder;
    float mTime = 0.0f;
};

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, TheTreeHoldsEveryFieldOfThePart);
TEST_F(InputMirrorTest, TheTreeHoldsEveryFieldOfThePart)
{
    frame();
    // Thirty-four fields per pad. The first eight describe the pointer, entries 8 to 20 are the
    // thirteen buttons that also appear in the edge tables, and the last thirteen are actions.
    const char* const keyMap[] = {
        "isScreenPointerValid", "cursorCoordinatesAreValid", "cursor", "isCursorOnScreen", "cursorPosition",
        "cursorRotation", "cursorAccData", "cursorAccSpeed", "button_left", "button_right", "button_down",
        "button_up", "button_plus", "button_2", "button_1", "button_b", "button_a", "button_minus", "button_home",
        "button_z", "button_c", "action_lunge", "action_180", "action_rollleft", "action_rollright",
        "action_rollleft2", "action_rollright2", "action_action1", "action_action2", "action_action3",
        "action_pause", "action_lungePad2", "action_lungeNunchuk", "action_steering"};
    const char* const board[] = {
        "isBalanceBoardConnected", "isBalanceBoardStillSettingUp", "isAcurateWeightReadingValid",
        "frontLeftWeight_lastUpdate", "frontRightWeight_lastUpdate", "backLeftWeight_lastUpdate",
        "backRightWeight_lastUpdate", "frontLeftWeight_avg2Secs", "frontRightWeight_avg2Secs",
        "backLeftWeight_avg2Secs", "backRightWeight_avg2Secs", "acurateWeightReading"};
    // Counts every key of a Lua table via pairs, returning the count as the string eval gives
    // back.
    const auto count = [this](const std::string& table) {
        return value(("(function() local n = 0 for _ in pairs(" + table + ") do n = n + 1 end return n end)()")
                         .c_str());
    };
    // Lua pads 1 to 4 stand for controller pads 0 to 3.
    for (int pad = 1; pad <= 4; ++pad)
    {
        const std::string entry = "g_inputManager.keyMap[" + std::to_string(pad) + "]";
        EXPECT_EQ(count(entry), std::to_string(std::size(keyMap)));
        for (const char* field : keyMap)
            EXPECT_NE(value((entry + "." + field).c_str()), "nil") << field;
        for (const char* edges : {"keyMapJustPressed", "keyMapJustReleased"})
        {
            const std::string edge = std::string("g_inputManager.") + edges + "[" + std::to_string(pad) + "]";
            EXPECT_EQ(count(edge), "13");
            // Nothing is held, so every button edge must read false.
            for (int i = 8; i < 21; ++i)
                EXPECT_EQ(value((edge + "." + keyMap[i]).c_str()), "false");
        }
    }
    EXPECT_EQ(count("g_inputManager.balanceBoardKeyMap"), std::to_string(std::size(board)));
    for (const char* field : board)
        EXPECT_NE(value((std::string("g_inputManager.balanceBoardKeyMap.") + field).c_str()), "nil") << field;
    EXPECT_EQ(value("type(g_inputManager.keyMap[1].action_steering.x)"), "number");
    EXPECT_EQ(value("type(g_inputManager.keyMap[1].cursorAccData.z)"), "number");
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, AnInvalidPointerIsMinusOneAndTheWidthStillCountsAsOnScreen);
TEST_F(InputMirrorTest, AnInvalidPointerIsMinusOneAndTheWidthStillCountsAsOnScreen)
{
    // With the pointer invalid, both coordinate tables read -1 and the cursor is not on screen.
    frame(); // remote 1 points away at first
    EXPECT_EQ(value("g_inputManager.keyMap[1].cursorCoordinatesAreValid"), "false");
    EXPECT_EQ(value("g_inputManager.keyMap[1].isCursorOnScreen"), "false");
    for (const char* pair : {"cursor", "cursorPosition"})
    {
        const std::string table = std::string("g_inputManager.keyMap[1].") + pair;
        EXPECT_EQ(value((table + ".x").c_str()), "-1");
        EXPECT_EQ(value((table + ".y").c_str()), "-1");
    }
    // Unlike Cursor::getLocation, which rejects x = 1, the mirror counts column 640 as on screen.
    setLive(0, pointingAt(1.0f, 1.0f)); // column 640, row 448
    frame();
    EXPECT_EQ(value("g_inputManager.keyMap[1].cursor.x"), "640");
    EXPECT_EQ(value("g_inputManager.keyMap[1].cursorPosition.y"), "448");
    EXPECT_EQ(value("g_inputManager.keyMap[1].isCursorOnScreen"), "true");
    EXPECT_EQ(value("g_inputManager.keyMap[1].isScreenPointerValid"), "true");
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, TheRollAngleOfTheHorizon);
// Horizon (1, 0) gives roll 0, (0, 1) gives -pi/2 and (-1, 0) gives pi.
TEST_F(InputMirrorTest, TheRollAngleOfTheHorizon)
{
    const struct
    {
        KPADVec2 horizon;
        float angle;
    } cases[] = {{{1.0f, 0.0f}, 0.0f}, {{0.0f, 1.0f}, -1.5707964f}, {{-1.0f, 0.0f}, 3.1415927f}};
    for (const auto& c : cases)
    {
        KPADStatus record = WPADHostRestingRecord();
        record.horizon = c.horizon;
        setLive(0, record);
        frame();
        lua_State* L = script().getLuaState();
        // Read through the Lua API as a number, so the comparison can allow a tolerance; the pop
        // keeps the stack balanced between cases.
        luaL_dostring(L, "return g_inputManager.keyMap[1].cursorRotation");
        EXPECT_NEAR(lua_tonumber(L, -1), c.angle, 1e-6);
        lua_pop(L, 1);
    }
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, JustPressedLastsOneFrameAndScriptFieldsStay);
// Edges last exactly one frame. The script's own fields, mine in a pad table and extra at the
// root, survive later syncs, so the mirror writes into the existing tables instead of replacing
// them.
TEST_F(InputMirrorTest, JustPressedLastsOneFrameAndScriptFieldsStay)
{
    frame();
    run(script(), "g_inputManager.keyMap[1].mine = 5 g_inputManager.extra = 'kept'");
    setLive(0, held(eWiiKey_A));
    frame();
    EXPECT_EQ(value("g_inputManager.keyMapJustPressed[1].button_a"), "true");
    EXPECT_EQ(value("g_inputManager.keyMap[1].button_a"), "true");
    EXPECT_EQ(value("g_inputManager.keyMap[1].action_action1"), "true");
    frame();
    EXPECT_EQ(value("g_inputManager.keyMapJustPressed[1].button_a"), "false");
    setLive(0, held(0));
    frame();
    EXPECT_EQ(value("g_inputManager.keyMapJustReleased[1].button_a"), "true");
    EXPECT_EQ(value("g_inputManager.keyMap[1].mine"), "5");
    EXPECT_EQ(value("g_inputManager.extra"), "kept");
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, TheBoardTableAndItsDebugCopies);
TEST_F(InputMirrorTest, TheBoardTableAndItsDebugCopies)
{
    ASSERT_TRUE(cInputManager::getCurrentInputControllerPtr()->setBalanceBoardInUse(true));
    WPADHostConnect(3, WPAD_DEV_BOARD);
    KPADStatus record = WPADHostRestingRecord();
    // Sensors: front right, back right, front left, back left. The sum in the
    // Part's order, ((FR + FL) + BL) + BR, loses both ones to rounding.
    const float big = 16777216.0f;
    // 16777216 is 2^24, beyond which a float no longer holds every integer, so big + 1 rounds back
    // to big.
    const float weights[4] = {big, -big, 1.0f, 1.0f};
    std::copy(weights, weights + 4, record.boardWeights);
    std::copy(weights, weights + 4, record.boardAverageWeights);
    // Status -3 still counts as setting up. The total weight, 61.5, is passed straight through as
    // acurateWeightReading.
    record.boardWeightStatus = -3; // still setting up
    record.boardTotalWeight = 61.5f;
    setLive(3, record);
    frame();
    EXPECT_EQ(value("g_inputManager.balanceBoardKeyMap.isBalanceBoardConnected"), "true");
    // The field holds the completed answer, whatever its name says.
    EXPECT_EQ(value("g_inputManager.balanceBoardKeyMap.isBalanceBoardStillSettingUp"), "false");
    EXPECT_EQ(value("g_inputManager.balanceBoardKeyMap.frontLeftWeight_lastUpdate"), "1");
    EXPECT_EQ(value("g_inputManager.balanceBoardKeyMap.acurateWeightReading"), "61.5");
    EXPECT_EQ(cInputManager::mLastFrontRightWeight, big);
    EXPECT_EQ(cInputManager::mLastBackRightWeight, -big);
    EXPECT_EQ(cInputManager::mLastTotalWeight, ((big + 1.0f) + 1.0f) + -big);
    EXPECT_EQ(cInputManager::mLastTotalWeight, 0.0f);
    // The average is built from the same weights in the same order, so it cancels to zero as well.
    EXPECT_EQ(cInputManager::mLastAverageWeight, 0.0f);
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, TheBoardTableIsWrittenOncePerPad);
TEST_F(InputMirrorTest, TheBoardTableIsWrittenOncePerPad)
{
    // A table that counts its writes and keeps none of them.
    run(script(), "writes = 0\n"
                  "g_inputManager = { balanceBoardKeyMap = setmetatable({}, {\n"
                  "  __newindex = function() writes = writes + 1 end }) }");
    frame();
    EXPECT_EQ(value("writes"), "48"); // 12 fields, four times
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, NoControllerWritesNothing);
TEST_F(InputMirrorTest, NoControllerWritesNothing)
{
    // With no controller, the sync creates nothing, not even the root table.
    cInputManager::changeInputController(eWiiController_none0);
    cInputManager::update(0.0f, 0.1f);
    cInputManager::syncLuaInputManager(script());
    EXPECT_EQ(value("g_inputManager"), "nil");
}

ENGINE_TEST_STARTS_THREADS(InputMirrorTest, ASubtreeHoldingNoTableIsSkippedAndTheRestWritten);
// Each case plants a non-table where the mirror expects a table. The sync must leave that value
// alone, write the rest of the tree, and leave the Lua stack at its earlier height.
TEST_F(InputMirrorTest, ASubtreeHoldingNoTableIsSkippedAndTheRestWritten)
{
    const struct
    {
        const char* setUp;
        const char* skipped; // stays as the script set it
        const char* written;
    } cases[] = {
        {"g_inputManager = { keyMap = 7 }", "g_inputManager.keyMap", "g_inputManager.keyMapJustPressed[1].button_a"},
        {"g_inputManager = { keyMap = { [2] = 'x' } }", "g_inputManager.keyMap[2]",
         "g_inputManager.keyMap[3].button_a"},
        {"g_inputManager = { balanceBoardKeyMap = true }", "g_inputManager.balanceBoardKeyMap",
         "g_inputManager.keyMap[4].button_a"},
        {"g_inputManager = { keyMap = { [1] = { cursor = 'here' } } }", "g_inputManager.keyMap[1].cursor",
         "g_inputManager.keyMap[1].cursorPosition.x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setUp);
        run(script(), c.setUp);
        const std::string before = value(c.skipped);
        lua_State* L = script().getLuaState();
        const int top = lua_gettop(L);
        frame();
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(value(c.skipped), before);
        EXPECT_NE(value(c.written), "nil");
    }
    // A root that is not a table is left as the script set it.
    run(script(), "g_inputManager = 3");
    frame();
    EXPECT_EQ(value("g_inputManager"), "3");
}

} // namespace
