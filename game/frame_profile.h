// --profile-frames: the figures of a run, printed on standard output when it
// ends. Start-up to the first frame is measured from the process's start as
// the kernel records it (to its clock tick, 10 ms), to the end of the first
// frame; the rest from the start of the first frame to the end: frames per
// second of wall time and how many times the video rate that is, the
// process's CPU time (every thread, user and system) per frame, and the peak
// resident memory (getrusage). The lines, in this order:
//
//   profile: start-up to first frame 412.5 ms
//   profile: 600 frames in 1.234 s: 486.2 frames per second, 8.10 times real time
//   profile: CPU 2.050 ms per frame, 1.230 s in all
//   profile: peak resident memory 85.3 MB
//
// None of it allocates.
#pragma once

#include <cstdint>

// Takes the process's start; called first thing in main.
void startFrameProfile();
// Called before each frame of the run with its number (the frame loop's
// frame hook): frame 0 starts the count, frame 1 ends the first frame.
void profileFrameBegins(uint32_t frame);
// Prints the report. `framesPerSecondOfGame` is the video rate (60, or 50 for
// PAL).
void printFrameProfile(double framesPerSecondOfGame);
