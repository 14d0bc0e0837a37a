// The window's input as remotes: mouse and keys on remote 1, controllers on
// remotes 2 to 4 in plugging order, their pointers and rumble.

#include "platform/tv/tv_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad_host.h"

namespace
{

std::vector<std::pair<int32_t, int32_t>> sTvInputCalls;
void recordCallInTvInput(int32_t channel, int32_t reason)
{
    sTvInputCalls.push_back({channel, reason});
}

class TVInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WPADHostReset();
        TVInputReset();
        sTvInputCalls.clear();
        for (int32_t channel = 0; channel < 4; ++channel)
            KPADSetConnectCallback(channel, recordCallInTvInput);
    }
    void TearDown() override
    {
        TVInputReset();
        WPADHostReset();
    }
};

TEST_F(TVInputTest, MouseAndKeysHoldRemoteOnesButtonsEachOnTheirOwn)
{
    TVInputMouseButtons(0x0800, true);
    TVInputKeyButtons(0x0800 | 0x0001, true);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0801u);
    TVInputStep(0.0f);
    TVInputKeyButtons(0x0800, false); // the mouse still holds A
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0801u);
    TVInputMouseButtons(0x0800, false);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0001u);
}

TEST_F(TVInputTest, AClickWithinOnePollHoldsItsButtonUntilTheNextStep)
{
    TVInputKeyButtons(0x0800, true); // held by a key throughout
    TVInputStep(0.0f);
    TVInputMouseButtons(0x0400 | 0x0800, true);
    TVInputMouseButtons(0x0400 | 0x0800, false);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0C00u); // the game reads this frame
    TVInputStep(0.0f);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0800u);

    ASSERT_EQ(TVInputControllerAdded(3), 1);
    TVInputControllerButtons(3, 0x0200, true);
    TVInputControllerButtons(3, 0x0200, false);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0x0200u);
    TVInputStep(0.0f);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0u);
}

TEST_F(TVInputTest, ThePointerIsValidWhileTheMouseIsInside)
{
    TVInputPointer(true, 0.5f, -0.25f);
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 1);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
    EXPECT_EQ(WPADHostGetLive(0).pointer.y, -0.25f);
    TVInputPointer(false, 0.0f, 0.0f);
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 0);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
}

TEST_F(TVInputTest, ControllersTakeRemotesTwoToFourInPluggingOrder)
{
    EXPECT_EQ(TVInputControllerAdded(40), 1);
    EXPECT_EQ(TVInputControllerAdded(41), 2);
    EXPECT_EQ(TVInputControllerAdded(40), 1); // already known
    EXPECT_EQ(TVInputControllerAdded(42), 3);
    EXPECT_EQ(TVInputControllerAdded(43), -1); // no remote left
    EXPECT_TRUE(WPADHostIsConnected(3));
    TVInputControllerRemoved(41);
    EXPECT_FALSE(WPADHostIsConnected(2));
    EXPECT_EQ(TVInputControllerAdded(44), 2);
    EXPECT_EQ(sTvInputCalls, (std::vector<std::pair<int32_t, int32_t>>{
                          {1, KPAD_CONNECTED}, {2, KPAD_CONNECTED}, {3, KPAD_CONNECTED},
                          {2, KPAD_DISCONNECTED}, {2, KPAD_CONNECTED}}));
    // A new controller points at the middle of the screen.
    EXPECT_EQ(WPADHostGetLive(2).pointerValid, 1);
    EXPECT_EQ(WPADHostGetLive(2).pointer.x, 0.0f);
}

TEST_F(TVInputTest, AControllersStickMovesItsPointerAndItsButtonsItsRemote)
{
    ASSERT_EQ(TVInputControllerAdded(7), 1);
    TVInputControllerButtons(7, 0x0800, true);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0x0800u);
    TVInputControllerStick(7, 1.0f, 0.1f); // y inside the dead zone
    TVInputStep(0.25f);
    EXPECT_FLOAT_EQ(WPADHostGetLive(1).pointer.x, 0.5f);
    EXPECT_EQ(WPADHostGetLive(1).pointer.y, 0.0f);
    TVInputStep(1.0f);
    EXPECT_EQ(WPADHostGetLive(1).pointer.x, 1.0f); // held at the edge
    TVInputControllerButtons(7, 0x0800, false);
    EXPECT_EQ(WPADHostGetLive(1).buttons, 0u);
}

TEST_F(TVInputTest, AControllerRumblesWhileItsRemotesMotorRuns)
{
    ASSERT_EQ(TVInputControllerAdded(9), 1);
    EXPECT_FALSE(TVInputControllerRumble(9));
    WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
    EXPECT_TRUE(TVInputControllerRumble(9));
    WPADControlMotor(1, WPAD_MOTOR_STOP);
    EXPECT_FALSE(TVInputControllerRumble(9));
    EXPECT_FALSE(TVInputControllerRumble(10));
}

} // namespace
