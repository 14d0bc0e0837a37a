/*
 * Emulates the video output's retraces. A retrace advances the retrace count and the video clock,
 * runs the pre-retrace callback, takes any flushed frame buffer and black setting, hands the shown
 * buffer to the presenter and runs the post-retrace callback, all with interrupts disabled; it
 * then wakes the threads blocked in VIWaitForRetrace. Frame-buffer settings pass through three
 * stages: next (set), flushed (VIFlush) and current (retrace). With the real-time clock a pthread
 * makes the retraces on absolute deadlines; otherwise VIWaitForRetrace and VIHostStepRetrace run
 * them on the calling thread. sState is kept under the interrupt lock, and the thread's running
 * flag and the retrace wakeups under sThreadLock.
 */
#include "platform/vi/vi.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/os/os.h"
#include "platform/vi/present.h"

namespace
{

// Everything below is guarded by the interrupt lock, except where noted.
struct sVideo
{
    bool mInitialised = false;
    GXRenderModeObj mMode = {};
    bool mConfigured = false;
    // Set by VISetNextFrameBuffer; only VIFlush copies it onward, so a set without a flush never
    // shows.
    void* mNextFrameBuffer = nullptr; // as set, waiting for a flush
    // Output starts blanked until a VISetBlack(false) is flushed and a retrace takes it.
    bool mNextBlack = true;
    bool mFlushPending = false;
    void* mFlushedFrameBuffer = nullptr; // flushed, shown from the next retrace
    bool mFlushedBlack = true;
    void* mCurrentFrameBuffer = nullptr;
    bool mBlack = true;
    VIRetraceCallback mPreRetrace = nullptr;
    VIRetraceCallback mPostRetrace = nullptr;
    VIPresentCallback mPresenter = nullptr;
    void* mPresenterUser = nullptr;
    uint32_t mTvFormat = VI_NTSC;
    uint32_t mDTVStatus = 0;
    uint32_t mScanMode = VI_INTERLACE;
};

// sRetraceCount and sRetraceTime are atomics so the getters can read them without the interrupt
// lock.
sVideo sState;
std::atomic<uint32_t> sRetraceCount{0};
std::atomic<OSTime> sRetraceTime{0};
std::atomic<eVIHostClock> sClock{eVIHostClock::deterministic};

// The retrace thread and the waiters for a retrace.
pthread_mutex_t sThreadLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t sRetraced = PTHREAD_COND_INITIALIZER;
pthread_t sThread;
// Also false when pthread_create failed; the waiters then run retraces themselves.
bool sThreadRunning = false; // under sThreadLock
std::atomic<bool> sStopThread{false};

// Scoped interrupt lock; copying is deleted so the saved level is restored exactly once.
class cInterruptsOff
{
public:
    cInterruptsOff() : mLevel(OSDisableInterrupts()) {}
    ~cInterruptsOff() { OSRestoreInterrupts(mLevel); }
    cInterruptsOff(const cInterruptsOff&) = delete;
    cInterruptsOff& operator=(const cInterruptsOff&) = delete;

private:
    int mLevel;
};

// Under the interrupt lock.
uint32_t currentFormat()
{
    // The format sits above the low two interlace bits of viTVmode, e.g. 6 gives 1 (PAL); before
    // VIConfigure the host-set format is used.
    return sState.mConfigured ? sState.mMode.viTVmode >> 2 : sState.mTvFormat;
}

bool isFiftyHertz(uint32_t format)
{
    // Only these two run at 50 Hz; MPAL and EURGB60 take the 60 Hz period.
    return format == VI_PAL || format == VI_DEBUG_PAL;
}

void retrace()
{
    {
        cInterruptsOff off;
        sRetraceTime.fetch_add(OS_TIMER_CLOCK / (isFiftyHertz(currentFormat()) ? 50 : 60));
        // fetch_add returns the old value, so the first retrace after a reset reports count 1.
        const uint32_t count = sRetraceCount.fetch_add(1) + 1;
        // Runs before the flush check, so a buffer it sets and flushes shows from this same
        // retrace.
        if (sState.mPreRetrace != nullptr)
            sState.mPreRetrace(count);
        if (sState.mFlushPending)
        {
            sState.mCurrentFrameBuffer = sState.mFlushedFrameBuffer;
            sState.mBlack = sState.mFlushedBlack;
            sState.mFlushPending = false;
        }
        // Nothing is presented before VIConfigure or before a flushed buffer has become current.
        if (sState.mPresenter != nullptr && sState.mCurrentFrameBuffer != nullptr && sState.mConfigured)
        {
            sVIPresentFrame frame;
            frame.xfb = static_cast<const uint8_t*>(sState.mCurrentFrameBuffer);
            // Width rounded up to a multiple of 16, e.g. fbWidth 600 gives 608, so stride is 1216
            // bytes.
            frame.width = static_cast<uint16_t>((sState.mMode.fbWidth + 15u) & ~15u);
            frame.height = sState.mMode.xfbHeight;
            frame.stride = static_cast<uint16_t>(frame.width * 2);
            frame.black = sState.mBlack;
            frame.retrace = count;
            sState.mPresenter(frame, sState.mPresenterUser);
        }
        if (sState.mPostRetrace != nullptr)
            sState.mPostRetrace(count);
    }
    // The broadcast comes after the interrupt lock is released; waiters recheck the count
    // themselves.
    pthread_mutex_lock(&sThreadLock);
    pthread_cond_broadcast(&sRetraced);
    pthread_mutex_unlock(&sThreadLock);
}

int64_t retraceNanoseconds()
{
    cInterruptsOff off;
    // 20,000,000 ns at 50 Hz; 16,666,666 ns at 60 Hz, truncated.
    return isFiftyHertz(currentFormat()) ? 1000000000 / 50 : 1000000000 / 60;
}

int64_t monotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void monotonicWaitUntil(int64_t deadline)
{
    timespec at;
    at.tv_sec = static_cast<time_t>(deadline / 1000000000);
    at.tv_nsec = static_cast<long>(deadline % 1000000000);
    // clock_nanosleep returns the error number rather than setting errno; an interrupted sleep
    // resumes toward the same absolute deadline.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
    {
    }
}

// The real-time clock's time source (VIHostSetRealTimeSource).
std::atomic<VIHostNow> sNow{monotonicNow};
std::atomic<VIHostWaitUntil> sWaitUntil{monotonicWaitUntil};

void* retraceThread(void*)
{
    // Loaded once, so a later VIHostSetRealTimeSource does not reach a running thread.
    const VIHostWaitUntil waitUntil = sWaitUntil.load();
    int64_t next = sNow.load()();
    while (!sStopThread.load())
    {
        // Absolute deadlines: the rate does not drift with the callbacks'
        // cost or a late wake.
        next += retraceNanoseconds();
        waitUntil(next);
        // Checked again so that a stop requested during the wait runs no further retrace.
        if (!sStopThread.load())
            retrace();
    }
    return nullptr;
}

void startThread()
{
    pthread_mutex_lock(&sThreadLock);
    if (!sThreadRunning)
    {
        sStopThread = false;
        // On failure the flag stays false and VIWaitForRetrace runs retraces inline.
        sThreadRunning = pthread_create(&sThread, nullptr, retraceThread, nullptr) == 0;
        if (!sThreadRunning)
            OSReport("VI: cannot start the retrace thread; retraces run on the waiting thread\n");
    }
    pthread_mutex_unlock(&sThreadLock);
}

void stopThread()
{
    pthread_mutex_lock(&sThreadLock);
    const bool running = sThreadRunning;
    // Cleared under the lock before joining, so waiters leave their loop instead of waiting for a
    // retrace that will not come.
    sThreadRunning = false;
    pthread_cond_broadcast(&sRetraced); // waiters stop waiting for a thread that is going
    pthread_mutex_unlock(&sThreadLock);
    if (running)
    {
        sStopThread = true;
        // Joined outside sThreadLock because the thread's retrace() takes that lock to broadcast.
        pthread_join(sThread, nullptr);
    }
}

bool threadRunning()
{
    pthread_mutex_lock(&sThreadLock);
    const bool running = sThreadRunning;
    pthread_mutex_unlock(&sThreadLock);
    return running;
}

} // namespace

void VIInit()
{
    {
        cInterruptsOff off;
        // A second VIInit returns here, so the thread is started at most once per initialisation.
        if (sState.mInitialised)
            return;
        sState.mInitialised = true;
    }
    // With another clock no thread starts; VIHostSetClock(realTime) starts one later.
    if (sClock.load() == eVIHostClock::realTime)
        startThread();
}

void VIConfigure(const GXRenderModeObj* mode)
{
    cInterruptsOff off;
    sState.mMode = *mode;
    sState.mConfigured = true;
    // Field-rendered and double-field modes interlace; the rest scan
    // progressively (the 480-line progressive modes) or non-interlaced.
    const uint32_t interlace = mode->viTVmode & 3u;
    // Low two bits: 2 gives progressive, 1 non-interlaced, and 0 or 3 interlaced.
    sState.mScanMode = interlace == 2 ? VI_PROGRESSIVE : interlace == 1 ? VI_NON_INTERLACE : VI_INTERLACE;
}

void VISetNextFrameBuffer(void* frameBuffer)
{
    cInterruptsOff off;
    sState.mNextFrameBuffer = frameBuffer;
}

void VISetBlack(bool black)
{
    cInterruptsOff off;
    sState.mNextBlack = black;
}

void VIFlush()
{
    cInterruptsOff off;
    // Several flushes before one retrace: the last one wins.
    sState.mFlushedFrameBuffer = sState.mNextFrameBuffer;
    sState.mFlushedBlack = sState.mNextBlack;
    sState.mFlushPending = true;
}

namespace
{

// The paced clock's next deadline; touched only by the thread that waits
// for retraces (the main thread).
timespec sPacedDeadline = {};

void waitForPacedDeadline()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The previous deadline plus one period, e.g. 5.990000000 s plus 16,666,666 ns gives
    // 6.006666666 s, carried into tv_sec when past a second.
    sPacedDeadline.tv_nsec += static_cast<long>(retraceNanoseconds());
    if (sPacedDeadline.tv_nsec >= 1000000000)
    {
        sPacedDeadline.tv_nsec -= 1000000000;
        sPacedDeadline.tv_sec += 1;
    }
    // After a stall (or at the first wait) the pace starts again from now
    // rather than running retraces back to back to catch up.
    if (sPacedDeadline.tv_sec < now.tv_sec - 1 || sPacedDeadline.tv_sec == 0)
        sPacedDeadline = now;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &sPacedDeadline, nullptr) == EINTR)
    {
    }
}

} // namespace

void VIWaitForRetrace()
{
    const eVIHostClock clock = sClock.load();
    // Paced sleeps first, then falls through to run the retrace inline like the deterministic
    // clock.
    if (clock == eVIHostClock::paced)
        waitForPacedDeadline();
    // Real time without a running thread, because of a failed start or no VIInit, also retraces
    // inline.
    if (clock != eVIHostClock::realTime || !threadRunning())
    {
        retrace();
        return;
    }
    // Read before locking. A retrace that finishes before the lock has already changed the count,
    // and a later one cannot broadcast until the wait releases the lock, so no wakeup is lost.
    const uint32_t seen = sRetraceCount.load();
    pthread_mutex_lock(&sThreadLock);
    // The flag check lets stopThread's broadcast release waiters.
    while (sRetraceCount.load() == seen && sThreadRunning)
        pthread_cond_wait(&sRetraced, &sThreadLock);
    pthread_mutex_unlock(&sThreadLock);
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback)
{
    cInterruptsOff off;
    // Swapped under the lock so a retrace sees either the old or the new callback, never a mix.
    const VIRetraceCallback previous = sState.mPreRetrace;
    sState.mPreRetrace = callback;
    return previous;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback)
{
    cInterruptsOff off;
    const VIRetraceCallback previous = sState.mPostRetrace;
    sState.mPostRetrace = callback;
    return previous;
}

void VISetPresentCallback(VIPresentCallback callback, void* user)
{
    cInterruptsOff off;
    sState.mPresenter = callback;
    sState.mPresenterUser = user;
}

uint32_t VIGetRetraceCount()
{
    return sRetraceCount.load();
}

uint32_t VIGetNextField()
{
    // The next retrace is count+1, e.g. count 4 gives field 1.
    return (sRetraceCount.load() + 1) & 1u;
}

uint32_t VIGetTvFormat()
{
    cInterruptsOff off;
    return sState.mTvFormat;
}

uint32_t VIGetDTVStatus()
{
    cInterruptsOff off;
    return sState.mDTVStatus;
}

uint32_t VIGetScanMode()
{
    cInterruptsOff off;
    return sState.mScanMode;
}

void* VIGetCurrentFrameBuffer()
{
    cInterruptsOff off;
    return sState.mCurrentFrameBuffer;
}

void VIHostSetClock(eVIHostClock clock)
{
    // Stored before the thread is stopped or started, so a racing VIInit sees the new choice.
    sClock = clock;
    if (clock != eVIHostClock::realTime)
    {
        stopThread();
        return;
    }
    bool initialised;
    {
        cInterruptsOff off;
        initialised = sState.mInitialised;
    }
    // If not yet initialised, VIInit starts the thread.
    if (initialised)
        startThread();
}

void VIHostStepRetrace()
{
    // With the real-time clock the thread is the only source of retraces.
    if (sClock.load() != eVIHostClock::realTime)
        retrace();
}

OSTime VIHostGetRetraceTime()
{
    return sRetraceTime.load();
}

void VIHostSetTvFormat(uint32_t format)
{
    cInterruptsOff off;
    sState.mTvFormat = format;
}

void VIHostSetDTVStatus(uint32_t status)
{
    cInterruptsOff off;
    sState.mDTVStatus = status;
}

void VIHostSetScanMode(uint32_t mode)
{
    cInterruptsOff off;
    sState.mScanMode = mode;
}

void VIHostSetRealTimeSource(VIHostNow now, VIHostWaitUntil waitUntil)
{
    sNow = now != nullptr ? now : monotonicNow;
    sWaitUntil = waitUntil != nullptr ? waitUntil : monotonicWaitUntil;
}

void VIHostReset()
{
    // Stopped and joined first so that no retrace runs while the state is rebuilt.
    stopThread();
    VIHostSetRealTimeSource(nullptr, nullptr);
    cInterruptsOff off;
    // sClock is left as it is: the clock choice survives a reset.
    sState = sVideo();
    sRetraceCount = 0;
    sRetraceTime = 0;
}
