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
        if (menu.mItems[slot] != nullptr && !before[slot])
        {
            const cFxString<char16_t>& name = menu.mItems[slot]->getName();
            names.emplace_back(name.getCStr());
        }
    }
    return names;
}

std::vector<bool> occupiedSlots()
{
    std::vector<bool> slots(Debug::sData::kMaxItems);
    for (int slot = 0; slot < Debug::sData::kMaxItems; ++slot)
        slots[slot] = Debug::getData().mItems[slot] != nullptr;
    return slots;
}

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
    cInputManager::changeInputController(eWiiController_wiiOne);
    EXPECT_EQ(cInputManager::getCurrentInputControllerPtr(), four);
    cInputManager::update(0.0f, 0.1f);
    EXPECT_EQ(cInputManager::getCurrentInputControllerPtr()->getName(0), "WiiOneController");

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
    EXPECT_FALSE(WPADHostIsMotorOn(0)); // the dropped rumble never ran
}

TEST_F(InputManagerTest, TheOneRemoteControllerAsksForKindsThatDoNotExist)
{
    ASSERT_TRUE(cInputManager::init());
    cInputManager::changeInputController(eWiiController_wiiOne);
    cInputManager::update(0.0f, 0.1f);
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
    cInputManager::setRumble(1.0f, 0.5f, 0.5f, -1, 2);
    cInputManager::update(0.0f, 0.1f);
    EXPECT_TRUE(WPADHostIsMotorOn(2));
    EXPECT_FALSE(WPADHostIsMotorOn(0));
}

} // namespace
