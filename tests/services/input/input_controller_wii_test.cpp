// The remote controllers: key translation, steering tilt, rumble priorities,
// connection checks, the HOME report, and pad indexes out of range.

#include "services/input/input_controller_wii.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/services/input/input_test_support.h"

namespace
{

// Pads passed to the HOME callback, in call order; SetUp empties it.
std::vector<int> sHomePresses;
void recordHome(int pad)
{
    sHomePresses.push_back(pad);
}

// The fixture owns a bare controller that the manager does not drive. frame() updates it directly,
// with a default step of 0.1 s.
class ControllerTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        sHomePresses.clear();
        mController.init();
    }
    void frame(float dt = 0.1f)
    {
        mController.update(mTime, dt);
        mTime += dt;
    }

    cInputControllerWii mController;
    float mTime = 0.0f;
};

// Each case runs a frame with the previous word and then one with the held word, and checks one
// key on pad 0. Actions are derived from the word: 0x0400 gives B and Action2, and 0x0800 gives
// Action1 and Action3. Gesture bits give Lunge only while 0x0400 is clear, and 180 only while it
// is set. Pause needs a fresh edge of 0x0200.
TEST_F(ControllerTest, KeysAndActionsFollowTheButtonWord)
{
    // Held words may carry the channel's gesture bits (0x10000 and up).
    const struct
    {
        uint32_t previous;
        uint32_t held;
        eWiiKeyMap key;
        bool down;
    } cases[] = {
        {0, 0x0400, eWiiKey_B, true},
        {0, 0x0400, eWiiKey_Action2, true},
        {0, 0x0000, eWiiKey_Action2, false},
        {0, 0x0800, eWiiKey_Action1, true},
        {0, 0x0800, eWiiKey_Action3, true},
        {0, 0x0400, eWiiKey_Action1, false},
        {0, 0x10000, eWiiKey_Lunge, true}, // map 2, B up
        {0, 0x20000, eWiiKey_Lunge, true},
        {0, 0x10400, eWiiKey_Lunge, false},
        {0, 0x10400, eWiiKey_180, true}, // map 3, B down
        {0, 0x10000, eWiiKey_180, false},
        {0, 0x40000, eWiiKey_RollLeft, true},
        {0, 0x80000, eWiiKey_RollRight, true},
        {0, 0x40000, eWiiKey_RollRight, false},
        {0, 0x0200, eWiiKey_Pause, true}, // button 1 just pressed
        {0x0200, 0x0200, eWiiKey_Pause, false},
        {0, 0xFFFFFFFF, eWiiKey_LungePad2, false}, // derived by no controller
        {0, 0xFFFFFFFF, eWiiKey_RollLeft2, false},
        {0, 0xFFFFFFFF, static_cast<eWiiKeyMap>(0x0020), false},
    };
    for (const auto& c : cases)
    {
        // The key is traced alongside the word because several cases share one word.
        SCOPED_TRACE(testing::Message() << std::hex << c.held << " " << c.key);
        setLive(0, held(c.previous));
        frame();
        setLive(0, held(c.held));
        frame();
        EXPECT_EQ(mController.isKeyDown(c.key, 0), c.down);
    }
}

// Sources of five actions and Pause are pressed in one frame, yet isKeyJustPressed is true only
// for the plain buttons A and B. On release, the actions tied to buttons report edges, but Lunge,
// derived from a gesture bit, does not.
TEST_F(ControllerTest, JustPressedAnswersButtonsOnlyAndReleasesFollowTheirButtons)
{
    setLive(0, held(0));
    frame();
    setLive(0, held(0x0C00 | 0x10000 | 0x40000));
    frame();
    EXPECT_TRUE(mController.isKeyJustPressed(eWiiKey_A, 0));
    EXPECT_TRUE(mController.isKeyJustPressed(eWiiKey_B, 0));
    for (eWiiKeyMap action : {eWiiKey_Action1, eWiiKey_Action2, eWiiKey_Action3, eWiiKey_Lunge, eWiiKey_RollLeft,
                              eWiiKey_Pause})
        EXPECT_FALSE(mController.isKeyJustPressed(action, 0)) << std::hex << action;
    setLive(0, held(0));
    frame();
    EXPECT_TRUE(mController.isKeyJustReleased(eWiiKey_Action2, 0));
    EXPECT_TRUE(mController.isKeyJustReleased(eWiiKey_Action1, 0));
    EXPECT_TRUE(mController.isKeyJustReleased(eWiiKey_Action3, 0));
    EXPECT_FALSE(mController.isKeyJustReleased(eWiiKey_Lunge, 0));
}

TEST_F(ControllerTest, SteeringTiltByTheScaledAcceleration)
{
    const struct
    {
        KPADVec3 acceleration;
        float x;
        float y;
    } cases[] = {
        {{0.3f, -0.5f, 0.2f}, 0.3f, 0.2f},  // scaled z 50 > 0: -x
        {{0.3f, 0.5f, 0.0f}, 1.0f, 0.0f},   // z <= 0 and x < 0
        {{-0.3f, 0.5f, 0.0f}, -1.0f, 0.0f}, // z <= 0 and x >= 0
        {{0.0f, 0.0f, -1.0f}, -1.0f, -1.0f},
    };
    // Each case starts from the resting record with only the acceleration replaced, so one update
    // is enough to set the tilt.
    for (const auto& c : cases)
    {
        KPADStatus record = WPADHostRestingRecord();
        record.acceleration = c.acceleration;
        setLive(0, record);
        frame();
        EXPECT_FLOAT_EQ(mController.getXAcc(0), c.x);
        EXPECT_FLOAT_EQ(mController.getYAcc(0), c.y);
    }
}

// Pads 4, 5 and 0xFFFFFFFF are all out of range even though every key of pad 0 is held. Each query
// gives its neutral answer: false, 0, or -1 with valid cleared. GetRotation leaves its vector as
// it was.
TEST_F(ControllerTest, PadsOfFourOrMoreAnswerNothing)
{
    setLive(0, held(0xFFFF));
    frame();
    for (unsigned int pad : {4u, 5u, 0xFFFFFFFFu})
    {
        // Starts true so the check shows getCursorScreenX clearing it.
        bool valid = true;
        EXPECT_FALSE(mController.isKeyDown(eWiiKey_A, pad));
        EXPECT_FALSE(mController.isKeyJustPressed(eWiiKey_A, pad));
        EXPECT_FALSE(mController.isKeyJustReleased(eWiiKey_A, pad));
        EXPECT_EQ(mController.getCursorScreenX(valid, pad), -1);
        EXPECT_FALSE(valid);
        EXPECT_EQ(mController.getXAcc(pad), 0.0f);
        EXPECT_EQ(mController.getYAcc(pad), 0.0f);
        EXPECT_FALSE(mController.isScreenPointerValid(pad));
        EXPECT_FALSE(mController.isConnected(pad));
        EXPECT_FALSE(mController.isActive(pad));
        cFxVector2 rotation(7.0f, 7.0f);
        mController.GetRotation(rotation, pad);
        EXPECT_EQ(rotation.x, 7.0f);
        mController.setRumble(1.0f, 0.1f, 0.1f, 3, pad); // dropped
    }
    // The setters reject out-of-range channels, both above 3 and negative, by returning false.
    EXPECT_FALSE(mController.setWiiMoteActive(4, true));
    EXPECT_FALSE(mController.setWiiMoteRequired(-1, true));
}

TEST_F(ControllerTest, RumblePrioritiesAndCooldown)
{
    // The record is held by reference, so each read below sees the controller's current state.
    const cInputControllerWii::sChannelRecord& record = mController.getChannelRecord(0);
    // Priority -5 is stored as 5, and its sign means no cooldown is set.
    mController.setRumble(1.0f, 0.2f, 0.3f, -5, 0);
    EXPECT_EQ(record.mPriority, 5);
    EXPECT_EQ(record.mCooldown, -1.0f); // a negative priority sets none
    frame(0.1f);
    EXPECT_TRUE(WPADHostIsMotorOn(0));

    // Equal priority: only the time is extended, the pattern runs on.
    mController.setRumble(2.0f, 0.9f, 0.9f, -5, 0);
    // After 0.1 s the first request had 0.9 s left; the result 2.0 shows the new time replaces the
    // remainder rather than adding to it.
    EXPECT_FLOAT_EQ(record.mTimeLeft, 2.0f);
    EXPECT_EQ(record.mOnPeriod, 0.2f);
    EXPECT_EQ(record.mOffPeriod, 0.3f);

    // A losing priority of 0 or more still sets its cooldown...
    mController.setRumble(0.5f, 0.1f, 0.1f, 2, 0);
    EXPECT_EQ(record.mPriority, 5);
    EXPECT_EQ(record.mCooldown, 0.5f);
    // ...which blocks even a higher one while it lasts.
    mController.setRumble(1.0f, 0.1f, 0.1f, 9, 0);
    EXPECT_EQ(record.mPriority, 5);

    // The cooldown runs down only once the rumble has ended: the first idle
    // update ends the priority and takes its first step off the cooldown.
    for (int i = 0; i < 40 && record.mPriority != -1; ++i)
        frame(0.1f);
    EXPECT_EQ(record.mPriority, -1);
    EXPECT_FALSE(WPADHostIsMotorOn(0));
    // The 0.5 s cooldown set earlier, less the single 0.1 s step from the idle update: 0.4.
    EXPECT_NEAR(record.mCooldown, 0.4f, 1e-5f);
    // Three more steps leave about 0.1 s, so priority 9 is still refused; two further frames let
    // it through.
    for (int i = 0; i < 3; ++i)
        frame(0.1f);
    mController.setRumble(1.0f, 0.1f, 0.1f, 9, 0);
    EXPECT_EQ(record.mPriority, -1); // about 0.1 s of cooldown left
    frame(0.1f);
    frame(0.1f);
    mController.setRumble(1.0f, 0.1f, 0.1f, 9, 0);
    EXPECT_EQ(record.mPriority, 9);
}

TEST_F(ControllerTest, APatternSwitchesTheMotorOnAndOff)
{
    // On 0.25 s, off 0.5 s, in frames of 0.125 s: the first off phase lasts
    // its own time plus the off period.
    mController.setRumble(3.0f, 0.25f, 0.5f, -1, 0);
    std::string motor;
    // Fourteen frames of 0.125 s cover 1.75 s; each character is the motor state after one frame.
    for (int i = 0; i < 14; ++i)
    {
        frame(0.125f);
        motor += WPADHostIsMotorOn(0) ? '#' : '.';
    }
    EXPECT_EQ(motor, "##.........##.");
}

// Remote 1 is required but never connected. checkConnections tolerates seven disconnected updates
// and fails from the eighth, writing 0x2 into the mask only when it fails.
TEST_F(ControllerTest, ARequiredRemoteIsMissingFromItsEighthDisconnectedUpdate)
{
    mController.setWiiMoteRequired(1, true);
    unsigned short mask = 0xFFFF;
    for (int update = 1; update <= 7; ++update)
    {
        frame();
        EXPECT_TRUE(mController.checkConnections(0.1f, mask));
    }
    EXPECT_EQ(mask, 0xFFFF); // untouched while all is well
    frame();
    EXPECT_FALSE(mController.checkConnections(0.1f, mask));
    EXPECT_EQ(mask, 0x2);

    // An explicit host status overrides the check. READY and PAIRING report the missing remote;
    // OFF and STARTING answer true and leave the mask at zero.
    for (int32_t state : {WPAD_STATE_OFF, WPAD_STATE_STARTING, WPAD_STATE_READY, WPAD_STATE_PAIRING})
    {
        WPADHostSetStatus(state);
        mask = 0;
        const bool reported = state == WPAD_STATE_READY || state == WPAD_STATE_PAIRING;
        EXPECT_EQ(mController.checkConnections(0.1f, mask), !reported) << state;
        EXPECT_EQ(mask, reported ? 0x2 : 0) << state;
    }
    // Status -1 ends the override, so connecting remote 1 lets the check pass again.
    WPADHostSetStatus(-1);
    WPADHostConnect(1, WPAD_DEV_REMOTE);
    frame();
    EXPECT_TRUE(mController.checkConnections(0.1f, mask));
}

// The board on channel 3 is in use and required. After it drops for eight updates, the check fails
// with mask 0x10.
TEST_F(ControllerTest, AMissingBoardIsReportedForSixSecondsAndAFailingOneAfterAQuarter)
{
    ASSERT_TRUE(mController.setBalanceBoardInUse(true));
    WPADHostConnect(3, WPAD_DEV_BOARD);
    mController.setWiiMoteRequired(3, true);
    frame();
    ASSERT_TRUE(mController.isBalanceBoardConnected());
    WPADHostDisconnect(3);
    unsigned short mask = 0;
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_FALSE(mController.checkConnections(1.0f, mask));
    EXPECT_EQ(mask, 0x10);
    WPADHostConnect(3, WPAD_DEV_BOARD);
    frame();
    // After reconnecting, each call advances the notice by 1.0 s. The first six calls still fail,
    // and the seventh passes once more than 6.0 s have gone by.
    std::string held;
    for (int second = 0; second < 8; ++second)
    {
        mask = 0;
        held += mController.checkConnections(1.0f, mask) ? '.' : '#';
    }
    EXPECT_EQ(held, "######.."); // the notice times out past 6.0 s

    KPADStatus record = WPADHostRestingRecord();
    // A status of -1 marks a failing board. At 0.1 s per call the first two checks pass, and the
    // third, at 0.3 s, fails with mask 0x20.
    record.boardWeightStatus = -1;
    setLive(3, record);
    std::string critical;
    for (int i = 0; i < 4; ++i)
    {
        frame(0.1f);
        mask = 0;
        critical += mController.checkConnections(0.1f, mask) ? '.' : '#';
        EXPECT_EQ(mask, critical.back() == '#' ? 0x20 : 0);
    }
    EXPECT_EQ(critical, "..##"); // beyond 0.25 s
}

// Channels 1 and 3 press HOME in the same frame and the callback runs once, with 1. The second,
// still-held frame must not fire it again.
TEST_F(ControllerTest, HomeOnTwoChannelsInOneFrameIsReportedOnceForTheLowest)
{
    cInputManager::setOnHomeButtonPressedCallback(recordHome);
    WPADHostConnect(1, WPAD_DEV_REMOTE);
    WPADHostConnect(3, WPAD_DEV_REMOTE);
    setLive(1, held(eWiiKey_Home));
    setLive(3, held(eWiiKey_Home));
    frame();
    frame(); // still held: not pressed again
    EXPECT_EQ(sHomePresses, std::vector<int>{1});
}

TEST_F(ControllerTest, ChannelThreeTakesOnlyWhatTheBoardSettingAllows)
{
    // Installed in the manager so that connections made on the host reach this controller. It is
    // removed again at the end because mController is destroyed with the fixture.
    cInputManager::testInstallController(eWiiController_wii, &mController);
    WPADHostConnect(3, WPAD_DEV_BOARD);
    EXPECT_FALSE(WPADHostIsConnected(3)); // no board in use: sent away
    WPADHostConnect(3, WPAD_DEV_REMOTE);
    EXPECT_TRUE(WPADHostIsConnected(3));
    // While channel 3 is busy the board cannot be switched on; once it is free the switch succeeds
    // and the remote on 3 is disconnected.
    WPADHostSetBusy(3, true);
    EXPECT_FALSE(mController.setBalanceBoardInUse(true));
    WPADHostSetBusy(3, false);
    EXPECT_TRUE(mController.setBalanceBoardInUse(true));
    EXPECT_FALSE(WPADHostIsConnected(3)); // the remote makes way for the board
    WPADHostConnect(3, WPAD_DEV_BOARD);
    EXPECT_TRUE(WPADHostIsConnected(3));
    cInputManager::testInstallController(eWiiController_wii, nullptr);
}

// The one-remote controller reads remote 1's record for whichever pad is asked, here pad 2, and
// its pointer is invalid. Priority -4 is compared as given, so it loses to the idle -1. Priority 0
// sets no cooldown, so 2 replaces it at once.
TEST_F(ControllerTest, TheOneRemoteControllerAnswersForRemoteOne)
{
    cInputControllerWiiOne one;
    one.init();
    WPADHostConnect(2, WPAD_DEV_REMOTE);
    setLive(0, held(eWiiKey_A));
    one.update(0.0f, 0.1f);
    EXPECT_TRUE(one.isKeyDown(eWiiKey_A, 2));
    EXPECT_FALSE(one.isScreenPointerValid(0));
    EXPECT_FALSE(one.setWiiMoteActive(0, true));
    EXPECT_EQ(one.getName(0), "WiiOneController");
    one.setRumble(1.0f, 0.1f, 0.1f, -4, 3);
    EXPECT_EQ(one.getRumble().mPriority, -1); // compared unchanged: below "none"
    one.setRumble(1.0f, 0.1f, 0.1f, 0, 3);
    one.setRumble(1.0f, 0.1f, 0.1f, 2, 3); // no cooldown blocks it
    EXPECT_EQ(one.getRumble().mPriority, 2);
    one.update(0.1f, 0.1f);
    EXPECT_TRUE(WPADHostIsMotorOn(0));
}

} // namespace
