// Banks and event data: a bank's data is read from the disc when a group
// (or the music system) first holds it and freed when the last hold goes.
// Reads are the drive's asynchronous reads; the bank is read and checked on
// the drive's thread and installed under gLock.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"
#include "platform/dvd/dvd.h"

namespace snd
{
namespace
{

// The priority given to every asynchronous read in this file, for banks and for event projects
// alike.
constexpr int32_t kReadPriority = 2;

// These are the drive states in which a failed open or read is blamed on the disc rather than on
// the file.
bool driveNeedsPlayer()
{
    const int32_t status = DVDGetDriveStatus();
    return status == kDvdStatusFatalError || status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc ||
           status == kDvdStatusRetry;
}

// A failed open while the drive needs the player counts as an ejected disc; otherwise it counts as
// a missing file. Only the missing-file case is reported by the callers.
FMOD_RESULT openFailure()
{
    return driveNeedsPlayer() ? FMOD_ERR_FILE_DISKEJECTED : FMOD_ERR_FILE_NOTFOUND;
}

// A cancelled read, or any failure while the drive needs the player, counts as an ejected disc.
// Every other negative result counts as a bad file.
FMOD_RESULT readFailure(int32_t result)
{
    return result == kDvdResultCanceled || driveNeedsPlayer() ? FMOD_ERR_FILE_DISKEJECTED : FMOD_ERR_FILE_BAD;
}

// Describes one read in flight. startRead allocates it from the pool and bankReadDone frees it;
// the drive callback finds it through file.cb.userData. serial is the bank's loadSerial when the
// read began, so the callback can tell whether the bank still wants these bytes. path keeps the
// full name for messages.
struct sBankRead
{
    sBank* bank;
    uint32_t serial;
    bool streamed;
    DVDFileInfo file;
    void* buffer;
    uint32_t length;
    char path[512];
};

// Frees a bank record together with its contents, image and strings, then the record itself. It is
// used once the record is no longer needed by the system list.
void freeBank(sBank& bank)
{
    freeBankContents(bank.contents);
    poolFree(bank.image);
    poolFree(bank.name);
    poolFree(bank.mediaPath);
    poolFree(&bank);
}

// Under gLock. A bank that failed is read again each time a group asks for
// its data; its fault is told the first time.
void reportBankOnce(sBank& bank, const char* path, const char* why)
{
    if (bank.reported)
        return;
    bank.reported = true;
    // discSpelling falls back to the given path when the disc's spelling cannot be had.
    char spelled[512];
    AudioHostReport("Cannot load the sound bank %s: %s\n", discSpelling(path, spelled, sizeof spelled), why);
}

void startRead(sSystem& system, sBank& bank);

// Runs on the drive's thread when a read ends. The bank is parsed before gLock is taken, and only
// the outcome is installed under the lock. There are four cases. A bank released during the read
// is freed entirely. A stale serial, or a bank no longer loading, drops the bytes and restarts if
// the bank is loading again. Success makes the buffer the bank's image. Failure is reported once
// and marks the bank failed.
void bankReadDone(int32_t result, DVDFileInfo* file)
{
    sBankRead* read = static_cast<sBankRead*>(file->cb.userData);
    // The file is closed before parsing. The buffer already holds the whole rounded read.
    DVDClose(file);
    sBankContents contents = {};
    char why[256] = {};
    FMOD_RESULT outcome = result >= 0 ? readBank(static_cast<const uint8_t*>(read->buffer), read->length,
                                                 read->streamed, contents, why, sizeof why)
                                      : readFailure(result);
    cLock lock;
    sBank& bank = *read->bank;
    // This is cleared first so that the startRead in the stale branch queues a new read instead of
    // returning early.
    bank.reading = false;
    if (bank.orphaned)
    {
        freeBankContents(contents);
        poolFree(read->buffer);
        freeBank(bank);
    }
    else if (bank.loadSerial != read->serial || bank.state != eBankState::loading)
    {
        // Freed, or asked for again, while this read was on its way.
        freeBankContents(contents);
        poolFree(read->buffer);
        // Example: unhold then hold during a read. The hold's startRead raised loadSerial and
        // returned because reading was set. This call now starts the read under the new serial.
        if (bank.state == eBankState::loading && gSystem != nullptr)
            startRead(*gSystem, bank);
    }
    else if (outcome == FMOD_OK)
    {
        bank.image = read->buffer;
        bank.contents = contents;
        bank.state = eBankState::loaded;
        bank.result = FMOD_OK;
    }
    else
    {
        // An empty reason means neither readBank nor readFailure gave text, as for an ejected
        // disc, and nothing is reported then.
        if (why[0] != '\0')
            reportBankOnce(bank, read->path, why);
        poolFree(read->buffer);
        bank.state = eBankState::failed;
        bank.result = outcome;
    }
    // Decremented on every path out of the callback, whatever the outcome; freeSystem waits on
    // this count.
    if (gSystem != nullptr)
        --gSystem->readsInFlight;
    poolFree(read);
    // Wakes every waiter on gLoadsChanged, so waitForBanks, loadEventData and freeSystem all
    // recheck their conditions.
    pthread_cond_broadcast(&gLoadsChanged);
}

// Called under gLock. The bank is marked loading with a fresh serial before anything else, so any
// read already on its way becomes stale. A failure before the read is queued marks the bank failed
// at once. No callback follows such a failure, and readsInFlight is not raised.
void startRead(sSystem& system, sBank& bank)
{
    bank.state = eBankState::loading;
    bank.result = FMOD_OK;
    const uint32_t serial = ++bank.loadSerial;
    if (bank.reading)
        return; // the read on its way will find its serial stale; retry when it lands
    sBankRead* read = static_cast<sBankRead*>(poolAlloc(sizeof(sBankRead)));
    if (read == nullptr)
    {
        bank.state = eBankState::failed;
        bank.result = FMOD_ERR_MEMORY;
        return;
    }
    // Zeroed so that buffer stays null until it is allocated, and length stays 0, on the early
    // failure paths.
    std::memset(read, 0, sizeof *read);
    read->bank = &bank;
    read->serial = serial;
    read->streamed = bank.streamed;
    // The file name is the bank's media path, then its name, then ".fsb".
    std::snprintf(read->path, sizeof read->path, "%s%s.fsb", bank.mediaPath, bank.name);
    FMOD_RESULT failure = FMOD_OK;
    const bool opened = DVDOpen(read->path, &read->file) != 0;
    if (!opened)
    {
        failure = openFailure();
        if (failure == FMOD_ERR_FILE_NOTFOUND)
            reportBankOnce(bank, read->path, "there is no such file");
    }
    else if (read->file.length == 0 || read->file.length > 0x7FFFFFE0u)
    {
        // Lengths above 0x7FFFFFE0 are refused. Rounding that bound up to a multiple of 32 leaves
        // it unchanged, so the rounded length always fits the int32_t the read takes.
        failure = FMOD_ERR_FILE_BAD;
        reportBankOnce(bank, read->path, read->file.length == 0 ? "it is empty" : "it is too large");
    }
    else
    {
        read->length = read->file.length;
        // The length is rounded up to a multiple of 32: 1000 becomes 1024. The buffer and the read
        // use 1024, while length keeps the true 1000 for readBank.
        const uint32_t rounded = (read->length + 31) & ~31u;
        read->buffer = poolAlloc(rounded);
        // Set before the read is queued, since the callback takes the record from here.
        read->file.cb.userData = read;
        if (read->buffer == nullptr)
            failure = FMOD_ERR_MEMORY;
        else if (DVDReadAsyncPrio(&read->file, read->buffer, static_cast<int32_t>(rounded), 0, bankReadDone,
                                  kReadPriority) == 0)
            failure = openFailure() == FMOD_ERR_FILE_DISKEJECTED ? FMOD_ERR_FILE_DISKEJECTED : FMOD_ERR_FILE_BAD;
    }
    // Every failure ends here. The file is closed only if it opened, and the bank keeps the
    // failure code for groupState, eventWait and waitForBanks.
    if (failure != FMOD_OK)
    {
        if (opened)
            DVDClose(&read->file);
        poolFree(read->buffer);
        poolFree(read);
        bank.state = eBankState::failed;
        bank.result = failure;
        return;
    }
    bank.reading = true;
    ++system.readsInFlight;
}

// Ends each voice still playing from this bank before its image goes, then frees the contents and
// returns the bank to unloaded. Raising loadSerial makes any read still in flight stale, so
// bankReadDone drops its bytes.
void unloadBank(sSystem& system, sBank& bank)
{
    for (uint32_t i = 0; i < system.voiceCount; ++i)
        if (system.voices[i].kind != eVoiceKind::none && system.voices[i].source == &bank)
            endVoice(system, static_cast<int32_t>(i));
    freeBankContents(bank.contents);
    poolFree(bank.image);
    bank.image = nullptr;
    bank.state = eBankState::unloaded;
    bank.result = FMOD_OK;
    ++bank.loadSerial;
}

// A group handle counts as live whenever an event system exists and the pointer is not null.
bool groupLive(FMOD::EventGroup* group)
{
    return gSystem != nullptr && group != nullptr;
}

// Summary filled by groupState over a group and its subgroups. held means any bank is held,
// loading means any held bank is loading, and failure is the first failed held bank's result.
struct sGroupState
{
    bool held;
    bool loading;
    FMOD_RESULT failure;
};

// Accumulates into state, so the caller must zero it first. Banks the group does not hold are
// ignored.
void groupState(const sGroup& group, sGroupState& state)
{
    for (uint32_t b = 0; b < group.bankCount; ++b)
    {
        if (!group.held[b])
            continue;
        state.held = true;
        const sBank& bank = *group.banks[b];
        state.loading |= bank.state == eBankState::loading;
        if (bank.state == eBankState::failed && state.failure == FMOD_OK)
            state.failure = bank.result;
    }
    for (uint32_t g = 0; g < group.groupCount; ++g)
        groupState(group.groups[g], state);
}

} // namespace

// A read starts only on a hold of an unloaded or failed bank. A bank that is loading or loaded
// just gains a hold.
void bankHold(sSystem& system, sBank& bank)
{
    ++bank.holds;
    if (bank.state == eBankState::unloaded || bank.state == eBankState::failed)
        startRead(system, bank);
}

// An unhold with no holds does nothing. The last unhold unloads at once, even while a read is on
// its way, and that read then finds its serial stale.
void bankUnhold(sSystem& system, sBank& bank)
{
    if (bank.holds == 0 || --bank.holds > 0)
        return;
    unloadBank(system, bank);
}

// Drops one project reference. The record goes only when no project refers to it and nothing holds
// it. It is unlinked from the system list first. If a read is in flight, it is marked orphaned and
// bankReadDone frees it.
void bankRelease(sSystem& system, sBank& bank)
{
    if (bank.projects == 0 || --bank.projects > 0 || bank.holds > 0)
        return;
    unloadBank(system, bank);
    for (sBank** link = &system.banks; *link != nullptr; link = &(*link)->next)
    {
        if (*link == &bank)
        {
            *link = bank.next;
            break;
        }
    }
    if (bank.reading)
        bank.orphaned = true;
    else
        freeBank(bank);
}

// Called with gLock held; pthread_cond_wait lets the lock go while waiting. A null held means
// every bank counts. Waiting stops when no counted bank is loading or the system has been
// released. The result is the first failed bank's code, or FMOD_OK.
FMOD_RESULT waitForBanks(sSystem& system, sBank* const* banks, const bool* held, uint32_t count)
{
    for (;;)
    {
        bool loading = false;
        for (uint32_t b = 0; b < count; ++b)
            loading |= (held == nullptr || held[b]) && banks[b]->state == eBankState::loading;
        if (!loading || gSystem != &system)
            break;
        pthread_cond_wait(&gLoadsChanged, &gLock);
    }
    for (uint32_t b = 0; b < count; ++b)
        if ((held == nullptr || held[b]) && banks[b]->state == eBankState::failed)
            return banks[b]->result;
    return FMOD_OK;
}

// Holds each of the group's banks at most once, because held[b] stops a second call from adding a
// second hold. A single groupUnhold therefore balances any number of groupHold calls. A bank
// already held but failed is read again.
void groupHold(sSystem& system, sGroup& group, bool recursive)
{
    for (uint32_t b = 0; b < group.bankCount; ++b)
    {
        if (!group.held[b])
        {
            group.held[b] = true;
            bankHold(system, *group.banks[b]);
        }
        else if (group.banks[b]->state == eBankState::failed)
        {
            // Asked again after a failure: read it again.
            startRead(system, *group.banks[b]);
        }
    }
    if (recursive)
        for (uint32_t g = 0; g < group.groupCount; ++g)
            groupHold(system, group.groups[g], true);
}

void groupUnhold(sSystem& system, sGroup& group, bool recursive)
{
    for (uint32_t b = 0; b < group.bankCount; ++b)
    {
        if (group.held[b])
        {
            group.held[b] = false;
            bankUnhold(system, *group.banks[b]);
        }
    }
    if (recursive)
        for (uint32_t g = 0; g < group.groupCount; ++g)
            groupUnhold(system, group.groups[g], true);
}

namespace
{

// Calls visit(index in the group's bank list) for each bank the event plays from.
template <typename tVisit> void forEventBanks(const sEventDef& def, tVisit visit)
{
    // A bank counts when any entry of any of the event's sounds points at it. Each bank is visited
    // at most once, in the group's own order.
    const sGroup& group = *def.group;
    const sDefinition* definitions = group.project->definitions;
    for (uint32_t b = 0; b < group.bankCount; ++b)
    {
        bool used = false;
        for (uint32_t s = 0; s < def.soundCount && !used; ++s)
        {
            const sDefinition& definition = definitions[def.sounds[s]];
            for (uint32_t e = 0; e < definition.entryCount && !used; ++e)
                used = definition.entries[e].bank == group.banks[b];
        }
        if (used)
            visit(b);
    }
}

} // namespace

// Follows groupHold's rule, but only for the banks this event plays from. The held flags belong to
// the group, so they are shared with groupHold and freeEventData.
void eventHold(sSystem& system, sEventDef& def)
{
    sGroup& group = *def.group;
    forEventBanks(def, [&](uint32_t b) {
        if (!group.held[b])
        {
            group.held[b] = true;
            bankHold(system, *group.banks[b]);
        }
        else if (group.banks[b]->state == eBankState::failed)
        {
            startRead(system, *group.banks[b]);
        }
    });
}

// Collects the event's banks, keeping at most kEventMaxSounds * 4 of them. In non-blocking mode it
// returns NOTREADY or a failure, whichever bank it meets first. In blocking mode it waits through
// waitForBanks.
FMOD_RESULT eventWait(sSystem& system, sEventDef& def, FMOD_EVENT_MODE mode)
{
    sGroup& group = *def.group;
    sBank* banks[kEventMaxSounds * 4];
    uint32_t count = 0;
    forEventBanks(def, [&](uint32_t b) {
        if (count < sizeof banks / sizeof banks[0])
            banks[count++] = group.banks[b];
    });
    if ((mode & FMOD_EVENT_NONBLOCKING) != 0)
    {
        for (uint32_t b = 0; b < count; ++b)
        {
            if (banks[b]->state == eBankState::loading)
                return FMOD_ERR_NOTREADY;
            if (banks[b]->state == eBankState::failed)
                return banks[b]->result;
        }
        return FMOD_OK;
    }
    return waitForBanks(system, banks, nullptr, count);
}

// Gives the disc's own spelling of the path for messages. It falls back to path when the spelling
// fails or does not fit the buffer.
const char* discSpelling(const char* path, char* buffer, int size)
{
    const int length = DVDHostSpellPath(path, buffer, size);
    return length > 0 && length < size ? buffer : path;
}

// Reads a whole file synchronously. It queues an asynchronous read and blocks this thread on a
// private condition until the callback fires. On success the caller owns block: size bytes of data
// followed by zeros.
FMOD_RESULT readDiscFile(const char* path, void** block, size_t* size)
{
    struct sWait
    {
        pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t done = PTHREAD_COND_INITIALIZER;
        bool finished = false;
        int32_t result = 0;
    } wait;
    *block = nullptr;
    *size = 0;
    DVDFileInfo file = {};
    if (DVDOpen(path, &file) == 0)
    {
        const FMOD_RESULT failure = openFailure();
        if (failure == FMOD_ERR_FILE_NOTFOUND)
            AudioHostReport("Cannot load the event project %s: there is no such file\n", path);
        return failure;
    }
    if (file.length > 0x7FFFFFE0u)
    {
        DVDClose(&file);
        char spelled[512];
        AudioHostReport("Cannot load the event project %s: it is too large\n",
                        discSpelling(path, spelled, sizeof spelled));
        return FMOD_ERR_FILE_BAD;
    }
    // The buffer gets 32 extra bytes past the rounded length: a length of 100 gives 128 + 32 = 160
    // bytes. Only 128 bytes are read and the buffer was zeroed, so the data is always followed by
    // zeros.
    const uint32_t rounded = ((file.length + 31) & ~31u) + 32;
    void* buffer = poolAlloc(rounded);
    if (buffer == nullptr)
    {
        DVDClose(&file);
        return FMOD_ERR_MEMORY;
    }
    std::memset(buffer, 0, rounded);
    file.cb.userData = &wait;
    // A lambda with no captures converts to the plain callback pointer. Its state travels through
    // cb.userData instead.
    const auto done = [](int32_t result, DVDFileInfo* info) {
        sWait& w = *static_cast<sWait*>(info->cb.userData);
        pthread_mutex_lock(&w.lock);
        w.result = result;
        w.finished = true;
        pthread_cond_signal(&w.done);
        pthread_mutex_unlock(&w.lock);
    };
    // An empty file skips the read and succeeds with a zeroed block and size 0.
    if (file.length > 0)
    {
        if (DVDReadAsyncPrio(&file, buffer, static_cast<int32_t>(rounded - 32), 0, done, kReadPriority) == 0)
        {
            // A read that could not be queued never calls back, so the wait is marked finished
            // here, as failed.
            wait.finished = true;
            wait.result = kDvdResultFailed;
        }
        // The loop rechecks finished after each wake, so a spurious wake-up does not end the wait.
        pthread_mutex_lock(&wait.lock);
        while (!wait.finished)
            pthread_cond_wait(&wait.done, &wait.lock);
        pthread_mutex_unlock(&wait.lock);
    }
    DVDClose(&file);
    if (wait.result < 0)
    {
        poolFree(buffer);
        return readFailure(wait.result);
    }
    *block = buffer;
    *size = file.length;
    return FMOD_OK;
}

} // namespace snd

using namespace snd;

FMOD_RESULT FMOD::EventGroup::getInfo(int* index, char** name)
{
    cLock lock;
    if (!groupLive(this))
        return FMOD_ERR_INVALID_PARAM;
    sGroup& group = *static_cast<sGroup*>(this);
    // The index and name come straight from the group's record; the name is not copied.
    if (index != nullptr)
        *index = static_cast<int>(group.index);
    if (name != nullptr)
        *name = const_cast<char*>(group.name);
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventGroup::loadEventData(FMOD_EVENT_RESOURCE resource, FMOD_EVENT_MODE mode)
{
    cLock lock;
    // Only FMOD_EVENT_RESOURCE_ALL is accepted.
    if (!groupLive(this) || resource != FMOD_EVENT_RESOURCE_ALL)
        return FMOD_ERR_INVALID_PARAM;
    sGroup& group = *static_cast<sGroup*>(this);
    sSystem& system = *gSystem;
    const uint64_t projectSerial = group.project->projectSerial;
    // Holds the group and every subgroup. In non-blocking mode it returns at once, before any read
    // has finished.
    groupHold(system, group, true);
    if ((mode & FMOD_EVENT_NONBLOCKING) != 0)
        return FMOD_OK;
    // Blocking mode waits until no held bank is loading, then returns the first failure. After
    // each wake it checks that the project still exists, by its serial, before it touches the
    // group again.
    for (;;)
    {
        sGroupState state = {};
        groupState(group, state);
        if (!state.loading)
            return state.failure;
        pthread_cond_wait(&gLoadsChanged, &gLock);
        // The project may have been released while this thread waited.
        sProject* project = gSystem == &system ? system.projects : nullptr;
        while (project != nullptr && project->projectSerial != projectSerial)
            project = project->next;
        if (project == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
    }
}

FMOD_RESULT FMOD::EventGroup::freeEventData(Event* event, bool)
{
    cLock lock;
    if (!groupLive(this))
        return FMOD_ERR_INVALID_PARAM;
    sGroup& group = *static_cast<sGroup*>(this);
    sSystem& system = *gSystem;
    // With no event, lets go of the group and all its subgroups.
    if (event == nullptr)
    {
        groupUnhold(system, group, true);
        return FMOD_OK;
    }
    sEventDef* def = liveDef(*static_cast<sInstance*>(event));
    if (def == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The event must belong to this group or to one below it. Only the banks it plays from are let
    // go, in the event's own group, which also ends the holds groupHold put on them.
    const sGroup* owner = def->group;
    while (owner != nullptr && owner != &group)
        owner = owner->parent;
    if (owner == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    sGroup& home = *def->group;
    forEventBanks(*def, [&](uint32_t b) {
        if (home.held[b])
        {
            home.held[b] = false;
            bankUnhold(system, *home.banks[b]);
        }
    });
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventGroup::getState(FMOD_EVENT_STATE* state)
{
    cLock lock;
    if (!groupLive(this) || state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    sGroupState found = {};
    groupState(*static_cast<sGroup*>(this), found);
    // Loading outranks error, and error outranks ready. A group that holds nothing reports state
    // 0. The result is the failure code, or OK while loading.
    if (found.loading)
        *state = FMOD_EVENT_STATE_LOADING;
    else if (found.failure != FMOD_OK)
        *state = FMOD_EVENT_STATE_ERROR;
    else
        *state = found.held ? FMOD_EVENT_STATE_READY : 0u;
    return found.loading ? FMOD_OK : found.failure;
}
