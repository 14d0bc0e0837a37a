// One channel of the remote library: the remote on it read once a frame, its
// held buttons of this frame and the last, its pointer in screen pixels, its
// scaled acceleration, the gestures found in its motion (OR-ed into the
// button word above the remote's own bits), its Nunchuk, a balance board when
// the channel holds one, and its rumble motor.
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "platform/kpad/kpad.h"

class zIziVavizoVidOvi
{
public:
    static constexpr int kSamples = 16;
    static constexpr int kCrossings = 24;

    // Gesture bits OR-ed into the button word.
    enum : uint32_t
    {
        kAxisRiseFall = 0x00020000,
        kAxisNegativePositive = 0x00040000,
        kAxisPositiveNegative = 0x00080000,
        kLoopingA = 0x00100000,
        kLoopingB = 0x00200000,
        kShakeX = 0x00400000, // then Y, Z, and the Nunchuk's X, Y, Z
        kDownFlick = 0x10000000,
        kUpFlick = 0x20000000,
    };

    // Tests on the button word: a mask, held or just pressed.
    enum eButtonMap
    {
        eButtonMap_a,
        eButtonMap_b,
        eButtonMap_lunge,
        eButtonMap_180,
        eButtonMap_rollLeft,
        eButtonMap_rollRight,
        eButtonMap_plus,
        eButtonMap_pause,
        eButtonMap_flick,
        eButtonMap_count
    };
    static const uint32_t buttonMapNormal[eButtonMap_count];
    static const int keyStateNormal[eButtonMap_count]; // 0 held, 1 just pressed

    // Crossings of one axis's thresholds, newest first.
    struct sGesture
    {
        bool mShortHit = false;
        bool mHit = false;
        float mAges[kCrossings];
        int mDirection = 0; // 0 none, 1 positive, 2 negative
    };

    struct sGestureParams
    {
        float mPositiveThreshold;
        float mNegativeThreshold;
        int mCrossingCount;
        float mWindow;
        int mShortCount;
        float mShortWindow;
    };

    zIziVavizoVidOvi();
    virtual void onConnectNunchuk() {}
    virtual void onDisconnectNunchuk() {}
    // Stops the channel's motor.
    virtual ~zIziVavizoVidOvi();
    zIziVavizoVidOvi(const zIziVavizoVidOvi&) = delete;
    zIziVavizoVidOvi& operator=(const zIziVavizoVidOvi&) = delete;

    // Once for the library: the board work area (Japanese consoles only) and
    // every channel's tuning parameters.
    static bool init();
    static bool isInitialised() { return mIsInitialised; }

    void setWiiPadChannel(int channel) { mChannel = channel; }
    int getChannel() const { return mChannel; }

    // Once a frame, in this order.
    void updateKPADState(float time, float dt);
    void update(float time, float dt);

    uint32_t getButtonBitsDown() const { return mButtons; }
    uint32_t getButtonBitsPressed() const { return mButtons & (mButtons ^ mPreviousButtons); }
    uint32_t getButtonBitsReleased() const { return mPreviousButtons & ~mButtons; }
    bool getMappedButtonState(eButtonMap map) const;

    bool isCursorPositionValid() const;
    int getCursorScreenX(bool& valid) const;
    int getCursorScreenY(bool& valid) const;
    void getRotation(cFxVector2& out) const;

    float getRawXAcc() const { return mEnabled ? mAcceleration.x : 0.0f; }
    float getRawYAcc() const { return mAcceleration.y; }
    float getRawZAcc() const { return mEnabled ? mAcceleration.z : 0.0f; }
    float GetAccValue() const { return mEnabled ? mSamples[0].accelerationMagnitude : 0.0f; }
    float GetAccSpeed() const { return mEnabled ? mSamples[0].accelerationSpeed : 0.0f; }

    bool getNunChukConnected() const { return mSamples[0].deviceType == WPAD_DEV_NUNCHUK; }
    float getNunChukAccX() const;
    float getNunChukAccY() const;
    float getNunChukAccZ() const;

    bool isConnected() const;
    void updateDevType();
    bool isPadBalanceBoard() const { return mDeviceType == WPAD_DEV_BOARD; }
    int getDeviceType() const { return mDeviceType; }

    bool enablePad();
    bool disablePad();
    bool isEnabled() const { return mEnabled; }

    bool setBoardZeroPoint();
    bool hasBoardCompletedSetup() const;
    bool isWeightOnBoard() const { return mSamples[0].boardWeightStatus == 1; }
    void calculateWeightOnWholeBoard();
    bool isBoardWeightCalcDone() const { return mSamples[0].boardTotalWeightStatus == 0; }
    float getBoardAcurateWeight() const { return boardValue(mSamples[0].boardTotalWeight); }
    float getBoardFrontRightWeight() const { return boardValue(mSamples[0].boardWeights[0]); }
    float getBoardBackRightWeight() const { return boardValue(mSamples[0].boardWeights[1]); }
    float getBoardFrontLeftWeight() const { return boardValue(mSamples[0].boardWeights[2]); }
    float getBoardBackLeftWeight() const { return boardValue(mSamples[0].boardWeights[3]); }
    float getBoardFrontRightAvgWeight() const { return boardValue(mSamples[0].boardAverageWeights[0]); }
    float getBoardBackRightAvgWeight() const { return boardValue(mSamples[0].boardAverageWeights[1]); }
    float getBoardFrontLeftAvgWeight() const { return boardValue(mSamples[0].boardAverageWeights[2]); }
    float getBoardBackLeftAvgWeight() const { return boardValue(mSamples[0].boardAverageWeights[3]); }
    bool isBalanceBoardBatteryLevelCritical() const { return mInvalidWeightTimer > 0.25f; }

    // Keeps the motor running for that long (while rumble is allowed).
    void applyRumble(float duration);

    // Read-only views for tests and the debug menu.
    const KPADStatus& getSample(int i) const { return mSamples[i]; }
    int getSampleCount() const { return mSampleCount; }
    const cFxVector4& getGravity() const { return mGravity; }
    const cFxVector4& getAcceleration() const { return mAcceleration; }
    const sGesture& getGesture(int axis) const { return mGestures[axis]; }
    float getMotorTimer() const { return mMotorTimer; }

    static bool mIsInitialised;

private:
    void updateGestures(const cFxVector4& vector, float time, float dt);
    bool checkGesture(float value, sGesture& gesture, const sGestureParams& params, float dt);
    void checkLooping(int sector);
    float boardValue(float value) const { return mEnabled ? value : 0.0f; }
    int toScreen(float position, uint32_t size) const;

    KPADStatus mSamples[kSamples];
    int mChannel = -1;
    cFxVector4 mAcceleration;
    uint32_t mButtons = 0;
    uint32_t mPreviousButtons = 0;
    float mFlickTimerA = 0.0f;
    float mFlickTimerB = 0.0f;
    bool mDownFlick = false;
    bool mUpFlick = false;
    bool mLoopingA = false;
    bool mLoopingB = false;
    int mLoopCountA = 0;
    int mLastSectorA = 0;
    int mLoopCountB = 0;
    int mLastSectorB = 0;
    sGesture mGestures[3];
    sGestureParams mGestureParams[3];
    bool mNunchukAttached = false;
    float mMotorTimer = 0.0f;
    int mSampleCount = 0;
    int mAxisState = 0;
    float mAxisTimer = 0.0f;
    cFxVector4 mGravity{0.0f, -1.0f, 0.0f, 0.0f};
    float mSteadyLimit = 1.2f;
    bool mPointerOn = true;
    bool mEnabled = true;
    int mDeviceType = WPAD_DEV_UNKNOWN;
    float mInvalidWeightTimer = 0.0f;
};
