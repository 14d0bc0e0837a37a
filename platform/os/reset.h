// The console's reset and power buttons, and the ways a program leaves: to
// the system menu, through a restart, by powering off, or with a fatal error.
//
// On the host the power button is pressed by SIGINT and SIGTERM (once
// OSHostInstallPowerSignals ran) and by tests; the reset button only by tests.
// Each press calls the installed callback on the pressing thread, which may
// be a signal handler: a callback must do no more than set atomic flags. A
// press while no callback is installed is kept and handed to the next
// callback installed, so a button pressed during start-up is not lost.
//
// The leaving calls print one line saying what happened (OSFatal its text on
// the report channel, OSReport's, its line breaks made spaces; the others on
// standard output) and end the process at once with an exit status of their
// own, without running static destructors. OSFatal first shows the program's
// fatal-error screen, when it installed one (OSHostSetFatalHook).
#pragma once

#include <cstdint>

using OSResetCallback = void (*)();
using OSPowerCallback = void (*)();

// Both return the previous callback; null removes it.
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// Exit statuses of the leaving calls.
constexpr int OS_HOST_EXIT_SHUTDOWN = 0;
constexpr int OS_HOST_EXIT_RESTART = 3;
constexpr int OS_HOST_EXIT_RETURN_TO_MENU = 4;
constexpr int OS_HOST_EXIT_FATAL = 5;
constexpr int OS_HOST_EXIT_DATA_MANAGER = 6;

[[noreturn]] void OSRestart(unsigned int resetCode);
[[noreturn]] void OSShutdownSystem();
[[noreturn]] void OSReturnToMenu();
// Leaves to the console's data management screen ("return to data
// management"). Does not return, unless a test installed a hook
// (OSHostSetReturnToDataManagerHook): then only the hook runs.
void OSReturnToDataManager();
// The message is Latin-1, as the ROM font draws it; its line is written in
// UTF-8. Text colours are accepted as on the console and ignored: the screen
// is white on black.
struct GXColor;
[[noreturn]] void OSFatal(const GXColor* foreground, const GXColor* background, const char* message);

// Host only: press a button.
void OSHostPressResetButton();
void OSHostPressPowerButton();
// Makes SIGINT and SIGTERM press the power button. Signals within a second of
// the first count as the same press; a later one ends the process the
// default way, so a program that does not act on the button can be stopped.
void OSHostInstallPowerSignals();
// Host only: runs once on the leaving thread before the line of a leaving
// call other than OSFatal (null: none); a program's report at exit.
void OSHostSetLeaveHook(void (*hook)());
// Host only, for tests: runs instead of leaving (null: leave again).
void OSHostSetReturnToDataManagerHook(void (*hook)());
// Host only: the program's fatal-error screen (null: none). OSFatal calls it
// with its message after its line, always on the main thread: raised on
// another thread, it hands the screen to the main thread at its next
// suspension point (OSHostRunOnMainThread) and waits there for ever; should
// the main thread take nothing within two seconds, no screen shows. When the
// hook returns, the process ends with OS_HOST_EXIT_FATAL. Another OSFatal
// while one is under way prints nothing: on the thread showing the screen it
// ends the process at once, on any other it waits for ever.
using OSHostFatalHook = void (*)(const char* message);
void OSHostSetFatalHook(OSHostFatalHook hook);
// Host only, for tests: the clock that tells a repeated signal from a new
// press, in nanoseconds (the monotonic clock when null). It is read in the
// signal handler, so it must be async-signal-safe.
using OSHostPowerSignalClock = int64_t (*)();
void OSHostSetPowerSignalClock(OSHostPowerSignalClock clock);
