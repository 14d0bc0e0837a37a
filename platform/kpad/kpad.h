// Remote library stand-in, high level: each channel's status records since
// the last read, the pointer switch, the tuning parameters (recorded, not
// applied), connect callbacks and the balance board's zeroing and weighing.
// The records come from the host input layer (kpad_host.h).
//
// Main thread only. Connect callbacks run on the main thread, inside the read
// or the host call that changed the channel, never from another thread.
#pragma once

#include <cstdint>

#include "platform/wpad/wpad.h"

struct KPADVec2
{
    float x;
    float y;
};

struct KPADVec3
{
    float x;
    float y;
    float z;
};

// One status record of a remote: the stand-in's own fixed layout.
struct KPADStatus
{
    uint32_t buttons;                // held button bits, 0x0001 to 0x8000
    KPADVec3 acceleration;           // 1.0 is gravity
    float accelerationMagnitude;
    float accelerationSpeed;
    KPADVec2 pointer;                // -1 to 1 across the screen
    KPADVec2 horizon;                // roll vector; (1, 0) is level
    uint32_t deviceType;             // WPAD_DEV_...
    int8_t errorCode;                // WPAD_RESULT_...
    int8_t pointerValid;             // above 0: the pointer is on the screen
    uint8_t reserved[2];
    KPADVec3 nunchukAcceleration;
    float boardTotalWeight;          // kilograms, after KPADResetWbcTgcWeight
    float boardWeights[4];           // sensors: front right, back right, front left, back left
    float boardAverageWeights[4];    // the same, averaged by the library
    int32_t boardWeightStatus;       // 1: weight on the board; -1: no valid reading; -2 to -4: setting up
    int32_t boardTotalWeightStatus;  // 0: the total weight is measured
};
static_assert(sizeof(KPADStatus) == 104, "KPADStatus is a fixed layout");

using KPADConnectCallback = void (*)(int32_t channel, int32_t reason);
// Reasons given to a connect callback.
enum : int32_t
{
    KPAD_CONNECTED = 0,
    KPAD_DISCONNECTED = -1,
};

constexpr uint32_t KPAD_MAX_RECORDS = 16;

// Starts the library; WPADGetStatus answers WPAD_STATE_READY afterwards.
void KPADInit();
// Copies the records that arrived since the last read, newest first, up to
// count, into samples and returns how many; error gets the newest record's
// error code (WPAD_RESULT_NO_REMOTE and one empty record for an empty
// channel). Nothing is read before KPADInit or on an unknown channel (0).
int32_t KPADReadEx(int32_t channel, KPADStatus* samples, uint32_t count, int32_t* error);

void KPADSetHoriParam(int32_t channel, float radius, float sensitivity);
void KPADSetHoriPlayMode(int32_t channel, uint32_t mode);
void KPADSetDistParam(int32_t channel, float radius, float sensitivity);
void KPADSetDistPlayMode(int32_t channel, uint32_t mode);
void KPADSetAccParam(int32_t channel, float radius, float sensitivity);
void KPADSetAccPlayMode(int32_t channel, uint32_t mode);
void KPADSetPosParam(int32_t channel, float radius, float sensitivity);
void KPADSetPosPlayMode(int32_t channel, uint32_t mode);

// Switch a channel's pointer on and off; while off its records have
// pointerValid 0.
void KPADEnableDPD(int32_t channel);
void KPADDisableDPD(int32_t channel);

// Returns the channel's previous callback (null for an unknown channel).
KPADConnectCallback KPADSetConnectCallback(int32_t channel, KPADConnectCallback callback);

// Asks the balance board to take its present load as zero.
void KPADResetWbcZeroPoint();
// Starts a measurement of the total weight on the balance board.
void KPADResetWbcTgcWeight();
