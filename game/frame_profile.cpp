/*
 * Records when the process started, when the first frame began and ended, and the CPU time used up
 * to the first frame, then prints start-up latency, frame rate, CPU time per frame and peak
 * memory. startFrameProfile must run first, profileFrameBegins before each frame, and
 * printFrameProfile once at the end. All three share this file's static timestamps, where -1 means
 * not yet taken.
 */
#include "game/frame_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

double sStartedAt = -1.0; // the process's start, seconds of the boot-time clock
// Stays -1 until profileFrameBegins first runs; the CPU baseline is read at the same moment and
// subtracted from the final CPU reading, so start-up work is left out of the per-frame figure.
double sFirstFrameAt = -1.0;
double sFirstFrameEndedAt = -1.0;
double sFirstFrameCpu = 0.0;
uint32_t sFramesBegun = 0;

// CLOCK_BOOTTIME counts from boot, as the start time in /proc/self/stat does, so the two can be
// subtracted directly.
double bootClock()
{
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double processCpu()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Field 22 of /proc/self/stat: the start in clock ticks since boot. The
// command name (field 2) may hold spaces and parentheses; the fields after
// it follow its last ')'.
double processStart()
{
    char text[1024];
    const int file = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1.0;
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0)
        return -1.0;
    text[length] = '\0';
    const char* at = std::strrchr(text, ')');
    if (at == nullptr)
        return -1.0;
    // Fields 3 to 21 lie between.
    for (int field = 2; field < 22 && at != nullptr; ++field)
        at = std::strchr(at + 1, ' ');
    // Each loop pass moves to the next space: the pass for field 2 lands on the space before field
    // 3, so after the pass for field 21 the pointer sits on the space before field 22; null means
    // the text ended early.
    if (at == nullptr)
        return -1.0;
    // Ticks divided by ticks per second: with 100 ticks a second, 4123 ticks since boot gives
    // 41.23 s.
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return ticksPerSecond > 0 ? static_cast<double>(std::strtoull(at + 1, nullptr, 10)) / ticksPerSecond
                              : -1.0;
}

} // namespace

void startFrameProfile()
{
    // When /proc cannot be read, start-up is timed from this call instead.
    sStartedAt = processStart();
    if (sStartedAt < 0.0)
        sStartedAt = bootClock();
}

void profileFrameBegins(uint32_t frame)
{
    const double now = bootClock();
    if (sFirstFrameAt < 0.0)
    {
        sFirstFrameAt = now;
        sFirstFrameCpu = processCpu();
    }
    else if (sFirstFrameEndedAt < 0.0)
    {
        sFirstFrameEndedAt = now;
    }
    // Frames are numbered from 0, so after frame 599 begins the count is 600.
    sFramesBegun = frame + 1;
}

void printFrameProfile(double framesPerSecondOfGame)
{
    const double now = bootClock();
    const double cpu = processCpu() - sFirstFrameCpu;
    // A run of one frame ends with it.
    const double firstFrameEnded = sFirstFrameEndedAt >= 0.0 ? sFirstFrameEndedAt : now;
    const uint32_t frames = sFramesBegun;
    // Wall time runs from the first frame's start to now; it is 0 when no frame ran, which makes
    // the rate 0 rather than a division by zero.
    const double wall = sFirstFrameAt >= 0.0 ? now - sFirstFrameAt : 0.0;
    const double perSecond = wall > 0.0 ? frames / wall : 0.0;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("profile: start-up to first frame %.1f ms\n",
                sFirstFrameAt >= 0.0 ? (firstFrameEnded - sStartedAt) * 1e3 : 0.0);
    std::printf("profile: %u frames in %.3f s: %.1f frames per second, %.2f times real time\n", frames, wall,
                perSecond, perSecond / framesPerSecondOfGame);
    std::printf("profile: CPU %.3f ms per frame, %.3f s in all\n", frames > 0 ? cpu * 1e3 / frames : 0.0,
                cpu);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
    std::printf("profile: peak resident memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}
