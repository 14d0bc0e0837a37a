// The controller functions against a controller that records what it is
// asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/maths/vector3.h"
#include "services/input/input_manager.h"
#include "tests/scriptapi/script_api_test_support.h"

namespace
{

using scriptapitest::cScriptApiTest;

// Controller stub: most queries give fixed answers, but the calls the script API makes on a pad
// (getRawAcc, isConnected, setWiiMoteRequired, setBoardZeroPoint, setRumble) append a line to
// mAsked, so a test can check which pad index each script call reached and in what order.
class cRecordingController : public iInputController
{
public:
    void update(float, float) override {}
    bool isKeyDown(eWiiKeyMap, unsigned int) const override { return false; }
    bool isKeyJustPressed(eWiiKeyMap, unsigned int) const override { return false; }
    bool isKeyJustReleased(eWiiKeyMap, unsigned int) const override { return false; }
    float getXAcc(unsigned int) const override { return 0.0f; }
    float getYAcc(unsigned int) const override { return 0.0f; }
    // Records even though the method is const, which is why mAsked is mutable.
    void getRawAcc(cFxVector3& out, unsigned int pad) const override
    {
        mAsked.push_back("acc " + std::to_string(pad));
        out = mRawAcc;
    }
    bool isConnected(unsigned int pad) const override
    {
        mAsked.push_back("connected " + std::to_string(pad));
        return true;
    }
    bool setWiiMoteActive(int, bool) override { return true; }
    bool setWiiMoteRequired(int pad, bool required) override
    {
        mAsked.push_back("required " + std::to_string(pad) + " " + std::to_string(required));
        return true;
    }
    bool setBalanceBoardInUse(bool) override { return true; }
    // The comma expression clears valid and then returns 0.
    int getCursorScreenX(bool& valid, unsigned int) const override { return valid = false, 0; }
    int getCursorScreenY(bool& valid, unsigned int) const override { return valid = false, 0; }
    void GetRotation(cFxVector2&, unsigned int) const override {}
    // mBoardConnected and mZeroed are set per case by the board test to choose these two answers.
    bool isBalanceBoardConnected() override { return mBoardConnected; }
    bool setBoardZeroPoint() override
    {
        mAsked.push_back("zero");
        return mZeroed;
    }
    bool hasBoardCompletedSetup() override { return true; }
    void calculateWeightOnWholeBoard() override {}
    bool isBoardWeightCalcDone() override { return true; }
    float getBoardAcurateWeight() override { return 0.0f; }
    float getBoardFrontLeftWeight() override { return 0.0f; }
    float getBoardFrontRightWeight() override { return 0.0f; }
    float getBoardBackLeftWeight() override { return 0.0f; }
    float getBoardBackRightWeight() override { return 0.0f; }
    float getBoardFrontLeftAvgWeight() override { return 0.0f; }
    float getBoardFrontRightAvgWeight() override { return 0.0f; }
    float getBoardBackLeftAvgWeight() override { return 0.0f; }
    float getBoardBackRightAvgWeight() override { return 0.0f; }
    bool isBoardOutOfBattery() override { return false; }
    bool isWeightOnBoard() override { return false; }
    bool isScreenPointerValid(unsigned int) const override { return false; }
    cFxString<char> getName(unsigned int) const override { return ""; }
    // The last field is 1 only when duration is 1 and both times are 0.1, so "rumble 0 2 1" shows
    // the script's 0.1, 0.1 reached the on and off times and the duration came in as 1.
    void setRumble(float duration, float onTime, float offTime, int priority, unsigned int pad) override
    {
        mAsked.push_back("rumble " + std::to_string(pad) + " " + std::to_string(priority) + " " +
                         std::to_string(duration == 1.0f && onTime == 0.1f && offTime == 0.1f));
    }

    mutable std::vector<std::string> mAsked;
    cFxVector3 mRawAcc{0.0f, 0.0f, 0.0f};
    bool mBoardConnected = false;
    bool mZeroed = false;
};

// Fixture that installs the recorder as the Wii controller; TearDown resets the input manager
// again before mController is destroyed, so no installed controller outlives the fixture.
class ControllerTest : public cScriptApiTest
{
protected:
    void SetUp() override
    {
        cScriptApiTest::SetUp();
        cInputManager::testReset();
        cInputManager::testInstallController(eWiiController_wii, &mController);
    }
    void TearDown() override
    {
        cInputManager::testReset();
        cScriptApiTest::TearDown();
    }

    cRecordingController mController;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ControllerTest);
// The expected list holds only "connected 0" and "connected 3", so players 0 and 5 are answered
// false without asking the controller.
TEST_F(ControllerTest, PlayersOneToFourArePadsZeroToThreeAndOthersAreRefused)
{
    EXPECT_EQ(eval("Lua.isControllerConnected(1)"), "true");
    EXPECT_EQ(eval("Lua.isControllerConnected(4)"), "true");
    EXPECT_EQ(eval("Lua.isControllerConnected(5)"), "false");
    EXPECT_EQ(eval("Lua.isControllerConnected(0)"), "false");
    // The expected list holds one rumble line, so only one of these two setRumble calls reaches
    // the controller.
    run("Lua.setRumble(1, 0.1, 0.1, 2) Lua.setRumble(1, 0.1, 0.1, 2, 9)");
    // The game's scripts mark their players' remotes required by number.
    EXPECT_EQ(eval("Lua.setWiimoteRequired(2, true)"), "true");
    EXPECT_EQ(eval("Lua.setWiimoteRequired(4, false)"), "true");
    // Out-of-range players answer false and add no "required" line: only players 2 and 4 appear,
    // as pads 1 and 3.
    EXPECT_EQ(eval("Lua.setWiimoteRequired(5, true)"), "false");
    EXPECT_EQ(eval("Lua.setWiimoteRequired(0, true)"), "false");
    // Order matters: the lines must match the calls' order exactly.
    const std::vector<std::string> expected = {"connected 0", "connected 3", "rumble 0 2 1", "required 1 1",
                                               "required 3 0"};
    EXPECT_EQ(mController.mAsked, expected);
}

TEST_F(ControllerTest, AccelerationStateWritesTheTableAndItsDeltas)
{
    // Raw (100, -200, 300) is (-1, -3, -2) in script axes.
    mController.mRawAcc = cFxVector3(100.0f, -200.0f, 300.0f);
    // The third argument false asks for no delta threshold; the true call below turns it on.
    run("t = {} ok = Lua.getControllerAccelerationState(1, t, false)");
    EXPECT_EQ(eval("ok"), "true");
    EXPECT_EQ(eval("t.x .. ',' .. t.y .. ',' .. t.z"), "-1,-3,-2");
    // A first call on an empty table compares the reading with itself.
    EXPECT_EQ(eval("t.dx .. ',' .. t.dy .. ',' .. t.dz .. ',' .. t.magdelta"), "0,0,0,0");
    // The magnitude is sqrt(1 + 9 + 4) = sqrt(14), and normx is x over it, -1 / sqrt(14).
    EXPECT_NEAR(number("t.mag"), std::sqrt(14.0f), 1e-5f);
    EXPECT_NEAR(number("t.normx"), -1.0f / std::sqrt(14.0f), 1e-5f);
    // Unchanged with delta: below the threshold, no direction.
    run("ok = Lua.getControllerAccelerationState(1, t, true)");
    EXPECT_EQ(eval("t.normx .. ',' .. t.normy .. ',' .. t.normz"), "0,0,0");
    // Player 5: zeros and false.
    run("u = { x = 4 } ok = Lua.getControllerAccelerationState(5, u, false)");
    EXPECT_EQ(eval("ok"), "false");
    EXPECT_EQ(eval("u.x .. ',' .. u.y .. ',' .. u.z .. ',' .. u.mag"), "0,0,0,0");
    // A refused player zeroes x, y, z, mag and the norms, but dx comes out as 0 − 4 = −4, the new
    // zero minus the old x.
    EXPECT_EQ(eval("u.normx .. ',' .. u.normy .. ',' .. u.normz .. ',' .. u.dx"), "0,0,0,-4");
}

// The three results are read as overall, connected and zeroed: the first is true only when both
// the board is connected and the zero point is set.
TEST_F(ControllerTest, ZeroPointingTheBoardAnswersBothAndEach)
{
    const struct
    {
        bool connected;
        bool zeroed;
        const char* results;
    } cases[] = {
        {true, true, "true true true"},
        {true, false, "false true false"},
        {false, true, "false false true"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.results);
        mController.mBoardConnected = c.connected;
        mController.mZeroed = c.zeroed;
        // The function is wrapped and called at once so all three return values join into one
        // string.
        EXPECT_EQ(eval("(function() local a, b, c = Lua.zeroPointWiiBalanceBoard() "
                       "return tostring(a) .. ' ' .. tostring(b) .. ' ' .. tostring(c) end)()"),
                  c.results);
    }
    // The zero point is asked for whether or not the board is there.
    EXPECT_EQ(mController.mAsked.size(), 3u);
}

} // namespace
