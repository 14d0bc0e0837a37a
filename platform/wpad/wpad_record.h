// The status record of a remote and the connect callback, as the high-level
// remote library (platform/kpad) hands them to the game. They are declared
// here, below it, because the host input layer behind both remote libraries
// (wpad_host.h) keeps and queues these records itself.
#pragma once

#include <cstdint>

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
