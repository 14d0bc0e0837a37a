// Command intake: the FIFO between the processor that writes commands and the
// graphics processor that runs them, its break point and draw-sync tokens, and
// the call record.
//
// Every command runs under the interrupt lock (OSDisableInterrupts), one at a
// time and in the order written, so the break-point and draw-sync callbacks
// run as interrupts and the video thread's callbacks see a consistent FIFO.
// FIFO positions are counted as a 64-bit byte sequence; the pointers handed
// out are that sequence folded into the FIFO memory given to GXInit.
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
#include "platform/os/os.h"

namespace gx
{

sEfbStorage gEfb;
sState gState;

namespace
{

// Asks once for huge pages under the planes; a host without them keeps small pages.
void adviseEfbPages()
{
    static const bool advised = [] { return madvise(&gEfb, sizeof gEfb, MADV_HUGEPAGE) == 0; }();
    (void)advised;
}

struct sFifo
{
    uintptr_t base = 0;
    uint64_t size = 1u << 20;
    uint64_t writeSeq = 0;
    sCommand* head = nullptr;
    sCommand* tail = nullptr;
    uint32_t pending = 0;
    bool bpArmed = false;
    bool bpSignalled = false;
    uint64_t bpSeq = 0;
    GXBreakPtCallback bpCallback = nullptr;
    GXDrawSyncCallback drawSyncCallback = nullptr;
};

// Guarded by the interrupt lock.
sFifo sFifoState;
GXFifoObj sFifoObj;
alignas(32) uint8_t sDefaultFifoMemory[32];

thread_local bool tDraining = false;

// The record, guarded by its own lock so that a test may read it from any thread.
pthread_mutex_t sRecordLock = PTHREAD_MUTEX_INITIALIZER;
bool sRecording = false;
tHostArray<char> sRecordText;
tHostArray<size_t> sRecordStart;

// Waiting commands are destroyed in about the order they were queued, so
// their memory is a ring: a block is marked free when its command goes, and
// the ring's start moves past the freed blocks at its front. Guarded by the
// interrupt lock.
struct sRingBlock
{
    uint32_t bytes; // the block's whole size, header included
    uint32_t free;
    uint64_t unused; // keeps what follows 16-byte aligned
};
static_assert(sizeof(sRingBlock) == 16);

// A frame of a hundred material applies among its particle strips holds
// about 300 KiB of state commands behind the display's break point.
constexpr size_t kRingBytes = 1024 * 1024;

struct sCommandRing
{
    alignas(16) unsigned char memory[kRingBytes];
    size_t start = 0; // the oldest block still held
    size_t end = 0;   // where the next block goes
    size_t used = 0;  // bytes from start to end, a wrap's unused tail included

    sRingBlock* blockAt(size_t at) { return reinterpret_cast<sRingBlock*>(memory + at); }
    bool holds(const void* p) const { return p >= memory && p < memory + kRingBytes; }

    void* take(size_t bytes)
    {
        const size_t size = sizeof(sRingBlock) + ((bytes + 15) & ~size_t{15});
        if (used == 0)
            start = end = 0;
        size_t at;
        if (used == 0 || end > start)
        {
            if (kRingBytes - end >= size)
                at = end;
            else if (start >= size)
            {
                // The tail cannot take it: it becomes a freed block of its own.
                *blockAt(end) = {static_cast<uint32_t>(kRingBytes - end), 1, 0};
                used += kRingBytes - end;
                at = 0;
            }
            else
                return nullptr;
        }
        else if (start - end >= size)
            at = end;
        else
            return nullptr;
        *blockAt(at) = {static_cast<uint32_t>(size), 0, 0};
        end = (at + size) % kRingBytes;
        used += size;
        return blockAt(at) + 1;
    }

    void give(void* p)
    {
        (static_cast<sRingBlock*>(p) - 1)->free = 1;
        while (used != 0 && blockAt(start)->free != 0)
        {
            const size_t size = blockAt(start)->bytes;
            used -= size;
            start = (start + size) % kRingBytes;
        }
    }
};

sCommandRing sRing;

bool blockedAt(const sFifo& f, uint64_t seq)
{
    return f.bpArmed && seq >= f.bpSeq;
}

uint64_t readSeq(const sFifo& f)
{
    return f.head != nullptr ? f.head->seq : f.writeSeq;
}

// Runs what the break point allows, calling the break-point callback once
// when the processor reaches it. Callbacks that move the break point are
// seen by the loop, not by a nested drain.
void drain()
{
    if (tDraining)
        return;
    tDraining = true;
    for (;;)
    {
        const int level = OSDisableInterrupts();
        sFifo& f = sFifoState;
        if (f.head != nullptr && !blockedAt(f, f.head->seq))
        {
            sCommand* command = f.head;
            f.head = command->next;
            if (f.head == nullptr)
                f.tail = nullptr;
            --f.pending;
            command->run(command, gState);
            command->destroy(command);
            OSRestoreInterrupts(level);
            continue;
        }
        if (f.bpArmed && !f.bpSignalled && readSeq(f) >= f.bpSeq)
        {
            f.bpSignalled = true;
            if (f.bpCallback != nullptr)
                f.bpCallback();
            OSRestoreInterrupts(level);
            continue;
        }
        OSRestoreInterrupts(level);
        break;
    }
    tDraining = false;
}

void appendRecord(const char* text)
{
    sRecordStart.push(sRecordText.size());
    sRecordText.append(text, std::strlen(text) + 1);
}

} // namespace

std::atomic<bool> gRecordingOn{false};
namespace
{
thread_local int tNestedCalls = 0;
} // namespace

bool insideLibraryCall()
{
    return tNestedCalls != 0;
}

cNestedCalls::cNestedCalls()
{
    ++tNestedCalls;
}

cNestedCalls::~cNestedCalls()
{
    --tNestedCalls;
}

void recordCall(const char* name)
{
    if (!recording())
        return;
    pthread_mutex_lock(&sRecordLock);
    if (sRecording)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%s()", name);
        appendRecord(buffer);
    }
    pthread_mutex_unlock(&sRecordLock);
}

void recordFormatted(const char* name, const char* format, ...)
{
    if (!recording())
        return;
    pthread_mutex_lock(&sRecordLock);
    if (sRecording)
    {
        char buffer[512];
        int used = std::snprintf(buffer, sizeof buffer, "%s(", name);
        va_list args;
        va_start(args, format);
        used += std::vsnprintf(buffer + used, sizeof buffer - static_cast<size_t>(used), format, args);
        va_end(args);
        if (used < static_cast<int>(sizeof buffer) - 1)
        {
            buffer[used] = ')';
            buffer[used + 1] = '\0';
        }
        appendRecord(buffer);
    }
    pthread_mutex_unlock(&sRecordLock);
}

sSubmit beginSubmit(uint32_t bytes)
{
    sSubmit submit;
    submit.level = OSDisableInterrupts();
    sFifo& f = sFifoState;
    submit.seq = f.writeSeq;
    f.writeSeq += bytes;
    submit.now = f.head == nullptr && !blockedAt(f, submit.seq);
    return submit;
}

void endSubmit(const sSubmit& submit)
{
    OSRestoreInterrupts(submit.level);
}

void* queuedCommandMemory(size_t bytes)
{
    void* memory = sRing.take(bytes);
    if (memory == nullptr)
    {
        memory = std::aligned_alloc(16, (bytes + 15) & ~size_t{15});
        if (memory == nullptr)
            hostOutOfMemory("a queued graphics command");
    }
    return memory;
}

void releaseCommandMemory(void* memory)
{
    if (!sRing.holds(memory))
    {
        std::free(memory);
        return;
    }
    const int level = OSDisableInterrupts();
    sRing.give(memory);
    OSRestoreInterrupts(level);
}

void enqueueLocked(sCommand* command, const sSubmit& submit)
{
    sFifo& f = sFifoState;
    command->seq = submit.seq;
    if (f.tail != nullptr)
        f.tail->next = command;
    else
        f.head = command;
    f.tail = command;
    ++f.pending;
    // What drain would find to do now: a command the break point lets run,
    // or the break point reached. Commands queued behind a held break point
    // need neither, and the frame's thousands of them skip the drain's lock.
    const bool runnable =
        !blockedAt(f, f.head->seq) || (f.bpArmed && !f.bpSignalled && readSeq(f) >= f.bpSeq);
    OSRestoreInterrupts(submit.level);
    if (runnable)
        drain();
}

// ---------------------------------------------------------------------------
// Pictures nobody looks at
// ---------------------------------------------------------------------------

namespace
{

// A rectangle of the embedded frame buffer, [x0, x1) × [y0, y1); empty when
// x0 >= x1 or y0 >= y1.
struct sEfbRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool inside(const sEfbRect& o) const
    {
        return empty() || (x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1);
    }
    void unite(const sEfbRect& o)
    {
        if (o.empty())
            return;
        if (empty())
        {
            *this = o;
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

// Where a recent display copy wrote (or would have) and whether it was
// skipped. Later copies replace the ones they cover.
struct sXfbCopy
{
    uintptr_t begin = 0, end = 0;
    bool skipped = false;
};

constexpr size_t kXfbCopiesKept = 16;

// Guarded by the interrupt lock; the commands that read and write it run
// under it.
struct sPictureSkip
{
    bool wanted = true;
    bool stopped = false;
    // Where drawing was skipped since a clear last covered it: until one
    // does, the frame buffer there is not what a drawn run would hold.
    sEfbRect missing;
    // The last clear made, and the write count just after it.
    bool cleared = false;
    sEfbRect clear;
    uint32_t clearColor = 0, clearZ = 0;
    uint64_t writesAfterClear = 0;
    sXfbCopy copies[kXfbCopiesKept];
    size_t copyCount = 0;
    uint32_t skippedCopies = 0, madeCopies = 0;
    uint32_t holds = 0;
};

sPictureSkip sSkip;

bool skippingNow()
{
    return !sSkip.wanted && !sSkip.stopped && sSkip.holds == 0;
}

void stopSkipping(const char* why)
{
    if (sSkip.stopped)
        return;
    sSkip.stopped = true;
    OSReport("graphics: %s; every picture is drawn from here on\n", why);
}

// Drawing that skips nothing, or a read, meets the rectangle: where it
// finds drawing missing, the picture is no longer what a drawn run's is.
void checkNothingMissing(const sEfbRect& rect, const char* what)
{
    const sEfbRect& m = sSkip.missing;
    if (!m.empty() && !rect.empty() && m.x0 < rect.x1 && rect.x0 < m.x1 && m.y0 < rect.y1 && rect.y0 < m.y1)
        stopSkipping(what);
}

// What a draw may touch: the scissor box, in the buffer.
sEfbRect scissorRect(const sState& s)
{
    const uint32_t* sc = s.xf.scissor;
    const int ox = s.xf.scissorOffset[0], oy = s.xf.scissorOffset[1];
    return {std::max(static_cast<int>(sc[0]) - ox, 0), std::max(static_cast<int>(sc[1]) - oy, 0),
            std::min(static_cast<int>(sc[0] + sc[2]) - ox, kEfbWidth),
            std::min(static_cast<int>(sc[1] + sc[3]) - oy, kEfbHeight)};
}

void noteXfbCopy(const uint8_t* dest, uint32_t bytes, bool skipped)
{
    const sXfbCopy copy{reinterpret_cast<uintptr_t>(dest), reinterpret_cast<uintptr_t>(dest) + bytes, skipped};
    size_t kept = 0;
    for (size_t i = 0; i < sSkip.copyCount; ++i)
    {
        const sXfbCopy& old = sSkip.copies[i];
        if (old.begin < copy.begin || old.end > copy.end)
            sSkip.copies[kept++] = old;
    }
    if (kept == kXfbCopiesKept)
    {
        // The oldest made copy goes: a skipped one is kept while it can be.
        size_t drop = 0;
        while (drop + 1 < kept && sSkip.copies[drop].skipped)
            ++drop;
        std::move(sSkip.copies + drop + 1, sSkip.copies + kept, sSkip.copies + drop);
        --kept;
    }
    sSkip.copies[kept++] = copy;
    sSkip.copyCount = kept;
}

} // namespace

bool drawIsSkipped(sState& s)
{
    const sEfbRect touched = scissorRect(s);
    if (!skippingNow())
    {
        checkNothingMissing(touched, "drawing lands where earlier drawing was skipped");
        return false;
    }
    sSkip.missing.unite(touched);
    return true;
}

bool displayCopyIsSkipped(sState&, const uint8_t* dest, uint32_t bytes, int x, int y, int w, int h)
{
    const bool skipped = skippingNow();
    if (!skipped)
        checkNothingMissing({x, y, x + w, y + h}, "a picture whose drawing was skipped is copied out for display");
    noteXfbCopy(dest, bytes, skipped);
    ++(skipped ? sSkip.skippedCopies : sSkip.madeCopies);
    return skipped;
}

void noteEfbRead(int x, int y, int w, int h, const char* what)
{
    checkNothingMissing({x, y, x + w, y + h}, what);
}

bool efbClearIsRedundant(sState& s, int x, int y, int w, int h, uint32_t color, uint32_t z)
{
    const sEfbRect rect{x, y, x + w, y + h};
    if (sSkip.missing.inside(rect))
        sSkip.missing = {};
    if (sSkip.cleared && s.efbWrites == sSkip.writesAfterClear && rect.inside(sSkip.clear) &&
        color == sSkip.clearColor && z == sSkip.clearZ)
        return true;
    sSkip.cleared = true;
    sSkip.clear = rect;
    sSkip.clearColor = color;
    sSkip.clearZ = z;
    // The clear notes its rows once.
    sSkip.writesAfterClear = s.efbWrites + 1;
    return false;
}

} // namespace gx

using namespace gx;

GXFifoObj* GXInit(void* base, uint32_t size)
{
    record("GXInit", "%p, %u", base, size);
    adviseEfbPages();
    reserveVertexMemory();
    noteVertexStateChanged();
    {
        const int level = OSDisableInterrupts();
        sFifo& f = sFifoState;
        // Commands still held belong to the previous run of the processor.
        while (f.head != nullptr)
        {
            sCommand* command = f.head;
            f.head = command->next;
            command->destroy(command);
        }
        f.tail = nullptr;
        f.pending = 0;
        f.base = reinterpret_cast<uintptr_t>(base != nullptr ? base : sDefaultFifoMemory);
        f.size = size != 0 ? size : 1u << 20;
        f.writeSeq = 0;
        f.bpArmed = false;
        f.bpSignalled = false;
        f.bpCallback = nullptr;
        f.drawSyncCallback = nullptr;
        resetState(gState);
        OSRestoreInterrupts(level);
    }
    return &sFifoObj;
}

GXFifoObj* GXGetCPUFifo()
{
    return &sFifoObj;
}

void GXGetFifoPtrs(GXFifoObj*, void** readPtr, void** writePtr)
{
    const int level = OSDisableInterrupts();
    const sFifo& f = sFifoState;
    if (readPtr != nullptr)
        *readPtr = reinterpret_cast<void*>(f.base + readSeq(f) % f.size);
    if (writePtr != nullptr)
        *writePtr = reinterpret_cast<void*>(f.base + f.writeSeq % f.size);
    OSRestoreInterrupts(level);
}

void GXFlush()
{
    recordCall("GXFlush");
    const int level = OSDisableInterrupts();
    // A flush pushes out the write-gather pipe's last 32-byte burst.
    sFifo& f = sFifoState;
    f.writeSeq = (f.writeSeq + 31) & ~uint64_t{31};
    OSRestoreInterrupts(level);
    drain();
}

void GXDrawDone()
{
    recordCall("GXDrawDone");
    drain();
}

void GXPixModeSync()
{
    recordCall("GXPixModeSync");
    submit(5, [](sState&) {});
}

void GXInvalidateVtxCache()
{
    recordCall("GXInvalidateVtxCache");
    submit(1, [](sState&) {});
}

void GXInvalidateTexAll()
{
    recordCall("GXInvalidateTexAll");
    submit(10, [](sState&) { invalidateTextureCache(); });
}

void GXEnableBreakPt(void* writePtr)
{
    record("GXEnableBreakPt", "%p", writePtr);
    const int level = OSDisableInterrupts();
    sFifo& f = sFifoState;
    const uint64_t from = readSeq(f);
    const uint64_t offset = (reinterpret_cast<uintptr_t>(writePtr) - f.base) % f.size;
    f.bpSeq = from + (offset + f.size - from % f.size) % f.size;
    f.bpArmed = true;
    f.bpSignalled = false;
    OSRestoreInterrupts(level);
    drain();
}

void GXDisableBreakPt()
{
    recordCall("GXDisableBreakPt");
    const int level = OSDisableInterrupts();
    sFifoState.bpArmed = false;
    OSRestoreInterrupts(level);
    drain();
}

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback)
{
    record("GXSetBreakPtCallback", "%p", reinterpret_cast<void*>(callback));
    const int level = OSDisableInterrupts();
    const GXBreakPtCallback old = sFifoState.bpCallback;
    sFifoState.bpCallback = callback;
    OSRestoreInterrupts(level);
    return old;
}

void GXSetDrawSync(uint16_t token)
{
    record("GXSetDrawSync", "%u", token);
    submit(10,
           [token](sState& s)
           {
               s.drawSyncToken = token;
               // Commands run under the interrupt lock: this is the interrupt.
               if (sFifoState.drawSyncCallback != nullptr)
                   sFifoState.drawSyncCallback(token);
           });
}

uint16_t GXReadDrawSync()
{
    const int level = OSDisableInterrupts();
    const uint16_t token = gState.drawSyncToken;
    OSRestoreInterrupts(level);
    return token;
}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback)
{
    record("GXSetDrawSyncCallback", "%p", reinterpret_cast<void*>(callback));
    const int level = OSDisableInterrupts();
    const GXDrawSyncCallback old = sFifoState.drawSyncCallback;
    sFifoState.drawSyncCallback = callback;
    OSRestoreInterrupts(level);
    return old;
}

volatile void* GXRedirectWriteGatherPipe(void* ptr)
{
    record("GXRedirectWriteGatherPipe", "%p", ptr);
    return ptr;
}

void GXRestoreWriteGatherPipe()
{
    recordCall("GXRestoreWriteGatherPipe");
}

void GXHostReset()
{
    GXInit(nullptr, 0);
    const int level = OSDisableInterrupts();
    sState& s = gState;
    if (s.efbWrittenTop < s.efbWrittenBottom)
    {
        const size_t first = static_cast<size_t>(s.efbWrittenTop) * kEfbWidth;
        const size_t count = static_cast<size_t>(s.efbWrittenBottom - s.efbWrittenTop) * kEfbWidth;
        std::fill_n(s.efbColor + first, count, 0u);
        std::fill_n(s.efbDepth + first, count, 0u);
    }
    s.efbWrittenTop = kEfbHeight;
    s.efbWrittenBottom = 0;
    // The zeroed buffer is no clear's; nothing is missing from it.
    sSkip = sPictureSkip{};
    invalidateTextureCache();
    OSRestoreInterrupts(level);
    GXHostSetRecording(false);
    GXHostSetDrawsDropped(false);
}

void GXHostSetRecording(bool on)
{
    pthread_mutex_lock(&sRecordLock);
    sRecording = on;
    gRecordingOn.store(on, std::memory_order_relaxed);
    if (on)
    {
        sRecordText.clear();
        sRecordStart.clear();
    }
    pthread_mutex_unlock(&sRecordLock);
}

uint32_t GXHostRecordCount()
{
    pthread_mutex_lock(&sRecordLock);
    const uint32_t count = static_cast<uint32_t>(sRecordStart.size());
    pthread_mutex_unlock(&sRecordLock);
    return count;
}

const char* GXHostRecordedCall(uint32_t index)
{
    pthread_mutex_lock(&sRecordLock);
    const char* text = index < sRecordStart.size() ? sRecordText.data() + sRecordStart[index] : "";
    pthread_mutex_unlock(&sRecordLock);
    return text;
}

uint32_t GXHostPendingCommands()
{
    const int level = OSDisableInterrupts();
    const uint32_t pending = sFifoState.pending;
    OSRestoreInterrupts(level);
    return pending;
}

void GXHostPeekEfb(uint32_t x, uint32_t y, uint8_t rgba[4], uint32_t* depth)
{
    const int level = OSDisableInterrupts();
    if (x < static_cast<uint32_t>(kEfbWidth) && y < static_cast<uint32_t>(kEfbHeight))
        checkNothingMissing({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + 1, static_cast<int>(y) + 1},
                            "the frame buffer is peeked at where drawing was skipped");
    const bool inside = x < static_cast<uint32_t>(kEfbWidth) && y < static_cast<uint32_t>(kEfbHeight);
    const uint32_t c = inside ? gState.efbColor[y * kEfbWidth + x] : 0;
    if (rgba != nullptr)
        std::memcpy(rgba, &c, 4);
    if (depth != nullptr)
        *depth = inside ? gState.efbDepth[y * kEfbWidth + x] : 0;
    OSRestoreInterrupts(level);
}

void GXHostSetPictureWanted(bool wanted)
{
    // Among the commands, taking no room in the FIFO: the positions the game
    // reads stay as they were.
    submit(0, [wanted](sState&) { sSkip.wanted = wanted; });
}

// Holds, too, count for the commands written between them.
void GXHostHoldDrawing()
{
    submit(0, [](sState&) { ++sSkip.holds; });
}

void GXHostReleaseDrawing()
{
    submit(0, [](sState&) { sSkip.holds -= sSkip.holds > 0 ? 1 : 0; });
}

bool GXHostSkippingAllowed()
{
    const int level = OSDisableInterrupts();
    const bool allowed = !sSkip.stopped;
    OSRestoreInterrupts(level);
    return allowed;
}

void GXHostStopSkipping(const char* why)
{
    const int level = OSDisableInterrupts();
    stopSkipping(why);
    OSRestoreInterrupts(level);
}

bool GXHostXfbSkipped(const void* xfb, uint32_t bytes)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(xfb), end = begin + bytes;
    const int level = OSDisableInterrupts();
    bool skipped = false;
    for (size_t i = 0; i < sSkip.copyCount; ++i)
    {
        const sXfbCopy& copy = sSkip.copies[i];
        skipped = skipped || (copy.skipped && copy.begin < end && copy.end > begin);
    }
    OSRestoreInterrupts(level);
    return skipped;
}

uint32_t GXHostDisplayCopiesSkipped()
{
    const int level = OSDisableInterrupts();
    const uint32_t count = sSkip.skippedCopies;
    OSRestoreInterrupts(level);
    return count;
}

uint32_t GXHostDisplayCopiesMade()
{
    const int level = OSDisableInterrupts();
    const uint32_t count = sSkip.madeCopies;
    OSRestoreInterrupts(level);
    return count;
}
