// Host only: replaces the source of OSGetTime and OSGetTick, so that tests can
// place the timer anywhere, including just before the 32-bit tick wraps.
#pragma once

#include "platform/os/os.h"

using OSHostTimeSource = OSTime (*)();

// Null returns to the host's monotonic clock. Returns the previous source.
OSHostTimeSource OSHostSetTimeSource(OSHostTimeSource source);
