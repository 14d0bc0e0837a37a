/*
 * Implements the KPAD calls on top of the host remote layer. KPADInit starts the host, and reads
 * return nothing until it has started; after that they take the records the host holds for the
 * channel. The parameter and play-mode setters only store their values in the host's per-channel
 * parameters, and the remaining calls pass straight through to the host.
 */
#include "platform/kpad/kpad.h"

#include "platform/wpad/wpad_host.h"

void KPADInit()
{
    WPADHostStart();
}

int32_t KPADReadEx(int32_t channel, KPADStatus* samples, uint32_t count, int32_t* error)
{
    // Reading before KPADInit, or into no buffer, returns 0 and leaves error untouched.
    if (!WPADHostIsStarted() || samples == nullptr)
        return 0;
    const uint32_t read = WPADHostTakeRecords(channel, samples, count);
    // error receives the first sample's error code, and only when at least one record was read.
    if (error != nullptr && read > 0)
        *error = samples[0].errorCode;
    return static_cast<int32_t>(read);
}

namespace
{
// Stores radius at index 0 and sensitivity at index 1, the layout shared by hori, dist, acc and
// pos.
void setParam(float (&param)[2], float radius, float sensitivity)
{
    param[0] = radius;
    param[1] = sensitivity;
}
} // namespace

void KPADSetHoriParam(int32_t channel, float radius, float sensitivity)
{
    setParam(WPADHostParams(channel).hori, radius, sensitivity);
}

void KPADSetHoriPlayMode(int32_t channel, uint32_t mode)
{
    WPADHostParams(channel).horiMode = mode;
}

void KPADSetDistParam(int32_t channel, float radius, float sensitivity)
{
    setParam(WPADHostParams(channel).dist, radius, sensitivity);
}

void KPADSetDistPlayMode(int32_t channel, uint32_t mode)
{
    WPADHostParams(channel).distMode = mode;
}

void KPADSetAccParam(int32_t channel, float radius, float sensitivity)
{
    setParam(WPADHostParams(channel).acc, radius, sensitivity);
}

void KPADSetAccPlayMode(int32_t channel, uint32_t mode)
{
    WPADHostParams(channel).accMode = mode;
}

void KPADSetPosParam(int32_t channel, float radius, float sensitivity)
{
    setParam(WPADHostParams(channel).pos, radius, sensitivity);
}

void KPADSetPosPlayMode(int32_t channel, uint32_t mode)
{
    WPADHostParams(channel).posMode = mode;
}

void KPADEnableDPD(int32_t channel)
{
    WPADHostSetPointerEnabled(channel, true);
}

void KPADDisableDPD(int32_t channel)
{
    WPADHostSetPointerEnabled(channel, false);
}

KPADConnectCallback KPADSetConnectCallback(int32_t channel, KPADConnectCallback callback)
{
    return WPADHostSetConnectCallback(channel, callback);
}

void KPADResetWbcZeroPoint()
{
    WPADHostCountZeroPointReset();
}

void KPADResetWbcTgcWeight()
{
    WPADHostCountTotalWeightReset();
}
