#pragma once

// The program's start-up as far as main runs it, and the tidy-up chain that
// the fatal stop runs.

#include <cstdint>

// The command line after the program name; recorded, never read.
extern int gNumCmdArguments;
extern char** gCmdArgPtrs;
// The OS time at entry, in milliseconds.
extern std::uint32_t gLastTimerSample;

// The disc root chosen on the command line by "--disc DIR", or null when the
// option is absent (the disc stand-in then takes its environment variable or
// the sample disc). False when the option has no directory after it.
bool findDiscRootOption(int argc, char** argv, const char*& directory);

// main's start-up: records the command line, samples the timer, starts the
// engine base, installs allTidyup as the fatal stop's tidy-up and sets the
// configuration parameters of the display.
void startUp(int argc, char** argv);

// The fatal stop's tidy-up: shuts the engine base down.
void allTidyup();
