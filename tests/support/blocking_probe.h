// Runs a call on a thread of its own so that a test can tell whether the call
// blocks, then let it through and see it finish.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class cBlockingProbe
{
public:
    explicit cBlockingProbe(std::function<void()> call)
        : mThread(
              [this, call = std::move(call)]
              {
                  call();
                  mDone.store(true);
              })
    {
    }

    ~cBlockingProbe()
    {
        if (mThread.joinable())
        {
            mThread.join();
        }
    }

    // True when the call is still blocked after giving it ample time to pass.
    bool staysBlocked()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !mDone.load();
    }

    // Waits (boundedly) for the call to finish; true when it did.
    bool finishes()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!mDone.load() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool done = mDone.load();
        if (done)
        {
            mThread.join();
        }
        return done;
    }

private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};
