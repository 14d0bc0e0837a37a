// Host only: the input layer behind the remote libraries. Each channel holds
// what the host says is there (connected, device type, busy), the record a
// remote would send now ("live"), how many copies of it a read returns, and
// records queued explicitly for the next read; the motor and pointer switches
// that the libraries set are readable here. Tests, replays and the window
// feed it; nothing else changes it.
//
// After WPADHostReset: the library is not started, remote 1 (channel 0) is
// connected and at rest (acceleration (0, 0, -1), magnitude 1, speed 0,
// horizon (1, 0)), with nothing pressed and the pointer off the screen;
// channels 1 to 3 are empty; three records a read; motors off, pointers on,
// rumble allowed, no callbacks.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/wpad/wpad.h"
#include "platform/wpad/wpad_record.h"

// The parameters a channel was given (recorded, not applied).
struct sWPADHostParams
{
    float hori[2];
    float dist[2];
    float acc[2];
    float pos[2];
    uint32_t horiMode;
    uint32_t distMode;
    uint32_t accMode;
    uint32_t posMode;
};

void WPADHostReset();
// A record of a remote at rest, pointing away from the screen.
KPADStatus WPADHostRestingRecord();

// Puts a device on a channel (or changes its type) and tells the channel's
// connect callback (KPAD_CONNECTED) when one is set.
void WPADHostConnect(int32_t channel, uint32_t deviceType);
// Empties a channel, stopping its motor; tells the callback
// (KPAD_DISCONNECTED) when something was there.
void WPADHostDisconnect(int32_t channel);
bool WPADHostIsConnected(int32_t channel);
uint32_t WPADHostGetDeviceType(int32_t channel);
// While busy, WPADProbe answers WPAD_RESULT_BUSY.
void WPADHostSetBusy(int32_t channel, bool busy);

// The record a read copies while nothing is queued. Its device type is
// overwritten with the channel's, and its pointerValid with 0 while the
// pointer is switched off.
void WPADHostSetLive(int32_t channel, const KPADStatus& record);
const KPADStatus& WPADHostGetLive(int32_t channel);
// Copies of the live record per read, 1 to 16 (others are clamped).
void WPADHostSetRecordsPerFrame(int32_t channel, uint32_t count);
uint32_t WPADHostGetRecordsPerFrame(int32_t channel);
// Queues one record, oldest first, for the next read only (which then
// returns the queued records instead of live copies); false when 16 wait.
bool WPADHostQueueRecord(int32_t channel, const KPADStatus& record);

// Replaces WPADGetStatus's answer (-1: back to the library's own state).
void WPADHostSetStatus(int32_t state);
// The console setting WPADIsMotorEnabled reports.
void WPADHostSetMotorAllowed(bool allowed);

bool WPADHostIsMotorOn(int32_t channel);
bool WPADHostIsPointerEnabled(int32_t channel);
sWPADHostParams WPADHostGetParams(int32_t channel);
uint8_t WPADHostGetAutoSleepTime();
void* WPADHostGetBoardWorkArea();
int WPADHostGetZeroPointResets();
int WPADHostGetTotalWeightResets();

// ---------------------------------------------------------------------------
// For the KPAD stand-in only
// ---------------------------------------------------------------------------

void WPADHostStart();
// The work memory taken from the registered allocator at the start (null
// without an allocator, or when it had no room).
void* WPADHostGetWorkMemory();
bool WPADHostIsStarted();
// Takes the records of this read, newest first (see KPADReadEx).
uint32_t WPADHostTakeRecords(int32_t channel, KPADStatus* records, uint32_t count);
void WPADHostSetPointerEnabled(int32_t channel, bool enabled);
KPADConnectCallback WPADHostSetConnectCallback(int32_t channel, KPADConnectCallback callback);
sWPADHostParams& WPADHostParams(int32_t channel);
void WPADHostCountZeroPointReset();
void WPADHostCountTotalWeightReset();
