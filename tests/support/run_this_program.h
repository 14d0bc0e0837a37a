// Runs this test program again in a process of its own.
#pragma once

#include <string>

struct sProgramRun
{
    int status = -1;    // the exit status; -1 if it did not exit
    std::string output; // its standard output and error
};

// The tests filter names (disabled ones among them), with the thread count
// of the run's own.
sProgramRun runThisProgram(const std::string& filter);
