/*
 * Implements the two remote controllers on top of the KPAD/WPAD calls and zIziVavizoVidOvi pads.
 * cInputControllerWii::update steps the rumble patterns, refreshes every pad, reports Home and
 * counts disconnected frames. The key, pointer and acceleration queries then read the refreshed
 * pad state through one shared key table, so they reflect the last update. Rumble requests land in
 * per-channel records that updateRumble counts down, and the connect callbacks and
 * checkConnections police channel 3 against the static balance-board flag. cInputControllerWiiOne
 * routes keys, pointer and rumble through pad 0 and asks the input manager to switch controllers
 * when other hardware appears.
 */
#include "services/input/input_controller_wii.h"

// Static and shared by both connect callbacks, which have no instance. cInputManager::testReset
// clears it.
bool cInputControllerWii::mBalanceBoardInUse = false;

namespace
{

constexpr uint32_t kButtonValues = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0100 | 0x0200 | 0x0400 |
                                   0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;

// Key 0 fails the mask test, and a multi-bit value such as 0x0003 fails the power-of-two test, so
// both are handled as derived keys in the switch.
bool isButton(eWiiKeyMap key)
{
    // One button bit at a time: the keys are asked one by one.
    return (key & kButtonValues) != 0 && (key & (key - 1)) == 0;
}

// The key table both controllers share, on one channel.
bool keyDown(const zIziVavizoVidOvi& pad, eWiiKeyMap key)
{
    using Map = zIziVavizoVidOvi;
    // B works as a shift: it is Action2 itself and splits the mapped lunge from the mapped 180
    // below.
    const bool bHeld = (pad.getButtonBitsDown() & eWiiKey_B) != 0;
    if (isButton(key))
        return (pad.getButtonBitsDown() & key) != 0;
    switch (key)
    {
    case eWiiKey_Action2:
        return bHeld;
    case eWiiKey_Lunge:
        return pad.getMappedButtonState(Map::eButtonMap_lunge) && !bHeld;
    case eWiiKey_180:
        return pad.getMappedButtonState(Map::eButtonMap_180) && bHeld;
    case eWiiKey_RollLeft:
        return pad.getMappedButtonState(Map::eButtonMap_rollLeft);
    case eWiiKey_RollRight:
        return pad.getMappedButtonState(Map::eButtonMap_rollRight);
    case eWiiKey_Action1:
    // Action1 and Action3 both read A, so they cannot be told apart here.
    case eWiiKey_Action3:
        return (pad.getButtonBitsDown() & eWiiKey_A) != 0;
    case eWiiKey_Pause:
        return pad.getMappedButtonState(Map::eButtonMap_pause);
    default:
        return false;
    }
}

// Only single button bits have an edge, so derived keys such as Lunge never report just pressed.
bool keyJustPressed(const zIziVavizoVidOvi& pad, eWiiKeyMap key)
{
    return isButton(key) && (pad.getButtonBitsPressed() & key) != 0;
}

// Releases are reported for buttons and for the A- and B-backed actions; mapped keys return false.
bool keyJustReleased(const zIziVavizoVidOvi& pad, eWiiKeyMap key)
{
    if (isButton(key))
        return (pad.getButtonBitsReleased() & key) != 0;
    if (key == eWiiKey_Action2)
        return (pad.getButtonBitsReleased() & eWiiKey_B) != 0;
    if (key == eWiiKey_Action1 || key == eWiiKey_Action3)
        return (pad.getButtonBitsReleased() & eWiiKey_A) != 0;
    return false;
}

// Raw accelerations are scaled by 0.01. With z above zero the negated x is returned unclamped;
// otherwise the result saturates to 1 when x is negative and to -1 otherwise. E.g. raw x -30 with
// z 50 gives 0.3, and raw x -30 with z -10 gives 1.
float steeringX(const zIziVavizoVidOvi& pad)
{
    const float x = 0.01f * pad.getRawXAcc();
    const float z = 0.01f * pad.getRawZAcc();
    if (z > 0.0f)
        return -x;
    return x < 0.0f ? 1.0f : -1.0f;
}

// The on/off pattern of a running rumble; keeps the motor going this frame
// in the on phase.
template <class tRecord> void stepRumblePattern(tRecord& record, zIziVavizoVidOvi& pad, float dt)
{
    // Timers add the next period to the overshoot instead of resetting, so the overshoot carries
    // into the next phase. E.g. onTimer 0.05 with dt 0.1 leaves -0.05, turns the motor off and
    // adds offPeriod to the off timer.
    if (record.mMotorOn)
    {
        record.mOnTimer -= dt;
        if (record.mOnTimer < 0.0f)
        {
            record.mMotorOn = false;
            record.mOffTimer += record.mOffPeriod;
        }
    }
    else
    {
        record.mOffTimer -= dt;
        if (record.mOffTimer < 0.0f)
        {
            record.mMotorOn = true;
            record.mOnTimer += record.mOnPeriod;
        }
    }
    // applyRumble runs only on frames that end in the on phase.
    if (record.mMotorOn)
        pad.applyRumble(dt);
}

// A higher priority starts a new pattern, an equal one only extends the time.
template <class tRecord>
void requestRumble(tRecord& record, float duration, float onTime, float offTime, int priority)
{
    // Lower priorities are dropped. mPriority is -1 while idle, so any priority of 0 or more
    // starts a pattern then.
    if (priority > record.mPriority)
    {
        record.mTimeLeft = duration;
        record.mMotorOn = true;
        record.mOnTimer = record.mOnPeriod = onTime;
        record.mOffTimer = record.mOffPeriod = offTime;
        record.mPriority = priority;
    }
    else if (priority == record.mPriority)
    {
        // The running pattern keeps its phase and periods. Only the remaining duration is
        // replaced, which may also shorten it.
        record.mTimeLeft = duration;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Four remotes
// ---------------------------------------------------------------------------

cInputControllerWii::cInputControllerWii()
{
    // Value-initialising zeroes every field, including mFramesDisconnected and the periods that
    // init leaves alone.
    for (sChannelRecord& record : mRecords)
        record = sChannelRecord{};
}

bool cInputControllerWii::init()
{
    for (int channel = 0; channel < kChannels; ++channel)
    {
        mPads[channel].setWiiPadChannel(channel);
        sChannelRecord& record = mRecords[channel];
        record.mTimeLeft = 0.0f;
        record.mOnTimer = 0.0f;
        record.mOffTimer = 0.0f;
        record.mMotorOn = false;
        record.mPriority = -1;
        // A non-positive cooldown lets setRumble through.
        record.mCooldown = -1.0f;
        record.mInPlay = true;
        record.mRequired = false;
    }
    // Only channel 3 gets the callback that checks for the balance board.
    for (int32_t channel = 0; channel < 3; ++channel)
        KPADSetConnectCallback(channel, onWiipadConnectCallBack);
    KPADSetConnectCallback(3, onWiipadOrBalanceBoardConnectCallBack);
    return true;
}

void cInputControllerWii::updateRumble(float dt)
{
    for (int channel = 0; channel < kChannels; ++channel)
    {
        sChannelRecord& record = mRecords[channel];
        if (record.mTimeLeft > 0.0f)
        {
            stepRumblePattern(record, mPads[channel], dt);
        }
        else
        {
            // The cooldown runs down only while no rumble runs.
            if (record.mCooldown > 0.0f)
                record.mCooldown -= dt;
            record.mPriority = -1;
        }
        record.mTimeLeft -= dt;
    }
}

void cInputControllerWii::update(float time, float dt)
{
    updateRumble(dt);
    bool homeReported = false;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        zIziVavizoVidOvi& pad = mPads[channel];
        pad.updateKPADState(time, dt);
        pad.update(time, dt);
        // Only the lowest-numbered channel pressing Home this frame reaches the callback.
        if (!homeReported && (pad.getButtonBitsPressed() & eWiiKey_Home) != 0)
        {
            homeReported = true;
            cInputManager::onHomeButtonPressed(channel);
        }
        sChannelRecord& record = mRecords[channel];
        // Counts consecutive disconnected frames, and any connected frame resets it to 0.
        // checkConnections waits for 8.
        record.mFramesDisconnected = pad.isConnected() ? 0 : record.mFramesDisconnected + 1;
    }
    checkForInputStateChange();
}

bool cInputControllerWii::isKeyDown(eWiiKeyMap key, unsigned int pad) const
{
    // padAt turns an out-of-range index into null, so each query here returns its neutral value
    // (false, 0 or -1) for it.
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr && keyDown(*p, key);
}

bool cInputControllerWii::isKeyJustPressed(eWiiKeyMap key, unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr && keyJustPressed(*p, key);
}

bool cInputControllerWii::isKeyJustReleased(eWiiKeyMap key, unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr && keyJustReleased(*p, key);
}

float cInputControllerWii::getXAcc(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? steeringX(*p) : 0.0f;
}

float cInputControllerWii::getYAcc(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? 0.01f * p->getRawYAcc() : 0.0f;
}

void cInputControllerWii::getRawAcc(cFxVector3& out, unsigned int pad) const
{
    if (const zIziVavizoVidOvi* p = padAt(pad))
        out = cFxVector3(p->getRawXAcc(), p->getRawYAcc(), p->getRawZAcc());
}

float cInputControllerWii::GetAccSpeed(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? p->GetAccSpeed() : 0.0f;
}

float cInputControllerWii::GetAccValue(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? p->GetAccValue() : 0.0f;
}

bool cInputControllerWii::isConnected(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr && p->isConnected();
}

bool cInputControllerWii::isActive(unsigned int pad) const
{
    // mInPlay is an in-play flag kept apart from whether the pad is connected.
    return padAt(pad) != nullptr && mRecords[pad].mInPlay;
}

void cInputControllerWii::disableConnectionToChannel(unsigned int pad, bool disable) const
{
    if (padAt(pad) != nullptr)
        mRecords[pad].mInPlay = !disable;
}

bool cInputControllerWii::isChannelDisabled(unsigned int pad) const
{
    return padAt(pad) != nullptr && !mRecords[pad].mInPlay;
}

bool cInputControllerWii::setWiiMoteActive(int pad, bool active)
{
    // Rejects negative and too-large indices with false and changes nothing.
    if (pad < 0 || pad >= mChannelCount)
        return false;
    if (active)
        mPads[pad].enablePad();
    else
        mPads[pad].disablePad();
    mRecords[pad].mInPlay = active;
    return true;
}

bool cInputControllerWii::setWiiMoteRequired(int pad, bool required)
{
    if (pad < 0 || pad >= mChannelCount)
        return false;
    // checkConnections reads this to decide whether a lost channel is reported.
    mRecords[pad].mRequired = required;
    return true;
}

bool cInputControllerWii::setBalanceBoardInUse(bool inUse)
{
    // Probing happens only when the use changes; setting the same value again just stores it.
    if (mBalanceBoardInUse != inUse)
    {
        uint32_t type = WPAD_DEV_UNKNOWN;
        const int32_t result = WPADProbe(3, &type);
        // A busy result leaves the flag unchanged and returns false.
        if (result == WPAD_RESULT_BUSY)
            return false;
        // Whatever now sits on channel 3 against the new use must go.
        if (result != WPAD_RESULT_NO_REMOTE && (type == WPAD_DEV_BOARD) != inUse)
            WPADDisconnect(3);
    }
    mBalanceBoardInUse = inUse;
    return true;
}

void cInputControllerWii::onWiipadConnectCallBack(int32_t channel, int32_t)
{
    if (cInputManager::getCurrentInputControllerPtr() == nullptr)
        return;
    uint32_t type = WPAD_DEV_UNKNOWN;
    WPADProbe(channel, &type);
}

void cInputControllerWii::onWiipadOrBalanceBoardConnectCallBack(int32_t channel, int32_t reason)
{
    if (cInputManager::getCurrentInputControllerPtr() == nullptr)
        return;
    uint32_t type = WPAD_DEV_UNKNOWN;
    WPADProbe(channel, &type);
    // Only fresh connections are policed. With the board not in use a board on this channel is
    // dropped, and with it in use a remote is dropped.
    if (reason == KPAD_CONNECTED && (type == WPAD_DEV_BOARD) != mBalanceBoardInUse)
        WPADDisconnect(channel);
}

bool cInputControllerWii::checkConnections(float dt, unsigned short& mask)
{
    bool result = true;
    unsigned short bits = 0;
    const int32_t status = WPADGetStatus();
    for (int channel = 0; channel < kChannels; ++channel)
    {
        const sChannelRecord& record = mRecords[channel];
        // Nothing per channel is reported unless WPAD is ready or pairing, the channel is
        // required, and it has been gone at least 8 frames.
        if ((status != WPAD_STATE_READY && status != WPAD_STATE_PAIRING) || !record.mRequired ||
            record.mFramesDisconnected < 8)
            continue;
        if (channel < 3)
        {
            // Remote channels 0 to 2 set bit 1 << channel, e.g. channel 2 sets 0x4.
            bits |= static_cast<unsigned short>(1u << channel);
        }
        else if (mPads[3].isPadBalanceBoard())
        {
            // A lost board raises a notice instead of a channel bit, and the timer restarts each
            // frame the loss lasts.
            mBoardNotice = true;
            mBoardNoticeTimer = 0.0f;
        }
        else
        {
            bits |= 0x8;
        }
        result = false;
    }
    if (mBoardNotice)
    {
        bits |= 0x10;
        result = false;
        // The notice sets 0x10 and outlives the loss by about 6 s, because the timer is zeroed
        // above on every lost frame.
        mBoardNoticeTimer += dt;
        if (mBoardNoticeTimer > 6.0f)
        {
            mBoardNotice = false;
            mBoardNoticeTimer = 0.0f;
        }
    }
    if (mPads[3].isPadBalanceBoard() && mPads[3].isConnected() && mRecords[3].mRequired &&
        mPads[3].isBalanceBoardBatteryLevelCritical())
    {
        // 0x20 reports a required, connected board whose battery is critical.
        bits |= 0x20;
        result = false;
    }
    // mask is written only on failure; when the result is true it keeps the caller's value.
    if (!result)
        mask = bits;
    return result;
}

int cInputControllerWii::getCursorScreenX(bool& valid, unsigned int pad) const
{
    // valid is cleared first, so an invalid index yields false with -1.
    valid = false;
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? p->getCursorScreenX(valid) : -1;
}

int cInputControllerWii::getCursorScreenY(bool& valid, unsigned int pad) const
{
    valid = false;
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr ? p->getCursorScreenY(valid) : -1;
}

void cInputControllerWii::GetRotation(cFxVector2& out, unsigned int pad) const
{
    if (const zIziVavizoVidOvi* p = padAt(pad))
        p->getRotation(out);
}

bool cInputControllerWii::isScreenPointerValid(unsigned int pad) const
{
    const zIziVavizoVidOvi* p = padAt(pad);
    return p != nullptr && p->isCursorPositionValid();
}

bool cInputControllerWii::isBalanceBoardConnected()
{
    return mPads[3].isConnected() && mPads[3].isPadBalanceBoard();
}

bool cInputControllerWii::setBoardZeroPoint()
{
    // Each board call is guarded by board(), so with a remote or nothing on channel 3 these return
    // false or do nothing.
    return board() != nullptr && board()->setBoardZeroPoint();
}

bool cInputControllerWii::hasBoardCompletedSetup()
{
    return board() != nullptr && board()->hasBoardCompletedSetup();
}

void cInputControllerWii::calculateWeightOnWholeBoard()
{
    if (board() != nullptr)
        board()->calculateWeightOnWholeBoard();
}

bool cInputControllerWii::isBoardWeightCalcDone()
{
    return board() != nullptr && board()->isBoardWeightCalcDone();
}

bool cInputControllerWii::isBoardOutOfBattery()
{
    return board() != nullptr && board()->isBalanceBoardBatteryLevelCritical();
}

bool cInputControllerWii::isWeightOnBoard()
{
    return board() != nullptr && board()->isWeightOnBoard();
}

// Expands to one getter per weight name; each forwards to the board or returns 0 when channel 3
// holds no board.
#define BOARD_WEIGHT(function)                                                                                 \
    float cInputControllerWii::function()                                                                      \
    {                                                                                                          \
        return board() != nullptr ? board()->function() : 0.0f;                                                \
    }
BOARD_WEIGHT(getBoardAcurateWeight)
BOARD_WEIGHT(getBoardFrontLeftWeight)
BOARD_WEIGHT(getBoardFrontRightWeight)
BOARD_WEIGHT(getBoardBackLeftWeight)
BOARD_WEIGHT(getBoardBackRightWeight)
BOARD_WEIGHT(getBoardFrontLeftAvgWeight)
BOARD_WEIGHT(getBoardFrontRightAvgWeight)
BOARD_WEIGHT(getBoardBackLeftAvgWeight)
BOARD_WEIGHT(getBoardBackRightAvgWeight)
#undef BOARD_WEIGHT

void cInputControllerWii::setRumble(float duration, float onTime, float offTime, int priority, unsigned int pad)
{
    if (padAt(pad) == nullptr)
        return;
    sChannelRecord& record = mRecords[pad];
    // An active cooldown drops the request entirely, before priority is considered.
    if (record.mCooldown > 0.0f)
        return;
    // A negative priority requests at its absolute value without arming the cooldown. A
    // non-negative one arms the cooldown for the duration even if requestRumble then rejects the
    // request. The cooldown falls only while idle, so setRumble(0.5, ..., 2) blocks further calls
    // for the 0.5 s rumble plus 0.5 s of idle time.
    if (priority < 0)
        priority = -priority;
    else
        record.mCooldown = duration;
    requestRumble(record, duration, onTime, offTime, priority);
}

// ---------------------------------------------------------------------------
// Remote 1 only
// ---------------------------------------------------------------------------

bool cInputControllerWiiOne::init()
{
    // This class keeps a single rumble record for pad 0 and no per-channel records or board flags.
    for (int channel = 0; channel < mChannelCount; ++channel)
        mPads[channel].setWiiPadChannel(channel);
    mRumble = sRumble{};
    mRumble.mPriority = -1;
    mPointerValid = false;
    return true;
}

void cInputControllerWiiOne::update(float time, float dt)
{
    // Rumble runs on pad 0 with the same pattern stepping as the full controller, but without a
    // cooldown.
    if (mRumble.mTimeLeft > 0.0f)
        stepRumblePattern(mRumble, mPads[0], dt);
    else
        mRumble.mPriority = -1;
    mRumble.mTimeLeft -= dt;
    // All four pads are refreshed even though queries read pad 0, because checkForInputStateChange
    // inspects pad 1.
    for (zIziVavizoVidOvi& pad : mPads)
    {
        pad.updateKPADState(time, dt);
        pad.update(time, dt);
    }
    checkForInputStateChange();
}

// The pad index is ignored, and every query in this class answers for pad 0.
bool cInputControllerWiiOne::isKeyDown(eWiiKeyMap key, unsigned int) const
{
    return keyDown(mPads[0], key);
}

bool cInputControllerWiiOne::isKeyJustPressed(eWiiKeyMap key, unsigned int) const
{
    return keyJustPressed(mPads[0], key);
}

bool cInputControllerWiiOne::isKeyJustReleased(eWiiKeyMap key, unsigned int) const
{
    return keyJustReleased(mPads[0], key);
}

float cInputControllerWiiOne::getXAcc(unsigned int) const
{
    return steeringX(mPads[0]);
}

float cInputControllerWiiOne::getYAcc(unsigned int) const
{
    return 0.01f * mPads[0].getRawYAcc();
}

int cInputControllerWiiOne::getCursorScreenX(bool& valid, unsigned int) const
{
    // valid is passed straight to the pad without being cleared here.
    return mPads[0].getCursorScreenX(valid);
}

int cInputControllerWiiOne::getCursorScreenY(bool& valid, unsigned int) const
{
    return mPads[0].getCursorScreenY(valid);
}

void cInputControllerWiiOne::GetRotation(cFxVector2& out, unsigned int) const
{
    mPads[0].getRotation(out);
}

void cInputControllerWiiOne::setRumble(float duration, float onTime, float offTime, int priority, unsigned int)
{
    // There is no cooldown and no negative-priority handling, so priority is used as given.
    requestRumble(mRumble, duration, onTime, offTime, priority);
}

void cInputControllerWiiOne::checkForInputStateChange()
{
    // Kinds 3 and 2 have no controller: asking for them leaves none.
    bool validX = false;
    bool validY = false;
    mPads[1].getCursorScreenX(validX);
    mPads[1].getCursorScreenY(validY);
    if (mPads[1].isConnected() && validX && validY)
        cInputManager::changeInputController(eWiiController_none3);
    if (mPads[0].getNunChukConnected())
        cInputManager::changeInputController(eWiiController_none2);
}
