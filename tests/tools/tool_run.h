// Runs a built tool as a user would and collects its exit status and what it
// wrote to standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tooltest
{

struct sRun
{
    int mStatus = -1;
    std::string mOutput;
    std::string mErrors;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool with the arguments (which the tests keep free of shell
// characters); its output goes through base + ".out" and base + ".err".
inline sRun runTool(const std::string& tool, const std::string& arguments, const std::string& base)
{
    const std::string command = "'" + tool + "' " + arguments + " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    sRun run;
    run.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.mOutput = readText(base + ".out");
    run.mErrors = readText(base + ".err");
    return run;
}

} // namespace tooltest
