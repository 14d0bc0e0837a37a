/*
 * Reads one remote channel through KPAD and turns its samples into a button word that also carries
 * motion gestures: axis swings, shakes on six axes, loops and Nunchuk flicks. updateKPADState
 * fills mSamples newest first, and update then derives the buttons, runs the gesture steps over
 * those samples and times the motor. Getters read only sample 0, and most return zero or invalid
 * while the pad is disabled. Swing thresholds and times come from cInputManager's static getters.
 * init sets KPAD parameters for every channel and raises a flag shared by all instances.
 */
#include "services/input/remote_channel.h"

#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_manager.h"
#include "platform/sc/sc.h"
#include "render/display/display_manager.h"
#include "services/input/input_manager.h"

// Static, so it is shared by every channel. init sets it and nothing shown clears it.
bool zIziVavizoVidOvi::mIsInitialised = false;

// Each eButtonMap entry is a mask tested against the button word. It is read together with
// keyStateNormal at the same index.
const uint32_t zIziVavizoVidOvi::buttonMapNormal[eButtonMap_count] = {
    0x00000800, 0x00000400, 0x00030000, 0x00030000, 0x00040000, 0x00080000, 0x00000010, 0x00000200, 0x30000000,
};
// A 0 tests the entry against the held bits, and any other value tests it against the pressed bits
// (see getMappedButtonState).
const int zIziVavizoVidOvi::keyStateNormal[eButtonMap_count] = {0, 0, 0, 0, 0, 0, 0, 1, 0};

namespace
{

// Worked numbers: a gesture step needs 0.005 s per sample to reach 1/60 s. Three samples give
// 0.015 s, which falls short, so a step happens every four samples.
constexpr float kSampleInterval = 0.005f;
constexpr float kStepInterval = 1.0f / 60.0f;
constexpr int kBoardWorkAreaBytes = 307200;
// These are the Z and C bits of eWiiKeyMap. They are cleared while the extension is settling.
constexpr uint32_t kNunchukButtons = 0x2000 | 0x4000;
// The only bit kept in both words while the pad is disabled, so a Home press still shows as a
// change between them.
constexpr uint32_t kHome = 0x8000;

// One entry each for the x, y and z records. The constructor clamps the counts and computes the
// short window.
const zIziVavizoVidOvi::sGestureParams kShakeParams[3] = {
    {300.0f, 300.0f, 4, 0.4f, 2, 0.0f},
    {250.0f, 250.0f, 4, 0.4f, 2, 0.0f},
    {300.0f, 300.0f, 4, 0.4f, 2, 0.0f},
};

// The motion the gestures read: acceleration x, z, y.
cFxVector4 gestureVector(const KPADStatus& sample)
{
    return cFxVector4(sample.acceleration.x, sample.acceleration.z, sample.acceleration.y, 0.0f);
}

// Linear search over every heap slot. A null result means the board work area is never registered.
cFxMemoryHeap* findHeap(const char* name)
{
    for (int i = 0; i < cFxMemoryManager::kMaxHeaps; ++i)
    {
        cFxMemoryHeap* heap = gFxMemManager.getHeap(i);
        if (heap != nullptr && std::strcmp(heap->getName(), name) == 0)
            return heap;
    }
    return nullptr;
}

// Keeps a count in 1..kCrossings so that mAges[count - 1] in checkGesture stays inside the array.
// For example, 0 becomes 1.
int clampCount(int count)
{
    return count < 1 ? 1 : count > zIziVavizoVidOvi::kCrossings ? zIziVavizoVidOvi::kCrossings : count;
}

} // namespace

zIziVavizoVidOvi::zIziVavizoVidOvi()
{
    // Zeroed so that getters called before the first read see zero samples.
    std::memset(mSamples, 0, sizeof mSamples);
    for (int axis = 0; axis < 3; ++axis)
    {
        sGestureParams params = kShakeParams[axis];
        params.mCrossingCount = clampCount(params.mCrossingCount);
        params.mShortCount = clampCount(params.mShortCount);
        // The short window is scaled to the short count. For example, a 0.4 s window with four
        // crossings and a short count of 2 gives 0.2 s.
        params.mShortWindow = params.mWindow * static_cast<float>(params.mShortCount) /
                              static_cast<float>(params.mCrossingCount);
        mGestureParams[axis] = params;
        for (float& age : mGestures[axis].mAges)
            age = 99.0f;
    }
}

zIziVavizoVidOvi::~zIziVavizoVidOvi()
{
    WPADControlMotor(mChannel, WPAD_MOTOR_STOP);
}

bool zIziVavizoVidOvi::init()
{
    if (SCGetLanguage() == SC_LANG_JAPANESE)
    {
        // The board library needs its work area on Japanese consoles only.
        if (cFxMemoryHeap* heap = findHeap("Undecided"))
            WPADRegisterBLCWorkarea(heap->allocAligned(kBoardWorkAreaBytes, 32));
    }
    // Every channel is set up, not only mChannel.
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
    {
        KPADSetHoriParam(channel, 0.0f, 1.0f);
        KPADSetHoriPlayMode(channel, 0);
        KPADSetDistParam(channel, 0.0f, 1.0f);
        KPADSetDistPlayMode(channel, 0);
        KPADSetAccParam(channel, 0.0f, 1.0f);
        KPADSetAccPlayMode(channel, 0);
        KPADSetPosParam(channel, 0.05f, 1.0f);
        KPADSetPosPlayMode(channel, 0);
    }
    mIsInitialised = true;
    return true;
}

void zIziVavizoVidOvi::updateKPADState(float, float dt)
{
    int32_t error = 0;
    // Fills the samples newest first; update walks them from mSampleCount - 1 down to 0.
    mSampleCount = KPADReadEx(mChannel, mSamples, kSamples, &error);
    // The timer grows only while the newest sample is a board reporting weight status -1. A read
    // that returns no samples resets it.
    if (mSampleCount > 0 && mSamples[0].deviceType == WPAD_DEV_BOARD && mSamples[0].boardWeightStatus == -1)
        mInvalidWeightTimer += dt;
    else
        mInvalidWeightTimer = 0.0f;
}

void zIziVavizoVidOvi::update(float time, float dt)
{
    // The device type changes only on a successful probe; otherwise the last type stands.
    updateDevType();

    // While the timer is positive it counts down. Once it has run out, a stop is sent on every
    // frame.
    if (mMotorTimer > 0.0f)
        mMotorTimer -= dt;
    else
        WPADControlMotor(mChannel, WPAD_MOTOR_STOP);

    const KPADStatus& newest = mSamples[0];
    // The held word of the previous frame is kept so that presses and releases can be told apart.
    // In the default case below, the whole previous word stands, gesture bits included.
    mPreviousButtons = mButtons;
    switch (newest.errorCode)
    {
    case WPAD_RESULT_OK:
        mButtons = newest.buttons;
        break;
    case WPAD_RESULT_EXTENSION_SETTLING:
        mButtons = newest.buttons & ~kNunchukButtons;
        break;
    case WPAD_RESULT_NO_REMOTE:
    case WPAD_RESULT_BAD_DATA:
        mButtons = 0;
        break;
    default:
        break; // the last frame's word stands
    }

    // The connect and disconnect handlers run only when the attached state changes.
    const bool attached = newest.deviceType == WPAD_DEV_NUNCHUK;
    if (attached != mNunchukAttached)
    {
        mNunchukAttached = attached;
        if (attached)
            onConnectNunchuk();
        else
            onDisconnectNunchuk();
    }

    // With 8 samples the clock reaches 0.02 s at i = 4 and again at i = 0, so two steps of 0.02 s
    // run. With 3 samples, the single step below uses the frame's dt.
    if (kSampleInterval * static_cast<float>(mSampleCount) > kStepInterval)
    {
        // Oldest to newest, one step per 1/60 s of samples.
        float clock = 0.0f;
        for (int i = mSampleCount - 1; i >= 0; --i)
        {
            clock += kSampleInterval;
            if (clock < kStepInterval)
                continue;
            const cFxVector4 vector = gestureVector(mSamples[i]);
            // Gravity follows only steady samples, and only on this multi-step path; the
            // single-step path never updates it.
            if (vector.magnitude3Squared() <= mSteadyLimit * mSteadyLimit)
                mGravity = vector;
            updateGestures(vector, time, clock);
            clock = 0.0f;
        }
    }
    else
    {
        updateGestures(gestureVector(newest), time, dt);
    }

    // Scaled by 100, with x and y negated and the axes reordered.
    mAcceleration = cFxVector4(-100.0f * newest.acceleration.x, 100.0f * newest.acceleration.z,
                               -100.0f * newest.acceleration.y, 0.0f);
    if (!mEnabled)
    {
        mAcceleration = cFxVector4();
        mButtons &= kHome;
        mPreviousButtons &= kHome;
    }

    // The pointer is switched only when mEnabled differs from its state, so the KPAD call is not
    // repeated every frame.
    if (mPointerOn != mEnabled)
    {
        if (mEnabled)
            KPADEnableDPD(mChannel);
        else
            KPADDisableDPD(mChannel);
        mPointerOn = mEnabled;
    }
}

void zIziVavizoVidOvi::updateGestures(const cFxVector4& vector, float, float dt)
{
    // d is the motion with the last steady gravity removed.
    const cFxVector4 d = vector - mGravity;
    // Zero when the pad is disabled or no Nunchuk is attached, so no flick can start then.
    const float nz = getNunChukAccZ();

    // Flicks: a swing past -0.75 (+0.75) followed within 0.04 to 0.3 s by a
    // swing past +0.25 (-0.25).
    mFlickTimerA += dt;
    mFlickTimerB += dt;
    if (nz > 0.25f)
    {
        // A second swing sooner than 0.04 s pushes the timer to 0.3, which cancels that swing.
        // After a hit the timer also jumps to 0.3, so one swing gives one flick. Example: the
        // timer is reset at 0 s and nz passes 0.25 at 0.1 s, which gives an up-flick.
        if (mFlickTimerB < 0.04f)
            mFlickTimerB = 0.3f;
        else if (mFlickTimerB < 0.3f)
        {
            mUpFlick = true;
            mFlickTimerB = 0.3f;
        }
    }
    if (nz > 0.75f)
        mFlickTimerA = 0.0f;
    if (nz < -0.25f)
    {
        if (mFlickTimerA < 0.04f)
            mFlickTimerA = 0.3f;
        else if (mFlickTimerA < 0.3f)
        {
            mDownFlick = true;
            mFlickTimerA = 0.3f;
        }
    }
    if (nz < -0.75f)
        mFlickTimerB = 0.0f;

    // State 0 waits for a swing. State 1 is a negative x swing waiting for positive, state 2 the
    // reverse, and state 3 a rise waiting for a fall. The tests run in order, so when several
    // match the last wins: a z rise beats an x swing.
    switch (mAxisState)
    {
    case 0:
        if (d.x <= -cInputManager::getXAxisTriggerThreshold())
        {
            mAxisState = 1;
            mAxisTimer = 0.0f;
        }
        if (d.x >= cInputManager::getXAxisTriggerThreshold())
        {
            mAxisState = 2;
            mAxisTimer = 0.0f;
        }
        if (d.y >= 1.2f && d.z >= cInputManager::getZAxisTriggerThreshold())
        {
            mAxisState = 3;
            mAxisTimer = 0.0f;
        }
        break;
    case 1:
    case 2:
        mAxisTimer += dt;
        // A swing not answered within the max time drops back to idle and sets no bit.
        if (mAxisTimer > cInputManager::getXAxisMaxTime())
            mAxisState = 0;
        else if (mAxisState == 1 ? d.x >= cInputManager::getXAxisAcceptThreshold()
                                 : d.x <= -cInputManager::getXAxisAcceptThreshold())
        {
            mButtons |= mAxisState == 1 ? kAxisNegativePositive : kAxisPositiveNegative;
            mAxisState = 0;
        }
        break;
    case 3:
        mAxisTimer += dt;
        if (mAxisTimer > cInputManager::getZAxisMaxTime())
            mAxisState = 0;
        else if (d.z <= cInputManager::getZAxisAcceptThreshold())
        {
            mButtons |= kAxisRiseFall;
            mAxisState = 0;
        }
        break;
    default:
        break;
    }

    // The remote and the Nunchuk share the three records: each step ages
    // them twice.
    const float values[6] = {d.x, d.y, d.z, getNunChukAccX(), getNunChukAccY(), nz};
    // While either loop is running, shake bits are held back, but the records still age and count.
    const bool looping = mLoopingA || mLoopingB;
    for (int call = 0; call < 6; ++call)
    {
        const int axis = call % 3;
        // Calls 0 to 5 map to axes 0, 1, 2, 0, 1, 2. The bits shift from kShakeX by the call
        // number: remote x, y and z, then Nunchuk x, y and z.
        if (checkGesture(values[call], mGestures[axis], mGestureParams[axis], dt) && !looping)
            mButtons |= kShakeX << call;
    }

    // Later tests override earlier ones. For example, d = (0.5, 0, 0.2) sets sector 0 through z
    // and then 3 through x.
    int sector = -1;
    if (d.y > 1.1764706f)
        sector = 5;
    if (d.y < -1.1764706f)
        sector = 6;
    if (d.z > 0.17647059f)
        sector = 0;
    if (d.z < -0.17647059f)
        sector = 2;
    if (d.x > 0.47058824f)
        sector = 3;
    if (d.x < -0.47058824f)
        sector = 1;
    checkLooping(sector);

    // Pending flicks wait while a loop is under way.
    if (mLoopingA || mLoopingB)
        return;
    // A short shake on any axis holds back both flicks. Their flags stay set until a step without
    // one.
    const bool shortHit = mGestures[0].mShortHit || mGestures[1].mShortHit || mGestures[2].mShortHit;
    if (mUpFlick && !shortHit)
    {
        mUpFlick = false;
        mButtons |= kUpFlick;
    }
    if (mDownFlick && !shortHit)
    {
        mDownFlick = false;
        mButtons |= kDownFlick;
    }
}

bool zIziVavizoVidOvi::checkGesture(float value, sGesture& gesture, const sGestureParams& params, float dt)
{
    for (float& age : gesture.mAges)
        age += dt;
    // Once the newest crossing is older than the window, the direction is cleared so that the same
    // side can count again.
    if (gesture.mAges[0] > params.mWindow)
    {
        gesture.mDirection = 0;
        gesture.mShortHit = false;
    }
    int direction = 0;
    // A crossing counts only when it alternates side. A value that stays high records one
    // crossing, not one per step.
    if (gesture.mDirection != 1 && value > params.mPositiveThreshold)
        direction = 1;
    else if (gesture.mDirection != 2 && value < -params.mNegativeThreshold)
        direction = 2;
    if (direction != 0)
    {
        gesture.mDirection = direction;
        std::memmove(&gesture.mAges[1], &gesture.mAges[0], sizeof(float) * (kCrossings - 1));
        gesture.mAges[0] = 0.0f;
    }
    // With a count of 4 and a window of 0.4 s, a hit needs four alternating crossings within 0.4
    // s, the oldest being mAges[3].
    gesture.mShortHit = gesture.mAges[params.mShortCount - 1] < params.mShortWindow;
    gesture.mHit = gesture.mAges[params.mCrossingCount - 1] < params.mWindow;
    return gesture.mHit;
}

void zIziVavizoVidOvi::checkLooping(int sector)
{
    // Sector 5 changes nothing; sector 6 or no sector resets both sequences.
    if (sector == 5)
        return;
    if (sector < 0 || sector == 6)
    {
        mLoopCountA = mLoopCountB = 0;
        mLoopingA = mLoopingB = false;
        return;
    }
    // The double modulo keeps a negative difference inside 0..3. Example: last A = 3 and sector 2
    // give stepA = 1, and sector 3 after 0 also gives 1. A gets one step for each sector down and
    // B one for each sector up.
    const int stepA = ((mLastSectorA - sector) % 4 + 4) % 4;
    const int stepB = ((sector - mLastSectorB) % 4 + 4) % 4;
    // The fields are references, so both sequences update the members in a single loop.
    struct sSequence
    {
        int& count;
        int& last;
        bool& flag;
        int step;
        uint32_t bit;
    };
    sSequence sequences[2] = {{mLoopCountA, mLastSectorA, mLoopingA, stepA, kLoopingA},
                              {mLoopCountB, mLastSectorB, mLoopingB, stepB, kLoopingB}};
    for (sSequence& s : sequences)
    {
        // A new sector that repeats the last (step 0) changes nothing, while a skip or reversal
        // restarts the count. The count starts at 1, so the bit is set from the fifth sector in
        // order onward, on every step.
        if (s.count == 0)
        {
            s.count = 1;
            s.last = sector;
        }
        else if (s.step == 1)
        {
            ++s.count;
            s.last = sector;
            s.flag = true;
            if (s.count > 4)
                mButtons |= s.bit;
        }
        else if (s.step != 0)
        {
            s.count = 0;
            s.flag = false;
        }
    }
}

bool zIziVavizoVidOvi::getMappedButtonState(eButtonMap map) const
{
    // An out-of-range entry answers false.
    if (map < 0 || map >= eButtonMap_count)
        return false;
    const uint32_t bits = keyStateNormal[map] == 0 ? getButtonBitsDown() : getButtonBitsPressed();
    return (bits & buttonMapNormal[map]) != 0;
}

bool zIziVavizoVidOvi::isCursorPositionValid() const
{
    return mSamples[0].errorCode == WPAD_RESULT_OK && mSamples[0].pointerValid > 0;
}

int zIziVavizoVidOvi::toScreen(float position, uint32_t size) const
{
    // Maps -1..1 to 0..size. With a width of 640, -1 gives 0, 0 gives 320 and 1 gives 640. The
    // int16_t cast wraps values outside its range.
    return static_cast<int16_t>(static_cast<int>((1.0f + position) * 0.5f * static_cast<float>(size)));
}

int zIziVavizoVidOvi::getCursorScreenX(bool& valid) const
{
    // The pointer is valid only while enabled with an OK newest sample and a positive pointer
    // count; otherwise the coordinate is -1.
    valid = mEnabled && isCursorPositionValid();
    return valid ? toScreen(mSamples[0].pointer.x, cHcDisplayManager::mSingleInstance.mWidth) : -1;
}

int zIziVavizoVidOvi::getCursorScreenY(bool& valid) const
{
    valid = mEnabled && isCursorPositionValid();
    return valid ? toScreen(mSamples[0].pointer.y, cHcDisplayManager::mSingleInstance.mHeight) : -1;
}

void zIziVavizoVidOvi::getRotation(cFxVector2& out) const
{
    if (mEnabled)
        out.setXY(mSamples[0].horizon.x, mSamples[0].horizon.y);
    else
        out.setXY(0.0f, 0.0f);
}

float zIziVavizoVidOvi::getNunChukAccX() const
{
    return mEnabled && mNunchukAttached ? mSamples[0].nunchukAcceleration.x : 0.0f;
}

float zIziVavizoVidOvi::getNunChukAccY() const
{
    return mEnabled && mNunchukAttached ? mSamples[0].nunchukAcceleration.y : 0.0f;
}

float zIziVavizoVidOvi::getNunChukAccZ() const
{
    return mEnabled && mNunchukAttached ? mSamples[0].nunchukAcceleration.z : 0.0f;
}

bool zIziVavizoVidOvi::isConnected() const
{
    // A channel of -1 has no remote.
    if (mChannel == -1)
        return false;
    uint32_t type = WPAD_DEV_NONE;
    const int32_t result = WPADProbe(mChannel, &type);
    if (result == WPAD_RESULT_NO_REMOTE)
        return false;
    // A busy channel counts as connected. Any other result is judged by the device type values
    // listed below.
    if (result == WPAD_RESULT_BUSY)
        return true;
    return type < 4 || type == 16 || type == 17 || type == 251 || type == 255;
}

void zIziVavizoVidOvi::updateDevType()
{
    uint32_t type = WPAD_DEV_UNKNOWN;
    if (WPADProbe(mChannel, &type) == WPAD_RESULT_OK)
        mDeviceType = static_cast<int>(type);
}

bool zIziVavizoVidOvi::enablePad()
{
    // The probe result is not used.
    if (!mEnabled)
    {
        uint32_t type = WPAD_DEV_UNKNOWN;
        WPADProbe(mChannel, &type);
        mEnabled = true;
    }
    return true;
}

bool zIziVavizoVidOvi::disablePad()
{
    if (mEnabled)
    {
        uint32_t type = WPAD_DEV_NONE;
        WPADProbe(mChannel, &type);
        if (type < 3)
            WPADControlMotor(mChannel, WPAD_MOTOR_STOP);
    }
    // Cleared whether or not the pad was enabled. The motor is stopped only for probe types below
    // 3.
    mEnabled = false;
    return true;
}

bool zIziVavizoVidOvi::setBoardZeroPoint()
{
    // The zero point is reset only while the weight status is 0; otherwise the call returns false
    // and nothing is done.
    if (mSamples[0].boardWeightStatus != 0)
        return false;
    KPADResetWbcZeroPoint();
    return true;
}

bool zIziVavizoVidOvi::hasBoardCompletedSetup() const
{
    const int32_t status = mSamples[0].boardWeightStatus;
    // Only -2, -3 and -4 count as unfinished; every other status, -1 included, counts as complete.
    return status != -2 && status != -3 && status != -4;
}

void zIziVavizoVidOvi::calculateWeightOnWholeBoard()
{
    KPADResetWbcTgcWeight();
}

void zIziVavizoVidOvi::applyRumble(float duration)
{
    // Ignored while disabled. The timer is set even when the motor switch is off, and update sends
    // the stop once it runs out.
    if (!mEnabled)
        return;
    mMotorTimer = duration;
    if (WPADIsMotorEnabled())
        WPADControlMotor(mChannel, WPAD_MOTOR_RUMBLE);
}
