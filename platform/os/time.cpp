// The console timer, derived from the host's monotonic clock.
#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/os/os.h"
#include "platform/os/time_source.h"

namespace
{

constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::atomic<OSHostTimeSource> sTimeSource{nullptr};

} // namespace

OSHostTimeSource OSHostSetTimeSource(OSHostTimeSource source)
{
    return sTimeSource.exchange(source);
}

OSTime OSGetTime()
{
    if (const OSHostTimeSource source = sTimeSource.load(std::memory_order_relaxed))
        return source();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Split so that the product cannot overflow however long the host has run.
    return static_cast<OSTime>(now.tv_sec) * OS_TIMER_CLOCK +
           static_cast<OSTime>(now.tv_nsec) * OS_TIMER_CLOCK / kNanosecondsPerSecond;
}

OSTick OSGetTick()
{
    return static_cast<OSTick>(OSGetTime());
}

void OSSleepTicks(OSTime ticks)
{
    OSHostSuspensionPoint();
    if (ticks <= 0)
    {
        return;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t seconds = ticks / OS_TIMER_CLOCK;
    const int64_t nanoseconds = (ticks % OS_TIMER_CLOCK) * kNanosecondsPerSecond / OS_TIMER_CLOCK;
    deadline.tv_sec += static_cast<time_t>(seconds);
    deadline.tv_nsec += static_cast<long>(nanoseconds);
    if (deadline.tv_nsec >= kNanosecondsPerSecond)
    {
        deadline.tv_nsec -= kNanosecondsPerSecond;
        deadline.tv_sec += 1;
    }
    // An absolute deadline keeps the total right when a signal interrupts
    // the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
    OSHostSuspensionPoint();
}
