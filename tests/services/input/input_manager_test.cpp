// The input manager: start-up, two-step controller switches, slots without a
// controller, the any-pad queries and the direct motor stop.

#include "services/input/input_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/debug/debug_menu.h"
#include "services/input/input_controller_wii.h"
#include "tests/services/input/input_test_support.h"

namespace
{

using InputManagerTest = InputTest;

// The names of the debug menu's items in slots that were free in `before`,
// in slot order.
std::vector<std::u16string> itemsAddedSince(const std::vector<bool>& before)
{
    std::vector<std::u16string> names;
    const Debug::sData& menu = Debug::getData();
    for (int slot = 0; slot < Debug::sData::kMaxItems; ++slot)
    {
        // Counts a slot only if it holds an item now and was empty in the snapshot.
        if (menu.mItems[slot] != nullptr && !before[slot])
        {
            const cFxString<char16_t>& name = menu.mItems[slot]->getName();
            names.emplace_back(name.getCStr());
        }
    }
    return names;
}

// Snapshot of which debug menu slots are filled, to compare against after init.
std::vector<bool> occupiedSlots()
{
    std::vector<bool> slots(Debug::sData::kMaxItems);
    for (int slot = 0; slot < Debug::sData::kMaxItems; ++slot)
        slots[slot] = Debug::getData().mItems[slot] != nullptr;
    return slots;
}

// After init only pad 0 is active, and pads 1 to 3 are also disabled. The debug menu gains exactly
// the three board items, in slot order.
TEST_F(InputManagerTest, InitLeavesOnlyRemoteOneInPlay)
{
    const std::vector<bool> before = occupiedSlots();
    ASSERT_TRUE(cInputManager::init());
    EXPECT_TRUE(cInputManager::isInited());
    iInputController* controller = cInputManager::getCurrentInputControllerPtr();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getName(0), "WiiController");
    EXPECT_TRUE(controller->isActive(0));
    for (unsigned int pad = 1; pad < 4; ++pad)
    {
        EXPECT_FALSE(controller->isActive(pad));
        EXPECT_TRUE(controller->isChannelDisabled(pad));
    }
    // The board page and its two folders; the float items stay out.
    EXPECT_EQ(itemsAddedSince(before),
              (std::vector<std::u16string>{u"Wii Balance Board Weights", u"Immediate", u"Average"}));
}

TEST_F(InputManagerTest, ASwitchActsAtTheNextUpdateAndEmptySlotsLeaveNoController)
{
    ASSERT_TRUE(cInputManager::init());
    iInputController* four = cInputManager::getCurrentInputControllerPtr();
    // The switch is only queued, so the pointer is unchanged until the next update.
    cInputManager::changeInputController(eWiiController_wiiOne);
    EXPECT_EQ(cInputManager::getCurrentInputControllerPtr(), four);
    cInputManager::update(0.0f, 0.1f);
    EXPECT_EQ(cInputManager::getCurrentInputControllerPtr()->getName(0), "WiiOneController");

    // Before each empty slot the test switches back to the four-remote controller, so every case
    // starts from a real controller. With no controller, update does nothing and the any-pad
    // queries are false. The rumble request is dropped, and testWiimoteConnections passes without
    // touching the mask.
    for (int slot : {0, 2, 3, 4})
    {
        SCOPED_TRACE(slot);
        cInputManager::changeInputController(eWiiController_wii);
        cInputManager::update(0.0f, 0.1f);
        cInputManager::changeInputController(slot);
        cInputManager::update(0.0f, 0.1f);
        EXPECT_EQ(cInputManager::getCurrentInputControllerPtr(), nullptr);

        setLive(0, held(eWiiKey_A));
        cInputManager::update(0.1f, 0.1f); // nothing to update
        EXPECT_FALSE(cInputManager::hasAnyControllerPressedButton(eWiiKey_A));
        EXPECT_FALSE(cInputManager::hasAnyControllerJustPressedButton(eWiiKey_A));
        cInputManager::setRumble(1.0f, 0.1f, 0.1f, 1, 0);
        unsigned short mask = 0xABCD;
        EXPECT_TRUE(cInputManager::testWiimoteConnections(0.1f, mask));
        EXPECT_EQ(mask, 0xABCD);
        setLive(0, held(0));
    }
    cInputManager::changeInputController(eWiiController_wii);
    cInputManager::update(0.2f, 0.1f);
    // The motor is still off after switching back, so the rumble requested while no controller was
    // installed was never queued.
    EXPECT_FALSE(WPADHostIsMotorOn(0)); // the dropped rumble never ran
}

TEST_F(InputManagerTest, TheOneRemoteControllerAsksForKindsThatDoNotExist)
{
    ASSERT_TRUE(cInputManager::init());
    cInputManager::changeInputController(eWiiController_wiiOne);
    cInputManager::update(0.0f, 0.1f);
    // A nunchuk on channel 0 makes the one-remote controller ask for kind 2 during the update. The
    // pointer survives that update and becomes null at the next, since slot 2 holds no controller.
    WPADHostConnect(0, WPAD_DEV_NUNCHUK);
    cInputManager::update(0.1f, 0.1f); // asks for kind 2
    ASSERT_NE(cInputManager::getCurrentInputControllerPtr(), nullptr);
    cInputManager::update(0.2f, 0.1f);
    EXPECT_EQ(cInputManager::getCurrentInputControllerPtr(), nullptr);
}

TEST_F(InputManagerTest, AKeyHeldOnlyOnTheLastPadCounts)
{
    ASSERT_TRUE(cInputManager::init());
    WPADHostConnect(3, WPAD_DEV_REMOTE);
    // Only channel 3 holds B, and the any-pad queries still find it; a second update clears its
    // just-pressed edge.
    setLive(3, held(eWiiKey_B));
    cInputManager::update(0.0f, 0.1f);
    EXPECT_TRUE(cInputManager::hasAnyControllerPressedButton(eWiiKey_B));
    EXPECT_TRUE(cInputManager::hasAnyControllerJustPressedButton(eWiiKey_B));
    EXPECT_FALSE(cInputManager::hasAnyControllerPressedButton(eWiiKey_A));
    cInputManager::update(0.1f, 0.1f);
    EXPECT_FALSE(cInputManager::hasAnyControllerJustPressedButton(eWiiKey_B));
}

TEST_F(InputManagerTest, StoppingAllMotorsLeavesBoardsAndUnknownDevicesAlone)
{
    // The manager is not initialised here: the motors are started straight on the host.
    // stopAllPadsRumble then stops only channels 0 and 1, leaving the board on 2 and device kind 7
    // on 3 running.
    WPADHostConnect(1, WPAD_DEV_NUNCHUK);
    WPADHostConnect(2, WPAD_DEV_BOARD);
    WPADHostConnect(3, 7);
    for (int32_t channel = 0; channel < 4; ++channel)
        WPADControlMotor(channel, WPAD_MOTOR_RUMBLE);
    cInputManager::stopAllPadsRumble();
    EXPECT_FALSE(WPADHostIsMotorOn(0));
    EXPECT_FALSE(WPADHostIsMotorOn(1));
    EXPECT_TRUE(WPADHostIsMotorOn(2));
    EXPECT_TRUE(WPADHostIsMotorOn(3));
}

TEST_F(InputManagerTest, RumbleGoesToTheCurrentControllersPad)
{
    ASSERT_TRUE(cInputManager::init());
    WPADHostConnect(2, WPAD_DEV_REMOTE);
    // Pad 2 of the current controller drives channel 2 only; channel 0 stays off.
    cInputManager::setRumble(1.0f, 0.5f, 0.5f, -1, 2);
    cInputManager::update(0.0f, 0.1f);
    EXPECT_TRUE(WPADHostIsMotorOn(2));
    EXPECT_FALSE(WPADHostIsMotorOn(0));
}

TEST_F(InputManagerTest, AButtonHeldWhenTheQuestionAppearsAnswersItOnlyOnceLetGoAndHeldAgain)
{
    // Each letter a turn: which remotes hold A ('-' none, '1' remote 1, '2'
    // remote 2, 'b' both) in an update; the question appears after the
    // first. Then, for each later update, whether it counts as answered.
    const struct
    {
        const char* what;
        const char* held;
        const char* answered;
    } cases[] = {
        {"held from before and kept", "1111", "nnn"},
        {"held from before, let go and held again", "11-1", "nny"},
        {"a tap on the screen", "--1-", "nyn"},
        {"held from before on remote 1, fresh on remote 2", "1b", "y"},
        {"held from before on both, let go on remote 2 only", "bb1b", "nny"},
    };
    ASSERT_TRUE(cInputManager::init());
    WPADHostConnect(1, WPAD_DEV_REMOTE);
    // The static clock keeps rising across every call, so no update ever repeats a time.
    const auto update = [](char held)
    {
        setLive(0, InputTest::held(held == '1' || held == 'b' ? uint32_t(eWiiKey_A) : 0u));
        setLive(1, InputTest::held(held == '2' || held == 'b' ? uint32_t(eWiiKey_A) : 0u));
        static float time = 0.0f;
        time += 0.1f;
        cInputManager::update(time, 0.1f);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case first releases A everywhere, then applies its first letter, and only then
        // creates the answer, so that letter is the state when the question appears.
        update('-');
        update(c.held[0]);
        cButtonAnswer answer(eWiiKey_A);
        for (int turn = 1; c.held[turn] != '\0'; ++turn)
        {
            update(c.held[turn]);
            EXPECT_EQ(answer.isAnswered(), c.answered[turn - 1] == 'y') << "turn " << turn;
        }
    }

    // Asked again while the answer is still held: a new question.
    update('1');
    cButtonAnswer answer(eWiiKey_A);
    for (char held : {'-', '1'})
    {
        update(held);
        EXPECT_EQ(answer.isAnswered(), held == '1');
    }
    // ask() re-arms the question while A is still held on remote 1. That hold and its release do
    // not answer it, but a fresh press on remote 2 does.
    answer.ask();
    for (char held : {'1', '-', '2'})
    {
        update(held);
        EXPECT_EQ(answer.isAnswered(), held == '2') << held;
    }
}

} // namespace
