// The two remote controllers: cInputControllerWii, the one the game uses
// (four channels, rumble with priorities, connection checks, the balance
// board on channel 3), and cInputControllerWiiOne, a reduced variant that
// answers for remote 1 only.
#pragma once

#include "services/input/input_manager.h"
#include "services/input/remote_channel.h"

class cInputControllerWii : public iInputController
{
public:
    // Bounds mPads and mRecords. Channel 3 is the one the board may occupy.
    static constexpr int kChannels = 4;

    // Per-channel rumble pattern and connection bookkeeping, zeroed by the constructor and set up
    // in init.
    struct sChannelRecord
    {
        // Remaining rumble time. It keeps falling below zero while idle, and a positive value
        // means a pattern is running.
        float mTimeLeft;
        // Countdowns of the current on and off phases. A phase ends when its timer drops below
        // zero, and the next phase adds its period.
        float mOnTimer;
        // Periods copied from the winning request and added to the timers at each phase change.
        float mOnPeriod;
        float mOffTimer;
        float mOffPeriod;
        bool mMotorOn;
        // -1 while idle; updateRumble resets it once mTimeLeft runs out.
        int mPriority;
        // Set to the duration by non-negative setRumble calls. It blocks further requests while
        // positive and counts down only while no rumble runs.
        float mCooldown;
        // Cleared by disableConnectionToChannel or setWiiMoteActive(false); init sets it for every
        // channel.
        bool mInPlay;
        // When set, checkConnections reports this channel once it has been disconnected long
        // enough.
        bool mRequired;
        // Consecutive frames without a connection, counted in update.
        int mFramesDisconnected;
    };

    cInputControllerWii();

    bool init() override;
    void tidyup() override {}
    void update(float time, float dt) override;
    bool isKeyDown(eWiiKeyMap key, unsigned int pad) const override;
    bool isKeyJustPressed(eWiiKeyMap key, unsigned int pad) const override;
    bool isKeyJustReleased(eWiiKeyMap key, unsigned int pad) const override;
    float getXAcc(unsigned int pad) const override;
    float getYAcc(unsigned int pad) const override;
    void getRawAcc(cFxVector3& out, unsigned int pad) const override;
    float GetAccSpeed(unsigned int pad) const override;
    float GetAccValue(unsigned int pad) const override;
    bool isConnected(unsigned int pad) const override;
    bool isActive(unsigned int pad) const override;
    void disableConnectionToChannel(unsigned int pad, bool disable) const override;
    bool isChannelDisabled(unsigned int pad) const override;
    bool setWiiMoteActive(int pad, bool active) override;
    bool setWiiMoteRequired(int pad, bool required) override;
    bool setBalanceBoardInUse(bool inUse) override;
    bool checkConnections(float dt, unsigned short& mask) override;
    int getCursorScreenX(bool& valid, unsigned int pad) const override;
    int getCursorScreenY(bool& valid, unsigned int pad) const override;
    void GetRotation(cFxVector2& out, unsigned int pad) const override;
    bool isBalanceBoardConnected() override;
    bool setBoardZeroPoint() override;
    bool hasBoardCompletedSetup() override;
    void calculateWeightOnWholeBoard() override;
    bool isBoardWeightCalcDone() override;
    float getBoardAcurateWeight() override;
    float getBoardFrontLeftWeight() override;
    float getBoardFrontRightWeight() override;
    float getBoardBackLeftWeight() override;
    float getBoardBackRightWeight() override;
    float getBoardFrontLeftAvgWeight() override;
    float getBoardFrontRightAvgWeight() override;
    float getBoardBackLeftAvgWeight() override;
    float getBoardBackRightAvgWeight() override;
    bool isBoardOutOfBattery() override;
    bool isWeightOnBoard() override;
    bool isScreenPointerValid(unsigned int pad) const override;
    cFxString<char> getName(unsigned int) const override { return "WiiController"; }
    void setRumble(float duration, float onTime, float offTime, int priority, unsigned int pad) override;
    void enableBalanceBoardWeightWarningMessage() override { mWeightWarning = true; }
    void disableBalanceBoardWeightWarningMessage() override { mWeightWarning = false; }
    // Empty here, so the full controller does not ask the manager to switch.
    void checkForInputStateChange() override {}

    // Static because the KPAD connect callback takes a plain function. init registers the first
    // for channels 0 to 2 and the second for channel 3.
    static void onWiipadConnectCallBack(int32_t channel, int32_t reason);
    static void onWiipadOrBalanceBoardConnectCallBack(int32_t channel, int32_t reason);
    static bool isBalanceBoardInUse() { return mBalanceBoardInUse; }

    // getPad and getChannelRecord do no bounds test, so channel must be 0 to 3.
    const zIziVavizoVidOvi& getPad(int channel) const { return mPads[channel]; }
    const sChannelRecord& getChannelRecord(int channel) const { return mRecords[channel]; }
    bool getWeightWarning() const { return mWeightWarning; }

    // Public so cInputManager::testReset can clear it. It decides which device type channel 3
    // accepts.
    static bool mBalanceBoardInUse;

private:
    // The pad of a bound-tested index, else null.
    const zIziVavizoVidOvi* padAt(unsigned int pad) const { return pad < unsigned(mChannelCount) ? &mPads[pad] : nullptr; }
    // Channel 3's pad when it holds a balance board.
    zIziVavizoVidOvi* board() { return mPads[3].isPadBalanceBoard() ? &mPads[3] : nullptr; }
    // Steps every channel's rumble record, and update calls it first each frame.
    void updateRumble(float dt);

    // One pad per channel, bound to its channel index in init.
    zIziVavizoVidOvi mPads[kChannels];
    // The bound that padAt and the setWiiMote calls test against.
    int mChannelCount = kChannels;
    // Channel flags are switched through the interface's const calls.
    mutable sChannelRecord mRecords[kChannels];
    bool mWeightWarning = true;
    // Board-lost notice raised by checkConnections and held until mBoardNoticeTimer passes 6 s.
    bool mBoardNotice = false;
    float mBoardNoticeTimer = 0.0f;
};

// Answers every query for pad 0. The board, activation and required calls are stubs that return
// false or 0.
class cInputControllerWiiOne : public iInputController
{
public:
    // Has the same pattern fields as sChannelRecord without the cooldown or connection
    // bookkeeping, so the shared rumble templates accept both.
    struct sRumble
    {
        float mTimeLeft;
        float mOnTimer;
        float mOnPeriod;
        float mOffTimer;
        float mOffPeriod;
        bool mMotorOn;
        int mPriority;
    };

    bool init() override;
    void update(float time, float dt) override;
    bool isKeyDown(eWiiKeyMap key, unsigned int pad) const override;
    bool isKeyJustPressed(eWiiKeyMap key, unsigned int pad) const override;
    bool isKeyJustReleased(eWiiKeyMap key, unsigned int pad) const override;
    float getXAcc(unsigned int pad) const override;
    float getYAcc(unsigned int pad) const override;
    bool setWiiMoteActive(int, bool) override { return false; }
    bool setWiiMoteRequired(int, bool) override { return false; }
    bool setBalanceBoardInUse(bool) override { return false; }
    int getCursorScreenX(bool& valid, unsigned int pad) const override;
    int getCursorScreenY(bool& valid, unsigned int pad) const override;
    void GetRotation(cFxVector2& out, unsigned int pad) const override;
    bool isBalanceBoardConnected() override { return false; }
    bool setBoardZeroPoint() override { return false; }
    bool hasBoardCompletedSetup() override { return false; }
    void calculateWeightOnWholeBoard() override {}
    bool isBoardWeightCalcDone() override { return false; }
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
    // Reads a flag that init clears.
    bool isScreenPointerValid(unsigned int) const override { return mPointerValid; }
    cFxString<char> getName(unsigned int) const override { return "WiiOneController"; }
    void setRumble(float duration, float onTime, float offTime, int priority, unsigned int pad) override;
    void checkForInputStateChange() override;

    const sRumble& getRumble() const { return mRumble; }

private:
    // Four pads are kept and refreshed, though queries read pad 0 and the switch check reads pad
    // 1.
    zIziVavizoVidOvi mPads[4];
    int mChannelCount = 4;
    // Single rumble record for pad 0, whose priority init sets to -1.
    sRumble mRumble{};
    bool mPointerValid = false;
};
