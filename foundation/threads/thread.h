// A thread object whose body is the virtual run().
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/os.h"

struct cFxThreadParams
{
    int32_t mPriority;  // kept with the thread; every thread runs at the lowest priority
    int32_t mStackSize; // bytes of the thread's own stack
};

class cFxThread
{
public:
    explicit cFxThread(const cFxThreadParams& params);
    // Sets the stop flag and waits for run() to return. An owner whose run()
    // does not poll the stop flag must make it return before destroying.
    virtual ~cFxThread();
    virtual void run() = 0;

    cFxThread(const cFxThread&) = delete;
    cFxThread& operator=(const cFxThread&) = delete;

    // Starts run() on the thread's own stack at the lowest priority. Once only.
    void start();

    // Suspends the calling thread (whichever it is) for 1 ms when doSleep is set.
    void sleep(bool doSleep);

    static OSThread* getCallerThreadId();

    // Null until the thread has recorded itself, its first action when started.
    OSThread* getThreadId() const { return mThreadId.load(std::memory_order_acquire); }

    const cFxThreadParams& getParams() const { return mParams; }

    // Set by the destructor and by an owner that wants run() to finish; run()
    // polls it.
    std::atomic<bool> mStop;

private:
    struct sThreadBlock;
    static void* threadProc(void* block);

    cFxThreadParams mParams;
    sThreadBlock* mBlock;
    std::atomic<OSThread*> mThreadId;
    bool mStarted;
};
