// One remote channel: button words and their edges, error codes, the pointer
// in pixels, the scaled acceleration, and the gesture steps.

#include "services/input/remote_channel.h"

#include <gtest/gtest.h>

#include "tests/services/input/input_test_support.h"

namespace
{

class RemoteChannelTest : public InputTest
{
protected:
    void SetUp() override
    {
        // The base fixture resets the host layer and the managers first. The pad is bound to
        // channel 0 after that, because every helper here feeds channel 0.
        InputTest::SetUp();
        mPad.setWiiPadChannel(0);
    }
    // Runs one frame with one live record on channel 0. The KPAD state is read before update, and
    // mTime moves on after both calls, so each frame sees its own start time.
    void frame(const KPADStatus& record, float dt = 1.0f / 60.0f)
    {
        setLive(0, record);
        mPad.updateKPADState(mTime, dt);
        mPad.update(mTime, dt);
        mTime += dt;
    }
    // Queues records (oldest first) for the next frame.
    void frameOf(const std::vector<KPADStatus>& records, float dt = 1.0f / 60.0f)
    {
        for (const KPADStatus& record : records)
            WPADHostQueueRecord(0, record);
        mPad.updateKPADState(mTime, dt);
        mPad.update(mTime, dt);
        mTime += dt;
    }

    zIziVavizoVidOvi mPad;
    float mTime = 0.0f;
};

TEST_F(RemoteChannelTest, PressedIsHeldAndChangedAgainAfterDisableAndEnable)
{
    // On the first frame 0x0800 goes from up to down, so it is both down and pressed. The next
    // frame adds 0x0400, and only the new bit counts as pressed.
    frame(held(0x0800));
    EXPECT_EQ(mPad.getButtonBitsPressed(), 0x0800u);
    frame(held(0x0800 | 0x0400));
    EXPECT_EQ(mPad.getButtonBitsDown(), 0x0C00u);
    EXPECT_EQ(mPad.getButtonBitsPressed(), 0x0400u);
    // Dropping 0x0800 shows as a release, while 0x0400 stays down with no new press.
    frame(held(0x0400));
    EXPECT_EQ(mPad.getButtonBitsPressed(), 0u);
    EXPECT_EQ(mPad.getButtonBitsReleased(), 0x0800u);

    // While the pad is disabled, the word is expected to keep only 0x8000. 0x0400 is hidden, and
    // HOME comes through as a fresh press.
    mPad.disablePad();
    frame(held(0x0400 | 0x8000));
    EXPECT_EQ(mPad.getButtonBitsDown(), 0x8000u); // only HOME survives
    EXPECT_EQ(mPad.getButtonBitsPressed(), 0x8000u);
    // After enabling, 0x0400 reads as pressed again even though the remote held it the whole time,
    // because the disabled frame had masked it out.
    mPad.enablePad();
    frame(held(0x0400 | 0x8000));
    EXPECT_EQ(mPad.getButtonBitsPressed(), 0x0400u);
}

TEST_F(RemoteChannelTest, ErrorCodesDecideWhatTheButtonWordKeeps)
{
    const uint32_t before = 0x0800 | 0x2000 | 0x4000 | 0x8000;
    // Expected words by error code: 0 takes the record's word. -7 takes it without the 0x6000
    // bits, so 0x1010 | 0x6000 leaves 0x1010. -1 and -4 clear the word. -2, -3 and 5 keep the
    // previous frame's word.
    const struct
    {
        int8_t error;
        uint32_t expected;
    } cases[] = {
        {0, 0x1010},
        {-7, 0x1010 & ~0x6000u},
        {-1, 0},
        {-4, 0},
        {-2, before},
        {-3, before},
        {5, before},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.error));
        // Each case starts from a frame holding `before`, so a kept word can be told apart from a
        // taken one.
        frame(held(before));
        KPADStatus record = held(0x1010 | 0x2000 | 0x4000);
        // With no error the record holds 0x1010 alone, so the word it gives matches the expected
        // value directly.
        if (c.error == 0)
            record.buttons = 0x1010;
        record.errorCode = c.error;
        frame(record);
        EXPECT_EQ(mPad.getButtonBitsDown(), c.expected);
    }
}

TEST_F(RemoteChannelTest, ThePointerIsInvalidOnErrorOffScreenOrWhileDisabled)
{
    // On the 640 × 448 display of InputTest, pointer x 0.5 lands three quarters of the way across
    // (480) and y 0 lands at mid-height (224).
    frame(pointingAt(0.5f, 0.0f));
    bool valid = false;
    EXPECT_EQ(mPad.getCursorScreenX(valid), 480);
    EXPECT_TRUE(valid);
    EXPECT_EQ(mPad.getCursorScreenY(valid), 224);

    const struct
    {
        int8_t error;
        int8_t pointerValid;
        bool disabled;
    } cases[] = {{-3, 1, false}, {0, 0, false}, {0, -1, false}, {0, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.error) * 10 + c.pointerValid);
        if (c.disabled)
            mPad.disablePad();
        KPADStatus record = pointingAt(0.5f, 0.0f);
        record.errorCode = c.error;
        record.pointerValid = c.pointerValid;
        frame(record);
        // valid is set to true first, so the check can see the call clear it.
        valid = true;
        EXPECT_EQ(mPad.getCursorScreenX(valid), -1);
        EXPECT_FALSE(valid);
    }
}

TEST_F(RemoteChannelTest, AccelerationIsScaledAndSwappedAndZeroWhileDisabled)
{
    KPADStatus record = WPADHostRestingRecord();
    record.acceleration = {0.1f, 0.2f, 0.3f};
    frame(record);
    // The values are scaled by 100 and y and z are swapped. x 0.1 becomes X -10, z 0.3 becomes Y
    // 30, and y 0.2 becomes Z -20.
    EXPECT_FLOAT_EQ(mPad.getRawXAcc(), -10.0f);
    EXPECT_FLOAT_EQ(mPad.getRawYAcc(), 30.0f);
    EXPECT_FLOAT_EQ(mPad.getRawZAcc(), -20.0f);
    mPad.disablePad();
    frame(record);
    EXPECT_EQ(mPad.getRawXAcc(), 0.0f);
    EXPECT_EQ(mPad.getRawYAcc(), 0.0f);
    EXPECT_EQ(mPad.getRawZAcc(), 0.0f);
}

// The shake records age by twice the step's dt per step: their age tells how
// many steps ran and how long each was.
TEST_F(RemoteChannelTest, RecordCountsDecideTheGestureSteps)
{
    const struct
    {
        int records;
        float ageGrowth;   // two agings per step
        float gravityX;    // the acceleration x of the last stepping sample
    } cases[] = {
        {1, 2 * 0.1f, 0.0f},  // one step on the newest with the frame's dt; gravity kept
        {3, 2 * 0.1f, 0.0f},
        {4, 2 * 0.02f, 0.3f}, // one step on the fourth oldest, dt 0.02
        {7, 2 * 0.02f, 0.3f},
        {8, 4 * 0.02f, 0.7f}, // every fourth
        {16, 8 * 0.02f, 0.7f}, // 1.1 and 1.5 are past the steady limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.records);
        // Each case gets a fresh pad, so the ages and gravity start from their first values. The
        // expected value places that first age at 99.
        zIziVavizoVidOvi pad;
        pad.setWiiPadChannel(0);
        std::vector<KPADStatus> records;
        for (int i = 0; i < c.records; ++i)
        {
            KPADStatus record = WPADHostRestingRecord();
            // Steady, and each one telling its age apart (0.1 per record).
            record.acceleration = {0.1f * float(i), 0.0f, -0.5f};
            records.push_back(record);
        }
        // With fewer than four records only the newest one steps. Setting it to the resting pull
        // (0, 0, -1) leaves gravity at (0, -1, 0).
        if (c.records < 4)
            records.back().acceleration = {0.0f, 0.0f, -1.0f};
        for (const KPADStatus& record : records)
            WPADHostQueueRecord(0, record);
        // One frame with dt 0.1 takes in every queued record, so getSampleCount then equals the
        // number queued.
        pad.updateKPADState(0.0f, 0.1f);
        pad.update(0.0f, 0.1f);
        EXPECT_EQ(pad.getSampleCount(), c.records);
        // Worked example: 8 records step on the fourth and the eighth (x 0.3 and 0.7). Each step
        // ages twice with dt 0.02, so the age grows by 4 × 0.02 = 0.08 and gravity x ends at 0.7.
        EXPECT_NEAR(pad.getGesture(0).mAges[0], 99.0f + c.ageGrowth, 1e-4f);
        if (c.records < 4)
        {
            EXPECT_EQ(pad.getGravity(), cFxVector4(0.0f, -1.0f, 0.0f, 0.0f));
        }
        else
        {
            EXPECT_NEAR(pad.getGravity().x, c.gravityX, 1e-6f);
            EXPECT_EQ(pad.getGravity().y, -0.5f);
        }
    }
}

// Sectors by the acceleration (gravity stays (0, -1, 0) with one record a
// frame): 3 x = 1, 2 y = -1, 1 x = -1, 0 y = 1.
KPADStatus sector(int which)
{
    KPADStatus record = WPADHostRestingRecord();
    // which, from 0 to 3, picks one of four directions a quarter turn apart in the x-y plane, with
    // z held at -1.
    const float x[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    const float y[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    record.acceleration = {x[which], y[which], -1.0f};
    return record;
}

TEST_F(RemoteChannelTest, LoopingRisesOnTheFourthQuarterStepAndEveryFurtherOne)
{
    // One record per frame makes each frame exactly one sector sample.
    WPADHostSetRecordsPerFrame(0, 1);
    // Sequence A turns 3, 2, 1, 0, 3, 2, then steps back (2 to 3) and again.
    const struct
    {
        int sector;
        bool loopingA;
    } steps[] = {{3, false}, {2, false}, {1, false}, {0, false}, {3, true}, {2, true},
                 {2, false}, // a repeated sector changes nothing
                 {3, false}, // a step back starts again
                 {2, false}, {1, false}, {0, false}, {3, false}, {2, true}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.sector);
        frame(sector(step.sector));
        EXPECT_EQ((mPad.getButtonBitsDown() & zIziVavizoVidOvi::kLoopingA) != 0, step.loopingA);
        // Even the step back from 2 to 3 does not raise kLoopingB.
        EXPECT_EQ(mPad.getButtonBitsDown() & zIziVavizoVidOvi::kLoopingB, 0u);
    }
    // The other way round raises sequence B's bit.
    for (int s : {0, 1, 2, 3, 0})
        frame(sector(s));
    // The path 0, 1, 2, 3, 0 is four quarter steps the other way round.
    EXPECT_NE(mPad.getButtonBitsDown() & zIziVavizoVidOvi::kLoopingB, 0u);
}

TEST_F(RemoteChannelTest, WithZeroTuningTheAxisSwingsNeverRise)
{
    // Swings far past any threshold, one a frame and several a frame.
    const float xs[] = {-3.0f, 3.0f, -3.0f, 0.0f, 3.0f, 3.0f, -3.0f};
    uint32_t seen = 0;
    // The swings run at one and then at eight records per frame. seen gathers every bit that was
    // down in any of the fourteen frames.
    for (uint32_t records : {1u, 8u})
    {
        WPADHostSetRecordsPerFrame(0, records);
        for (float x : xs)
        {
            KPADStatus record = WPADHostRestingRecord();
            record.acceleration = {x, x, 2.0f};
            frame(record);
            seen |= mPad.getButtonBitsDown();
        }
    }
    EXPECT_EQ(seen & (zIziVavizoVidOvi::kAxisRiseFall | zIziVavizoVidOvi::kAxisNegativePositive |
                      zIziVavizoVidOvi::kAxisPositiveNegative),
              0u);
}

TEST_F(RemoteChannelTest, ANunchukSwingDownThenUpWithinItsWindowIsOneUpFlick)
{
    // With a nunchuk connected its acceleration is read. One record per frame makes each call one
    // sample with the given dt.
    WPADHostConnect(0, WPAD_DEV_NUNCHUK);
    WPADHostSetRecordsPerFrame(0, 1);
    KPADStatus record = WPADHostRestingRecord();
    const auto nunchukZ = [&](float z, float dt) {
        record.nunchukAcceleration = {0.0f, 0.0f, z};
        frame(record, dt);
        return (mPad.getButtonBitsDown() & zIziVavizoVidOvi::kUpFlick) != 0;
    };
    const struct
    {
        float gap;
        bool flick;
    } cases[] = {{0.1f, true}, {0.29f, true}, {0.02f, false}, {0.35f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        // Five resting frames before each case keep it apart from the previous swing.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(nunchukZ(0.0f, 0.1f));
        EXPECT_FALSE(nunchukZ(-1.0f, 0.1f));
        // The up swing arrives after gap seconds. Gaps of 0.1 and 0.29 fall inside the window, and
        // 0.02 and 0.35 fall outside it.
        EXPECT_EQ(nunchukZ(0.5f, c.gap), c.flick);
        EXPECT_FALSE(nunchukZ(0.5f, 0.1f)); // once
        // A down-then-up swing never raises kDownFlick.
        EXPECT_EQ(mPad.getButtonBitsDown() & zIziVavizoVidOvi::kDownFlick, 0u);
    }
}

TEST_F(RemoteChannelTest, ARumbleRunsTheMotorForItsTimeWhenAllowed)
{
    // A 0.05 s rumble starts the motor at once. At 0.04 s it still runs, and by 0.12 s it has
    // stopped.
    mPad.applyRumble(0.05f);
    EXPECT_TRUE(WPADHostIsMotorOn(0));
    frame(held(0), 0.04f);
    EXPECT_TRUE(WPADHostIsMotorOn(0));
    frame(held(0), 0.04f);
    frame(held(0), 0.04f);
    EXPECT_FALSE(WPADHostIsMotorOn(0));
    // When the motor is not allowed, even a 1 s rumble leaves it off.
    WPADHostSetMotorAllowed(false);
    mPad.applyRumble(1.0f);
    EXPECT_FALSE(WPADHostIsMotorOn(0));
}

TEST_F(RemoteChannelTest, InitSetsEveryChannelsParametersAndAPadFollowsItsPointerSwitch)
{
    // init is expected to set the same position and acceleration parameters on all four channels.
    ASSERT_TRUE(zIziVavizoVidOvi::init());
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        const sWPADHostParams params = WPADHostGetParams(channel);
        EXPECT_EQ(params.pos[0], 0.05f);
        EXPECT_EQ(params.pos[1], 1.0f);
        EXPECT_EQ(params.acc[1], 1.0f);
    }
    EXPECT_EQ(WPADHostGetBoardWorkArea(), nullptr); // English consoles need none
    // The pointer switch follows the pad's enabled state as of the next frame.
    mPad.disablePad();
    frame(pointingAt(0.0f, 0.0f));
    EXPECT_FALSE(WPADHostIsPointerEnabled(0));
    mPad.enablePad();
    frame(pointingAt(0.0f, 0.0f));
    EXPECT_TRUE(WPADHostIsPointerEnabled(0));
}

} // namespace
