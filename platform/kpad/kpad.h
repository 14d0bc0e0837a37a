// Remote library stand-in, high level: each channel's status records since
// the last read, the pointer switch, the tuning parameters (recorded, not
// applied), connect callbacks and the balance board's zeroing and weighing.
// The records come from the host input layer (platform/wpad/wpad_host.h).
//
// Main thread only. Connect callbacks run on the main thread, inside the read
// or the host call that changed the channel, never from another thread.
#pragma once

#include <cstdint>

#include "platform/wpad/wpad.h"
#include "platform/wpad/wpad_record.h"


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
