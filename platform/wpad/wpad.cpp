#include "platform/wpad/wpad.h"

#include "platform/wpad/wpad_host.h"

namespace
{

struct sChannel
{
    bool connected = false;
    uint32_t deviceType = WPAD_DEV_NONE;
    // Only WPADProbe looks at this flag; reads go on as usual.
    bool busy = false;
    KPADStatus live{};
    // Clamped to 1 to KPAD_MAX_RECORDS by its setter.
    uint32_t recordsPerFrame = 3;
    KPADStatus queued[KPAD_MAX_RECORDS]{};
    // Entries are stored oldest first; the next read takes all of them and empties the queue.
    uint32_t queuedCount = 0;
    bool motor = false;
    bool pointerEnabled = true;
    KPADConnectCallback callback = nullptr;
    sWPADHostParams params{};
};

struct sHost
{
    bool started = false;
    // Negative means no override; any value from 0 up replaces the computed state.
    int32_t statusOverride = -1;
    bool motorAllowed = true;
    uint8_t autoSleepMinutes = 0;
    void* boardWorkArea = nullptr;
    int zeroPointResets = 0;
    int totalWeightResets = 0;
    WPADAlloc alloc = nullptr;
    WPADFree free = nullptr;
    void* workMemory = nullptr;
    sChannel channels[WPAD_CHANNELS];
};

// Every channel gets the resting record, and only channel 0 is connected, as a remote. The
// allocator and callbacks are cleared too, so they must be registered again after a reset.
sHost makeHost()
{
    sHost fresh;
    for (sChannel& channel : fresh.channels)
        channel.live = WPADHostRestingRecord();
    fresh.channels[0].connected = true;
    fresh.channels[0].deviceType = WPAD_DEV_REMOTE;
    return fresh;
}

sHost& host()
{
    static sHost instance = makeHost();
    return instance;
}

sChannel* find(int32_t channel)
{
    // Negative or ≥ WPAD_CHANNELS yields null.
    return channel >= 0 && channel < WPAD_CHANNELS ? &host().channels[channel] : nullptr;
}

// Shared by the reads of unknown channels and the getters.
const KPADStatus kEmptyRecord{};

} // namespace

// ---------------------------------------------------------------------------
// Library calls
// ---------------------------------------------------------------------------

int32_t WPADProbe(int32_t channel, uint32_t* type)
{
    sChannel* c = find(channel);
    // Busy is checked first, so a busy channel answers BUSY with the type untouched even when
    // empty.
    if (c != nullptr && c->busy)
        return WPAD_RESULT_BUSY;
    if (c == nullptr || !c->connected)
    {
        if (type != nullptr)
            *type = WPAD_DEV_NONE;
        return WPAD_RESULT_NO_REMOTE;
    }
    if (type != nullptr)
        *type = c->deviceType;
    return WPAD_RESULT_OK;
}

void WPADControlMotor(int32_t channel, uint32_t command)
{
    // Only RUMBLE on a connected channel turns the motor on; any other command, or a disconnected
    // channel, turns it off.
    if (sChannel* c = find(channel))
        c->motor = command == WPAD_MOTOR_RUMBLE && c->connected;
}

bool WPADIsMotorEnabled()
{
    return host().motorAllowed;
}

int32_t WPADGetStatus()
{
    // An override of 0 reports OFF even after the start.
    if (host().statusOverride >= 0)
        return host().statusOverride;
    return host().started ? WPAD_STATE_READY : WPAD_STATE_OFF;
}

void WPADDisconnect(int32_t channel)
{
    // Goes through the host path, so the channel's connect callback is told.
    WPADHostDisconnect(channel);
}

void WPADSetAutoSleepTime(uint8_t minutes)
{
    host().autoSleepMinutes = minutes;
}

void WPADRegisterBLCWorkarea(void* workArea)
{
    host().boardWorkArea = workArea;
}

// ---------------------------------------------------------------------------
// Host side
// ---------------------------------------------------------------------------

KPADStatus WPADHostRestingRecord()
{
    KPADStatus record{};
    // Gravity straight down the z axis gives magnitude 1.
    record.acceleration = {0.0f, 0.0f, -1.0f};
    record.accelerationMagnitude = 1.0f;
    record.horizon = {1.0f, 0.0f};
    record.deviceType = WPAD_DEV_REMOTE;
    record.errorCode = WPAD_RESULT_OK;
    return record;
}

void WPADHostReset()
{
    sHost& h = host();
    // Freed only when both are set; the free's result is not checked.
    if (h.workMemory != nullptr && h.free != nullptr)
        h.free(h.workMemory);
    h = makeHost();
}

uint32_t WPADGetWorkMemorySize()
{
    return WPAD_WORK_MEMORY_SIZE;
}

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free)
{
    host().alloc = alloc;
    host().free = free;
}

void* WPADHostGetWorkMemory()
{
    return host().workMemory;
}

void WPADHostConnect(int32_t channel, uint32_t deviceType)
{
    sChannel* c = find(channel);
    if (c == nullptr)
        return;
    // On an already connected channel this changes the type and calls the callback with CONNECTED
    // again; queued records are kept.
    c->connected = true;
    c->deviceType = deviceType;
    if (c->callback != nullptr)
        c->callback(channel, KPAD_CONNECTED);
}

void WPADHostDisconnect(int32_t channel)
{
    sChannel* c = find(channel);
    // An empty channel is left alone and its callback is not called.
    if (c == nullptr || !c->connected)
        return;
    c->connected = false;
    c->deviceType = WPAD_DEV_NONE;
    c->motor = false;
    // Queued records are dropped with the device.
    c->queuedCount = 0;
    if (c->callback != nullptr)
        c->callback(channel, KPAD_DISCONNECTED);
}

bool WPADHostIsConnected(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr && c->connected;
}

uint32_t WPADHostGetDeviceType(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr ? c->deviceType : WPAD_DEV_NONE;
}

void WPADHostSetBusy(int32_t channel, bool busy)
{
    if (sChannel* c = find(channel))
        c->busy = busy;
}

void WPADHostSetLive(int32_t channel, const KPADStatus& record)
{
    if (sChannel* c = find(channel))
        c->live = record;
}

const KPADStatus& WPADHostGetLive(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr ? c->live : kEmptyRecord;
}

void WPADHostSetRecordsPerFrame(int32_t channel, uint32_t count)
{
    if (sChannel* c = find(channel))
        c->recordsPerFrame = count < 1 ? 1 : count > KPAD_MAX_RECORDS ? KPAD_MAX_RECORDS : count;
}

uint32_t WPADHostGetRecordsPerFrame(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr ? c->recordsPerFrame : 0;
}

bool WPADHostQueueRecord(int32_t channel, const KPADStatus& record)
{
    sChannel* c = find(channel);
    // A full queue refuses the record and keeps the existing entries.
    if (c == nullptr || c->queuedCount == KPAD_MAX_RECORDS)
        return false;
    c->queued[c->queuedCount++] = record;
    return true;
}

void WPADHostSetStatus(int32_t state)
{
    host().statusOverride = state;
}

void WPADHostSetMotorAllowed(bool allowed)
{
    host().motorAllowed = allowed;
}

bool WPADHostIsMotorOn(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr && c->motor;
}

bool WPADHostIsPointerEnabled(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr && c->pointerEnabled;
}

sWPADHostParams WPADHostGetParams(int32_t channel)
{
    const sChannel* c = find(channel);
    return c != nullptr ? c->params : sWPADHostParams{};
}

uint8_t WPADHostGetAutoSleepTime()
{
    return host().autoSleepMinutes;
}

void* WPADHostGetBoardWorkArea()
{
    return host().boardWorkArea;
}

int WPADHostGetZeroPointResets()
{
    return host().zeroPointResets;
}

int WPADHostGetTotalWeightResets()
{
    return host().totalWeightResets;
}

void WPADHostStart()
{
    sHost& h = host();
    // Allocates only once; a failed allocation leaves null and the start still succeeds.
    if (h.workMemory == nullptr && h.alloc != nullptr)
        h.workMemory = h.alloc(WPADGetWorkMemorySize());
    h.started = true;
}

bool WPADHostIsStarted()
{
    return host().started;
}

uint32_t WPADHostTakeRecords(int32_t channel, KPADStatus* records, uint32_t count)
{
    sChannel* c = find(channel);
    // A count of 0 writes nothing, so the single-record write below needs room for at least one
    // record.
    if (c == nullptr || count == 0)
        return 0;
    if (!c->connected)
    {
        records[0] = kEmptyRecord;
        records[0].deviceType = WPAD_DEV_NONE;
        records[0].errorCode = WPAD_RESULT_NO_REMOTE;
        return 1;
    }
    uint32_t taken = 0;
    if (c->queuedCount > 0)
    {
        // Newest first: the last queued record leads.
        for (uint32_t i = c->queuedCount; i > 0 && taken < count; --i)
            records[taken++] = c->queued[i - 1];
        c->queuedCount = 0;
    }
    else
    {
        // Copies of the live record: the smaller of recordsPerFrame and count.
        for (; taken < c->recordsPerFrame && taken < count; ++taken)
            records[taken] = c->live;
    }
    for (uint32_t i = 0; i < taken; ++i)
    {
        // Applied to queued records as well as live copies.
        records[i].deviceType = c->deviceType;
        if (!c->pointerEnabled)
            records[i].pointerValid = 0;
    }
    return taken;
}

void WPADHostSetPointerEnabled(int32_t channel, bool enabled)
{
    if (sChannel* c = find(channel))
        c->pointerEnabled = enabled;
}

KPADConnectCallback WPADHostSetConnectCallback(int32_t channel, KPADConnectCallback callback)
{
    sChannel* c = find(channel);
    if (c == nullptr)
        return nullptr;
    const KPADConnectCallback previous = c->callback;
    c->callback = callback;
    return previous;
}

sWPADHostParams& WPADHostParams(int32_t channel)
{
    // Unknown channels all share this one object, so their writes go to a single place that no
    // channel reads.
    static sWPADHostParams sUnknown;
    sChannel* c = find(channel);
    return c != nullptr ? c->params : sUnknown;
}

void WPADHostCountZeroPointReset()
{
    ++host().zeroPointResets;
}

void WPADHostCountTotalWeightReset()
{
    ++host().totalWeightResets;
}

bool WPADIsDpdEnabled(int32_t channel)
{
    // The pointer (DPD) state is the same switch that KPAD sets through WPADHostSetPointerEnabled.
    return WPADHostIsPointerEnabled(channel);
}
