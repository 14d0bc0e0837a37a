#pragma once

// The program's start-up as far as main runs it, and the tidy-up chain that
// the fatal stop runs.

#include <cstdint>

#include "foundation/debug/debug_stream.h"

// The command line after the program name; recorded, never read.
extern int gNumCmdArguments;
extern char** gCmdArgPtrs;
// The OS time at entry, in milliseconds.
extern std::uint32_t gLastTimerSample;

// main's start-up: records the command line, samples the timer, starts the
// engine base, installs allTidyup as the fatal stop's tidy-up, sets the
// configuration parameters of the display, doubles the draw interface's
// dynamic buffers and starts the draw layer, the controllers and the main
// view port.
void startUp(int argc, char** argv);

// Which of the engine's reports the program lets out, from the engine base's
// start on: every debug stream is enabled (the engine reports on whichever
// is current) unless the level is quiet, and lines are let out by level.
// Before startUp; without it the streams stay disabled, as the engine starts
// them.
void setProgramReportLevel(eFxReportLevel level);

// The fatal stop's tidy-up: the application's, the draw layer's, then the
// engine base's.
void allTidyup();
