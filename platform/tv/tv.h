// The television: shows presented frames in a host window, writes them to
// image files on request, or both. Engine code never calls this; the program
// connects it to the video output (VISetPresentCallback).
#pragma once

#include <cstdint>

#include "platform/vi/present.h"

struct sTVSettings
{
    bool window = false;          // open a host window
    const char* dumpDir = nullptr; // write frames as PNG files here (null: none)
    uint32_t dumpEvery = 1;        // write every Nth presented frame
};

// Opens the window and/or prepares the dump directory. False with a message on
// standard error when it cannot (no display, directory not writable).
bool TVOpen(const sTVSettings& settings);
// Shows or writes one frame; matches VIPresentCallback (user is unused).
void TVPresent(const sVIPresentFrame& frame, void* user);
// True once the user has closed the window (the program then presses power).
bool TVCloseRequested();
// Services the window's events; call from the main thread once per frame.
void TVPoll();
void TVClose();
