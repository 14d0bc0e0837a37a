// The remote libraries over the host layer: what a read returns, probes,
// motors, pointers and connect callbacks.

#include "platform/kpad/kpad.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/wpad/wpad_host.h"

namespace
{

// Each call to the connect callback, in order, as a (channel, reason) pair. SetUp clears it so
// every test starts with none.
std::vector<std::pair<int32_t, int32_t>> sCalls;
// Has the signature KPADSetConnectCallback takes. It only records, so a test can compare the whole
// sequence of calls at the end.
void recordCall(int32_t channel, int32_t reason)
{
    sCalls.push_back({channel, reason});
}

class KpadTest : public ::testing::Test
{
protected:
    // WPADHostReset runs before KPADInit, so the first test sees the library in its off state.
    void SetUp() override
    {
        WPADHostReset();
        sCalls.clear();
    }
    // Resets again afterwards, so channels, motors, limits or callbacks set here do not reach the
    // next test.
    void TearDown() override { WPADHostReset(); }
};

TEST_F(KpadTest, NothingIsReadBeforeInitAndTheLibraryIsReadyAfter)
{
    KPADStatus records[16];
    // Before KPADInit a read gives zero records, even with room for 16, and leaves the error
    // pointer alone (it is null here).
    EXPECT_EQ(KPADReadEx(0, records, 16, nullptr), 0);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_OFF);
    KPADInit();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_READY);
    WPADHostSetStatus(WPAD_STATE_PAIRING);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_PAIRING);
}

TEST_F(KpadTest, AReadReturnsLiveCopiesOrTheQueuedRecordsNewestFirst)
{
    KPADInit();
    KPADStatus records[16];
    int32_t error = 99;
    // With nothing queued, channel 0 gives three live copies of the resting record. The error
    // starts at 99 so the test sees it overwritten with OK.
    ASSERT_EQ(KPADReadEx(0, records, 16, &error), 3);
    EXPECT_EQ(error, WPAD_RESULT_OK);
    EXPECT_EQ(records[2].accelerationMagnitude, 1.0f);
    EXPECT_EQ(records[0].horizon.x, 1.0f);
    EXPECT_EQ(records[0].pointerValid, 0);

    // Queues records with buttons 0 to 15, which fills the queue at 16. The 17th is refused. The
    // read then returns them newest first: records[0] has 15 and records[15] has 0.
    for (uint32_t i = 0; i < 16; ++i)
    {
        KPADStatus record = WPADHostRestingRecord();
        record.buttons = i;
        ASSERT_TRUE(WPADHostQueueRecord(0, record));
    }
    EXPECT_FALSE(WPADHostQueueRecord(0, WPADHostRestingRecord()));
    ASSERT_EQ(KPADReadEx(0, records, 16, &error), 16);
    EXPECT_EQ(records[0].buttons, 15u);
    EXPECT_EQ(records[15].buttons, 0u);
    EXPECT_EQ(KPADReadEx(0, records, 2, &error), 2); // back to live copies, as many as asked

    // An empty channel: one record saying so.
    ASSERT_EQ(KPADReadEx(2, records, 16, &error), 1);
    EXPECT_EQ(error, WPAD_RESULT_NO_REMOTE);
    EXPECT_EQ(records[0].deviceType, uint32_t(WPAD_DEV_NONE));
    // Channel 4 gives no record at all, unlike an empty channel such as 2, which gives one record
    // marked WPAD_DEV_NONE.
    EXPECT_EQ(KPADReadEx(4, records, 16, &error), 0);
}

TEST_F(KpadTest, RecordsCarryTheChannelsDeviceAndPointerSwitch)
{
    KPADInit();
    KPADStatus record = WPADHostRestingRecord();
    record.pointerValid = 1;
    // The live record says the pointer is valid, and reads pass that on only while the pointer
    // (DPD) is enabled for the channel.
    WPADHostSetLive(1, record);
    WPADHostConnect(1, WPAD_DEV_NUNCHUK);
    KPADStatus records[16];
    ASSERT_GT(KPADReadEx(1, records, 16, nullptr), 0);
    EXPECT_EQ(records[0].deviceType, uint32_t(WPAD_DEV_NUNCHUK));
    EXPECT_EQ(records[0].pointerValid, 1);
    // Disabling the pointer clears pointerValid in later reads and switches the host pointer off;
    // enabling it switches the host pointer back on.
    KPADDisableDPD(1);
    KPADReadEx(1, records, 16, nullptr);
    EXPECT_EQ(records[0].pointerValid, 0);
    EXPECT_FALSE(WPADHostIsPointerEnabled(1));
    KPADEnableDPD(1);
    EXPECT_TRUE(WPADHostIsPointerEnabled(1));
}

TEST_F(KpadTest, ProbesMotorsAndCallbacks)
{
    uint32_t type = 77;
    // The type starts at 77 so the test can see whether the probe writes it. A present remote
    // reports WPAD_DEV_REMOTE, an empty channel reports WPAD_DEV_NONE, and a busy one leaves 77
    // untouched.
    EXPECT_EQ(WPADProbe(0, &type), WPAD_RESULT_OK);
    EXPECT_EQ(type, uint32_t(WPAD_DEV_REMOTE));
    EXPECT_EQ(WPADProbe(1, &type), WPAD_RESULT_NO_REMOTE);
    EXPECT_EQ(type, uint32_t(WPAD_DEV_NONE));
    WPADHostSetBusy(0, true);
    type = 77;
    EXPECT_EQ(WPADProbe(0, &type), WPAD_RESULT_BUSY);
    EXPECT_EQ(type, 77u);
    // An out-of-range channel with a null type pointer is answered with NO_REMOTE.
    EXPECT_EQ(WPADProbe(9, nullptr), WPAD_RESULT_NO_REMOTE);

    // Rumble on an empty channel does nothing, so the motor there stays off.
    WPADControlMotor(1, WPAD_MOTOR_RUMBLE); // nothing there
    EXPECT_FALSE(WPADHostIsMotorOn(1));
    WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
    EXPECT_TRUE(WPADHostIsMotorOn(0));

    // KPADSetConnectCallback returns the previous callback: null the first time, and recordCall
    // when it is later replaced.
    EXPECT_EQ(KPADSetConnectCallback(1, recordCall), nullptr);
    WPADHostConnect(1, WPAD_DEV_REMOTE);
    // Only a change of state calls back: connecting and the first disconnect each give one call,
    // and the second disconnect gives none.
    WPADDisconnect(1);
    WPADDisconnect(1); // already empty: no call
    EXPECT_EQ(sCalls, (std::vector<std::pair<int32_t, int32_t>>{{1, KPAD_CONNECTED}, {1, KPAD_DISCONNECTED}}));
    EXPECT_EQ(KPADSetConnectCallback(1, nullptr), recordCall);

    WPADSetAutoSleepTime(5);
    EXPECT_EQ(WPADHostGetAutoSleepTime(), 5);
    // The host counts reset calls by kind: one zero-point reset and two total-weight resets.
    KPADResetWbcZeroPoint();
    KPADResetWbcTgcWeight();
    KPADResetWbcTgcWeight();
    EXPECT_EQ(WPADHostGetZeroPointResets(), 1);
    EXPECT_EQ(WPADHostGetTotalWeightResets(), 2);
}

} // namespace
