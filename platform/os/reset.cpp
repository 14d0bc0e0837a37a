#include "platform/os/reset.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "platform/os/os.h"

namespace
{

std::atomic<OSResetCallback> sResetCallback{nullptr};
std::atomic<OSPowerCallback> sPowerCallback{nullptr};
static_assert(std::atomic<OSPowerCallback>::is_always_lock_free, "read from a signal handler");
// A press that came while no callback was installed, kept for the next one.
std::atomic<bool> sResetPending{false};
std::atomic<bool> sPowerPending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

using tButtonCallback = void (*)();

void press(std::atomic<tButtonCallback>& callback, std::atomic<bool>& pending)
{
    if (const tButtonCallback installed = callback.load())
    {
        installed();
        return;
    }
    pending.store(true);
    // A callback installed meanwhile may have looked before the press was kept.
    if (const tButtonCallback installed = callback.load(); installed != nullptr && pending.exchange(false))
        installed();
}

tButtonCallback install(std::atomic<tButtonCallback>& callback, std::atomic<bool>& pending,
                        tButtonCallback next)
{
    const tButtonCallback previous = callback.exchange(next);
    if (next != nullptr && pending.exchange(false))
        next();
    return previous;
}

std::atomic<void (*)()> sLeaveHook{nullptr};

void runLeaveHook()
{
    if (void (*hook)() = sLeaveHook.exchange(nullptr))
        hook();
}

[[noreturn]] void leave(int status, const char* what)
{
    runLeaveHook();
    std::printf("%s\n", what);
    std::fflush(nullptr);
    std::_Exit(status);
}

// Monotonic time of the first power signal in nanoseconds; 0 before it.
std::atomic<int64_t> sFirstSignal{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "set from a signal handler");
constexpr int64_t kSamePressNanoseconds = 1000000000;

int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::atomic<OSHostPowerSignalClock> sPowerSignalClock{monotonicNanoseconds};
static_assert(std::atomic<OSHostPowerSignalClock>::is_always_lock_free, "read from a signal handler");

extern "C" void onPowerSignal(int signalNumber)
{
    const int64_t at = sPowerSignalClock.load()();
    int64_t first = 0;
    if (sFirstSignal.compare_exchange_strong(first, at))
    {
        OSHostPressPowerButton();
        return;
    }
    // One press often arrives twice (to the process and to its group); a
    // signal well after the first means the press was not acted on.
    if (at - first >= kSamePressNanoseconds)
    {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
}

} // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback)
{
    return install(sResetCallback, sResetPending, callback);
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback)
{
    return install(sPowerCallback, sPowerPending, callback);
}

void OSHostSetLeaveHook(void (*hook)())
{
    sLeaveHook.store(hook);
}

void OSRestart(unsigned int resetCode)
{
    runLeaveHook();
    std::printf("restart (reset code %u)\n", resetCode);
    std::fflush(nullptr);
    std::_Exit(OS_HOST_EXIT_RESTART);
}

void OSShutdownSystem()
{
    leave(OS_HOST_EXIT_SHUTDOWN, "power off");
}

void OSReturnToMenu()
{
    leave(OS_HOST_EXIT_RETURN_TO_MENU, "return to the system menu");
}

namespace
{
std::atomic<void (*)()> sDataManagerHook{nullptr};
}

void OSReturnToDataManager()
{
    if (void (*hook)() = sDataManagerHook.load())
    {
        hook();
        return;
    }
    leave(OS_HOST_EXIT_DATA_MANAGER, "return to data management");
}

void OSHostSetReturnToDataManagerHook(void (*hook)())
{
    sDataManagerHook.store(hook);
}

namespace
{

std::atomic<OSHostFatalHook> sFatalHook{nullptr};
std::atomic<bool> sFatalUnderWay{false};
thread_local bool tShowingFatal = false;
// The message, kept for the main thread, which shows it while the thread
// that raised it waits.
char sFatalText[1024];
// Time enough for a main thread between two frames, or one the error
// handler parked, to reach its suspension point.
constexpr int64_t kFatalHandOverMilliseconds = 2000;

[[noreturn]] void endFatal()
{
    std::fflush(nullptr);
    std::_Exit(OS_HOST_EXIT_FATAL);
}

[[noreturn]] void showFatalScreenAndEnd()
{
    tShowingFatal = true;
    if (const OSHostFatalHook hook = sFatalHook.load())
        hook(sFatalText);
    endFatal();
}

// Another thread ends the process.
[[noreturn]] void waitForEver()
{
    for (;;)
        pause();
}

// One line of the report channel, with the program's prefix: the screen's
// text breaks its lines where the console's screen needs it.
void reportFatalLine(const char* text)
{
    char line[2 * sizeof sFatalText];
    std::size_t n = 0;
    for (const char* c = text; *c != '\0' && n + 2 < sizeof line; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\n')
        {
            line[n++] = ' ';
        }
        else if (byte < 0x80)
        {
            line[n++] = static_cast<char>(byte);
        }
        else
        {
            line[n++] = static_cast<char>(0xC0 | byte >> 6);
            line[n++] = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    line[n] = '\0';
    OSReport("fatal: %s\n", line);
}

} // namespace

void OSHostSetFatalHook(OSHostFatalHook hook)
{
    sFatalHook.store(hook);
}

void OSFatal(const GXColor*, const GXColor*, const char* message)
{
    if (sFatalUnderWay.exchange(true))
    {
        if (tShowingFatal)
            endFatal();
        waitForEver();
    }
    std::fflush(stdout);
    std::snprintf(sFatalText, sizeof sFatalText, "%s", message != nullptr ? message : "");
    reportFatalLine(sFatalText);
    std::fflush(nullptr);
    if (sFatalHook.load() == nullptr)
        endFatal();
    if (OSHostIsMainThread())
        showFatalScreenAndEnd();
    if (OSHostRunOnMainThread(showFatalScreenAndEnd, kFatalHandOverMilliseconds))
        waitForEver();
    endFatal();
}

void OSHostPressResetButton()
{
    press(sResetCallback, sResetPending);
}

void OSHostPressPowerButton()
{
    press(sPowerCallback, sPowerPending);
}

void OSHostSetPowerSignalClock(OSHostPowerSignalClock clock)
{
    sPowerSignalClock.store(clock != nullptr ? clock : monotonicNanoseconds);
}

void OSHostInstallPowerSignals()
{
    struct sigaction action = {};
    action.sa_handler = onPowerSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
