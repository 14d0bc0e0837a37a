#include "platform/os/reset.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{

std::atomic<OSResetCallback> sResetCallback{nullptr};
std::atomic<OSPowerCallback> sPowerCallback{nullptr};
static_assert(std::atomic<OSPowerCallback>::is_always_lock_free, "read from a signal handler");

[[noreturn]] void leave(int status, const char* what)
{
    std::printf("%s\n", what);
    std::fflush(nullptr);
    std::_Exit(status);
}

extern "C" void onPowerSignal(int)
{
    OSHostPressPowerButton();
}

} // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback)
{
    return sResetCallback.exchange(callback);
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback)
{
    return sPowerCallback.exchange(callback);
}

void OSRestart(unsigned int resetCode)
{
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

void OSFatal(const GXColor*, const GXColor*, const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "fatal: %s\n", message != nullptr ? message : "");
    std::fflush(nullptr);
    std::_Exit(OS_HOST_EXIT_FATAL);
}

void OSHostPressResetButton()
{
    if (const OSResetCallback callback = sResetCallback.load())
        callback();
}

void OSHostPressPowerButton()
{
    if (const OSPowerCallback callback = sPowerCallback.load())
        callback();
}

void OSHostInstallPowerSignals()
{
    struct sigaction action = {};
    action.sa_handler = onPowerSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
