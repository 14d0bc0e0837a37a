#include "game/options.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kOptionList = "--disc DIR, --headless, --frames N, --dump-frames DIR, --dump-every N, "
                                    "--input FILE, --record-input FILE";

bool parseCount(const char* text, uint32_t& value)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Empty when the directory can serve as the disc, else why not.
std::string checkDiscDirectory(const char* directory)
{
    if (directory[0] == '\0')
        return "is empty";
    struct stat status;
    if (stat(directory, &status) != 0)
        return std::string("\"") + directory + "\" does not exist";
    if (!S_ISDIR(status.st_mode))
        return std::string("\"") + directory + "\" is not a directory";
    DIR* listing = opendir(directory);
    if (listing == nullptr)
        return std::string("\"") + directory + "\" cannot be read (" + std::strerror(errno) + ")";
    closedir(listing);
    return std::string();
}

} // namespace

bool parseProgramOptions(int argc, char** argv, sProgramOptions& options, std::string& error)
{
    options = sProgramOptions();
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(option, "--headless") == 0)
        {
            options.mHeadless = true;
        }
        else if (std::strcmp(option, "--disc") == 0 || std::strcmp(option, "--dump-frames") == 0)
        {
            if (!hasValue)
            {
                error = std::string(option) + " needs a directory";
                return false;
            }
            (std::strcmp(option, "--disc") == 0 ? options.mDiscRoot : options.mDumpDir) = argv[++i];
        }
        else if (std::strcmp(option, "--input") == 0 || std::strcmp(option, "--record-input") == 0)
        {
            if (!hasValue || argv[i + 1][0] == '\0')
            {
                error = std::string(option) + " needs a file";
                return false;
            }
            (std::strcmp(option, "--input") == 0 ? options.mInputFile : options.mRecordInputFile) = argv[++i];
        }
        else if (std::strcmp(option, "--frames") == 0 || std::strcmp(option, "--dump-every") == 0)
        {
            uint32_t& target = std::strcmp(option, "--frames") == 0 ? options.mFrames : options.mDumpEvery;
            if (!hasValue || !parseCount(argv[i + 1], target))
            {
                error = std::string(option) + " needs a whole number from 1 to 4294967295" +
                        (hasValue ? std::string(", not \"") + argv[i + 1] + "\"" : std::string());
                return false;
            }
            ++i;
        }
        else if (std::strncmp(option, "--", 2) == 0 && std::strchr(option, '=') != nullptr)
        {
            const std::string name(option, std::strchr(option, '=') - option);
            error =
                "unknown option \"" + std::string(option) + "\" (write \"" + name + " VALUE\", two words)";
            return false;
        }
        else
        {
            error = std::string("unknown option \"") + option + "\" (options: " + kOptionList + ")";
            return false;
        }
    }
    if (options.mDumpDir != nullptr && options.mDumpDir[0] == '\0')
    {
        error = "--dump-frames needs a directory, not an empty name";
        return false;
    }
    if (options.mDiscRoot != nullptr)
    {
        const std::string problem = checkDiscDirectory(options.mDiscRoot);
        if (!problem.empty())
        {
            error = "--disc: the disc directory " + problem;
            return false;
        }
    }
    else if (const char* environment = std::getenv("ENGINE_DISC_ROOT");
             environment != nullptr && environment[0] != '\0')
    {
        const std::string problem = checkDiscDirectory(environment);
        if (!problem.empty())
        {
            error = "ENGINE_DISC_ROOT: the disc directory " + problem;
            return false;
        }
    }
    return true;
}

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}
