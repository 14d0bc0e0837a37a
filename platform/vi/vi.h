// Video interface stand-in: shows one external frame buffer per retrace.
//
// Settings made by VISetNextFrameBuffer and VISetBlack take effect at the
// retrace after the VIFlush that follows them. A retrace, under the interrupt
// lock: the retrace count grows, the pre-retrace callback runs (it may set and
// flush a frame buffer, which then shows from this retrace on), flushed
// settings take effect, the presenter (platform/vi/present.h) receives the
// shown buffer, and the post-retrace callback runs.
//
// Two clocks drive the retraces. Real time: a thread of its own at 60 Hz, or
// 50 Hz for the PAL video format. Deterministic: nothing happens by itself;
// VIHostStepRetrace runs one retrace on the calling thread, and
// VIWaitForRetrace does the same, so a program waiting for retraces runs as
// fast as the machine allows (or, paced, at the video rate).
#pragma once

#include <cstdint>

#include "platform/gx/render_mode.h"
#include "platform/os/os.h"

// Video formats (VIGetTvFormat) and the format part of a render mode's TV mode.
enum : uint32_t
{
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

// Scan modes (VIGetScanMode).
enum : uint32_t
{
    VI_INTERLACE = 0,
    VI_NON_INTERLACE = 1,
    VI_PROGRESSIVE = 2,
};

using VIRetraceCallback = void (*)(uint32_t retraceCount);

void VIInit();
// Copies the mode: the shown buffer's size and the scan mode come from it.
void VIConfigure(const GXRenderModeObj* mode);
void VISetNextFrameBuffer(void* frameBuffer);
void VISetBlack(bool black);
void VIFlush();
// Returns after the next retrace.
void VIWaitForRetrace();
// Both return the previous callback; null removes it.
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);

uint32_t VIGetRetraceCount();
// The field (0 or 1) the next retrace shows; interlaced fields alternate,
// retrace 0 showing field 0.
uint32_t VIGetNextField();
uint32_t VIGetTvFormat();
// 1 when a digital (component) cable is connected.
uint32_t VIGetDTVStatus();
uint32_t VIGetScanMode();
// The frame buffer shown since the last retrace (null before the first).
void* VIGetCurrentFrameBuffer();

// ---------------------------------------------------------------------------
// Host only
// ---------------------------------------------------------------------------

enum class eVIHostClock
{
    realTime,
    deterministic,
    // Deterministic, but VIWaitForRetrace first sleeps until the retrace is
    // due at the video rate: a run without a window that still runs in time.
    paced,
};

// Chooses the clock (deterministic until chosen). Takes effect at once: a running retrace thread stops,
// and with the real-time clock one starts (at VIInit if not yet initialised).
void VIHostSetClock(eVIHostClock clock);
// One retrace on the calling thread (deterministic and paced clocks only;
// ignored with the real-time clock, whose thread owns the retraces).
void VIHostStepRetrace();
// The video clock's time in timer ticks: each retrace adds one period of the
// video format (1/60 s; 1/50 s for PAL). A headless program takes the OS time
// from it (OSHostSetTimeSource), so that game time goes one frame a frame.
OSTime VIHostGetRetraceTime();
// The console's answers; tests set them before the display comes up.
void VIHostSetTvFormat(uint32_t format);
void VIHostSetDTVStatus(uint32_t status);
void VIHostSetScanMode(uint32_t mode);
// The real-time clock's time source, for tests that follow the retrace
// thread without waiting: now() in nanoseconds, and waitUntil(deadline),
// which returns once now() has reached the deadline. Null restores the
// monotonic clock. A thread already running keeps the source it started with.
using VIHostNow = int64_t (*)();
using VIHostWaitUntil = void (*)(int64_t deadline);
void VIHostSetRealTimeSource(VIHostNow now, VIHostWaitUntil waitUntil);
// Stops the retrace thread and forgets all settings and callbacks (the
// presenter and the time source included), back to the state before VIInit.
void VIHostReset();
