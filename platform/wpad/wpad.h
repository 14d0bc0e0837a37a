// Remote library stand-in, low level: what is on each of the four channels,
// the rumble motors, the library's state and its settings. The channels'
// contents come from the host input layer (platform/kpad/kpad_host.h), which
// tests, replays and the window feed.
//
// Main thread only, like the game's input code.
#pragma once

#include <cstdint>

// Device types reported by WPADProbe.
enum : uint32_t
{
    WPAD_DEV_REMOTE = 0,
    WPAD_DEV_NUNCHUK = 1,
    WPAD_DEV_CLASSIC = 2,
    WPAD_DEV_BOARD = 3,
    WPAD_DEV_NONE = 253,
    WPAD_DEV_UNKNOWN = 255,
};

// Results of the channel calls, and the error codes of status records.
enum : int32_t
{
    WPAD_RESULT_OK = 0,
    WPAD_RESULT_NO_REMOTE = -1,
    WPAD_RESULT_BUSY = -2,
    WPAD_RESULT_TRANSFER = -3,
    WPAD_RESULT_BAD_DATA = -4,
    WPAD_RESULT_EXTENSION_SETTLING = -7, // an extension's data is not ready yet
};

// Library states reported by WPADGetStatus.
enum : int32_t
{
    WPAD_STATE_OFF = 0,
    WPAD_STATE_STARTING = 1,
    WPAD_STATE_READY = 2,
    WPAD_STATE_PAIRING = 3,
};

enum : uint32_t
{
    WPAD_MOTOR_STOP = 0,
    WPAD_MOTOR_RUMBLE = 1,
};

constexpr int32_t WPAD_CHANNELS = 4;

// WPAD_RESULT_OK with the device type, WPAD_RESULT_NO_REMOTE (type set to
// WPAD_DEV_NONE) on an empty or unknown channel, or WPAD_RESULT_BUSY while the
// channel is busy (type untouched). A null type is allowed.
int32_t WPADProbe(int32_t channel, uint32_t* type);
// Starts or stops a channel's motor; ignored on an unknown channel.
void WPADControlMotor(int32_t channel, uint32_t command);
// Whether the channel's pointer is switched on (KPADEnableDPD).
bool WPADIsDpdEnabled(int32_t channel);
// Whether the player allows rumble (the console setting); true unless the
// host says otherwise.
bool WPADIsMotorEnabled();
// WPAD_STATE_READY once the remote input library is started (KPADInit).
int32_t WPADGetStatus();
// Drops the device on a channel (its connect callback is told).
void WPADDisconnect(int32_t channel);
// Minutes of idleness before a remote switches itself off (0: never).
void WPADSetAutoSleepTime(uint8_t minutes);
// The balance board's work area, handed over by the game once.
void WPADRegisterBLCWorkarea(void* workArea);

// The bytes of work memory the library takes when it starts.
constexpr uint32_t WPAD_WORK_MEMORY_SIZE = 0x8000;
uint32_t WPADGetWorkMemorySize();
// The library's allocator: free answers 1 on success. The library takes its
// work memory through it when the remote input library starts (KPADInit)
// and gives it back at WPADHostReset; without one it allocates nothing.
using WPADAlloc = void* (*)(unsigned long size);
using WPADFree = uint8_t (*)(void* p);
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
