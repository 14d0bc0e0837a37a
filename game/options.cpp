/*
 * Parses the command line against one table of option rows, kOptions, each giving an option's
 * name, its value's placeholder, what the value must be, its help, and either a setter or a value
 * taker. parseProgramOptions resets the options, looks up each argument by long or short name,
 * then either calls the setter or hands the next argument to the taker; the first failure writes
 * one line into error and stops. checkProgramDisc runs after parsing to test the disc directory,
 * and optionList and programHelp build their text from the same table, so a new row shows up in
 * parsing, refusals and help alike.
 */
#include "game/options.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/os/report.h"

namespace
{

// The text is wrapped in double quotes after OSHostQuoteControls has quoted its control
// characters.
std::string quoted(const char* text)
{
    return "\"" + OSHostQuoteControls(text) + "\"";
}

// Accepts only a decimal from 1 to UINT32_MAX with nothing after it; the leading digit check
// refuses a sign or leading blanks that strtoull would otherwise accept, so "-1", " 5", "0", "12x"
// and "4294967296" are all refused.
bool parseCount(const char* text, uint32_t& value)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    // strtoull sets errno only on a range error, so it is cleared first to keep a stale value from
    // refusing a good number.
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
    // stat follows symbolic links, so a link to a directory passes as a directory.
    struct stat status;
    if (stat(directory, &status) != 0)
        return quoted(directory) + " does not exist";
    if (!S_ISDIR(status.st_mode))
        return quoted(directory) + " is not a directory";
    // Opening the listing shows the directory can be read; it is closed at once because nothing is
    // read from it.
    DIR* listing = opendir(directory);
    if (listing == nullptr)
        return quoted(directory) + " cannot be read (" + std::strerror(errno) + ")";
    closedir(listing);
    return std::string();
}

// A whole number from the start of text; end is set past it.
bool parseInt(const char* text, long min, long max, long& value, const char*& end)
{
    // A digit, or a minus directly before a digit, must come first so strtol cannot skip blanks or
    // take a plus sign; unlike parseCount, trailing text is allowed and end is left on it for the
    // caller, e.g. "4@400-460" gives 4 with end at "@".
    if ((text[0] < '0' || text[0] > '9') && !(text[0] == '-' && text[1] >= '0' && text[1] <= '9'))
        return false;
    errno = 0;
    char* stop = nullptr;
    value = std::strtol(text, &stop, 10);
    end = stop;
    // value and end are written even when this returns false; errno catches strtol's own range
    // errors and min and max the caller's range.
    return errno == 0 && value >= min && value <= max;
}

// The statuses the game shows a screen for; ready (0) and busy (1) alone
// show nothing.
bool isShownDriveStatus(long status)
{
    return status == -1 || status == 4 || status == 6 || status == 11;
}

// S@A-B: a drive status from frame A to frame B (A <= B).
bool parseDriveStatus(const char* text, sProgramOptions& options)
{
    // Traced for "4@400-460": status 4, end on "@"; from 400, end on "-"; to 460, end on the
    // terminator. A equal to B passes, a one-frame status.
    long status = 0, from = 0, to = 0;
    const char* end = nullptr;
    if (!parseInt(text, INT32_MIN, INT32_MAX, status, end) || *end != '@' || !isShownDriveStatus(status))
        return false;
    if (!parseInt(end + 1, 0, UINT32_MAX, from, end) || *end != '-')
        return false;
    if (!parseInt(end + 1, 0, UINT32_MAX, to, end) || *end != '\0' || to < from)
        return false;
    // Nothing is written until all three parts have passed, so a refused value leaves the options
    // untouched.
    options.mDriveStatusSet = true;
    options.mDriveStatus = static_cast<int32_t>(status);
    options.mDriveStatusFrom = static_cast<uint32_t>(from);
    options.mDriveStatusTo = static_cast<uint32_t>(to);
    return true;
}

// The flash calls by name, in the order of platform/nand's eNandCall.
constexpr const char* kFlashCalls[] = {"any", "create", "open", "close", "read", "write", "delete", "status", "check"};

// CALL:RESULT or CALL:RESULTxN.
bool parseFlashResult(const char* text, sProgramOptions& options)
{
    // The call name is everything before the first colon; the result after it may be negative, as
    // in "write:-4x3".
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr)
        return false;
    int call = -1;
    // Lengths are compared as well as bytes so that a prefix such as "c" matches neither "create"
    // nor "close"; the index found is the call's number in kFlashCalls.
    for (int i = 0; i < int(sizeof kFlashCalls / sizeof kFlashCalls[0]); ++i)
        if (std::strlen(kFlashCalls[i]) == std::size_t(colon - text) &&
            std::strncmp(kFlashCalls[i], text, std::size_t(colon - text)) == 0)
            call = i;
    // times stays 1 when no "x" follows the result.
    long result = 0, times = 1;
    const char* end = nullptr;
    if (call < 0 || !parseInt(colon + 1, INT32_MIN, INT32_MAX, result, end))
        return false;
    // An "x" must be followed by a count from 1 to 1000000; "read:-1x3" gives call 4, result -1
    // and times 3.
    if (*end == 'x' && (!parseInt(end + 1, 1, 1000000, times, end)))
        return false;
    // Any other character after the result or the count refuses the whole value, e.g. "read:-1y".
    if (*end != '\0')
        return false;
    options.mFlashResultSet = true;
    options.mFlashCall = call;
    options.mFlashResult = static_cast<int32_t>(result);
    options.mFlashTimes = static_cast<int>(times);
    return true;
}

// Pairs each word --log accepts with its report level.
struct sLogLevelName
{
    const char* mName;
    eFxReportLevel mLevel;
};

constexpr sLogLevelName kLogLevels[] = {
    {"quiet", eFxReportLevel::quiet},
    {"error", eFxReportLevel::error},
    {"warning", eFxReportLevel::warning},
    {"debug", eFxReportLevel::debug},
};

// Takes an option's value into the options; false when it does not fit.
using tOptionValue = bool (*)(const char* value, sProgramOptions& options);

// Which of mTake and mSet is called depends only on whether mValueName is null; mNeed is used only
// for options with a value.
struct sOption
{
    const char* mName;
    const char* mValueName; // null: the option takes no value
    const char* mNeed;      // what the value must be, for refusals
    const char* mHelp;
    tOptionValue mTake;                     // for options with a value
    void (*mSet)(sProgramOptions& options); // for options without one
    // Defaulted so that rows without a short name can leave it out; only --help gives one.
    const char* mShortName = nullptr;       // the same option in one letter, as the tools take it
};

// The rows' order is the order of the help text and of the unknown-option list.
const sOption kOptions[] = {
    {"--disc", "DIR", "a directory", "the game disc (default: ENGINE_DISC_ROOT, else the sample disc)",
     [](const char* value, sProgramOptions& options)
     {
         // Only the pointer is kept, so the value points into argv; an empty value is stored but
         // refused, giving the "not an empty name" error.
         options.mDiscRoot = value;
         return value[0] != '\0';
     },
     nullptr},
    {"--headless", nullptr, nullptr, "no window; game time goes 1/60 s a frame, as fast as the machine runs",
     nullptr, [](sProgramOptions& options) { options.mHeadless = true; }},
    {"--frames", "N", "a whole number from 1 to 4294967295",
     "press power after N frames (N/60 s of game time)",
     [](const char* value, sProgramOptions& options) { return parseCount(value, options.mFrames); }, nullptr},
    {"--dump-frames", "DIR", "a directory", "write the shown frames as PNG images into DIR",
     [](const char* value, sProgramOptions& options)
     {
         options.mDumpDir = value;
         return value[0] != '\0';
     },
     nullptr},
    {"--dump-every", "N", "a whole number from 1 to 4294967295",
     "with --dump-frames, write every Nth frame only",
     [](const char* value, sProgramOptions& options) { return parseCount(value, options.mDumpEvery); },
     nullptr},
    {"--audio-out", "FILE", "a file name", "write the sound to a WAV file (1/60 s of sound each frame)",
     [](const char* value, sProgramOptions& options)
     {
         options.mAudioOut = value;
         return value[0] != '\0';
     },
     nullptr},
    {"--input", "FILE", "a file name",
     "replay the remotes' input from FILE (format: platform/kpad/FORMAT.md)",
     [](const char* value, sProgramOptions& options)
     {
         options.mInputFile = value;
         return value[0] != '\0';
     },
     nullptr},
    {"--record-input", "FILE", "a file name",
     "write the remotes' input the run feeds (the window's or --input's) to FILE, as --input reads it",
     [](const char* value, sProgramOptions& options)
     {
         options.mRecordInputFile = value;
         return value[0] != '\0';
     },
     nullptr},
    {"--log", "LEVEL", "quiet, error, warning or debug",
     "which reports reach standard error: quiet, error, warning (the default) or debug (everything, each "
     "with its source location)",
     [](const char* value, sProgramOptions& options)
     {
         // An exact, case-sensitive match against the four names; anything else, such as "Debug",
         // is refused.
         for (const sLogLevelName& level : kLogLevels)
         {
             if (std::strcmp(value, level.mName) == 0)
             {
                 options.mLogLevel = level.mLevel;
                 return true;
             }
         }
         return false;
     },
     nullptr},
    {"--skip-boot", nullptr, nullptr,
     "start in the first gamestates at once, without the strap notice and the boot's splash screens", nullptr,
     [](sProgramOptions& options) { options.mSkipBoot = true; }},
    {"--profile-frames", nullptr, nullptr,
     "at the end, print start-up to the first frame, frames per second (and times real time), CPU time per "
     "frame and the peak resident memory",
     nullptr, [](sProgramOptions& options) { options.mProfileFrames = true; }},
    {"--memory-report", "N", "a whole number from 1 to 4294967295",
     "before frames 0, N, 2N..., write each heap's use, free room, peak and allocations (the scripts' "
     "garbage collected first) and the sound middleware's memory to the debug output (--log debug shows it)",
     [](const char* value, sProgramOptions& options)
     { return parseCount(value, options.mMemoryReportEvery); },
     nullptr},
    {"--drive-status", "S@A-B",
     "a drive status, \"@\" and two frame numbers A <= B, the status 4, 6, 11 or -1 (for example 4@400-460)",
     "the disc drive reports status S from frame A to frame B: 4 cover open, 6 wrong disc, 11 unreadable "
     "(the game's check once a second shows these), -1 fatal (at the game's next disc read)",
     parseDriveStatus, nullptr},
    {"--flash-result", "CALL:R[xN]",
     "a flash call (any, create, open, close, read, write, delete, status, check), \":\" and a result, "
     "optionally \"x\" and a count",
     "the next N (default 1) flash calls of that kind answer R (platform/nand/nand.h)", parseFlashResult,
     nullptr},
    {"--flash-limit", "BLOCKS", "a whole number from 0 to 2147483647",
     "the flash folder holds at most BLOCKS blocks of 16,384 bytes in all, as if its device were that small "
     "(a full flash memory)",
     [](const char* value, sProgramOptions& options)
     {
         long blocks = 0;
         const char* end = nullptr;
         // Unlike parseCount this takes 0, a flash folder of no blocks, while the default -1 set
         // in sProgramOptions means no limit.
         if (!parseInt(value, 0, INT32_MAX, blocks, end) || *end != '\0')
             return false;
         options.mFlashLimitBlocks = blocks;
         return true;
     },
     nullptr},
    {"--help", nullptr, nullptr, "print this help and exit", nullptr,
     [](sProgramOptions& options) { options.mHelp = true; }, "-h"},
};

// Builds "--disc DIR, --headless, --frames N, ..." for the unknown-option error; short names are
// not listed.
std::string optionList()
{
    std::string list;
    for (const sOption& option : kOptions)
    {
        list += list.empty() ? "" : ", ";
        list += option.mName;
        if (option.mValueName != nullptr)
            list += std::string(" ") + option.mValueName;
    }
    return list;
}

// Matches whole arguments only, so "--frames=5" finds no row and the caller reports it as unknown.
const sOption* findOption(const char* name)
{
    for (const sOption& option : kOptions)
        if (std::strcmp(option.mName, name) == 0 ||
            (option.mShortName != nullptr && std::strcmp(option.mShortName, name) == 0))
            return &option;
    return nullptr;
}

} // namespace

bool parseProgramOptions(int argc, char** argv, sProgramOptions& options, std::string& error)
{
    // Starting from the defaults keeps nothing from an earlier call; an option given twice keeps
    // its last value.
    options = sProgramOptions();
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const sOption* option = findOption(argument);
        if (option == nullptr)
        {
            // Only an argument starting "--" that holds "=" gets the two-word hint: "--frames=5"
            // suggests "--frames VALUE".
            const char* equals = std::strncmp(argument, "--", 2) == 0 ? std::strchr(argument, '=') : nullptr;
            if (equals != nullptr)
                error = "unknown option " + quoted(argument) + " (write \"" +
                        OSHostQuoteControls(std::string_view(argument, equals - argument)) +
                        " VALUE\", two words)";
            else
                error = "unknown option " + quoted(argument) + " (options: " + optionList() + ")";
            return false;
        }
        if (option->mValueName == nullptr)
        {
            option->mSet(options);
            continue;
        }
        // The next argument is always taken as the value, even one starting with "-", so "--disc
        // --headless" uses "--headless" as the directory.
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (value == nullptr || !option->mTake(value, options))
        {
            // "--frames 0" gives `--frames needs a whole number from 1 to 4294967295, not "0"`; a
            // missing value at the end of the line stops after mNeed.
            error = std::string(option->mName) + " needs " + option->mNeed;
            if (value != nullptr)
                error += value[0] == '\0' ? ", not an empty name" : ", not " + quoted(value);
            return false;
        }
    }
    return true;
}

bool checkProgramDisc(const sProgramOptions& options, std::string& error)
{
    // --disc wins over ENGINE_DISC_ROOT; an unset or empty variable is not checked at all, and
    // neither is the default disc.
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

std::string programHelp()
{
    std::string help = "usage: game [OPTION]...\n"
                       "Runs the game on a game disc until power is pressed.\n\nOptions:\n";
    for (const sOption& option : kOptions)
    {
        // The short name, where there is one, comes first: "  -h, --help".
        std::string left = std::string("  ") +
                           (option.mShortName != nullptr ? option.mShortName + std::string(", ") : "") +
                           option.mName;
        if (option.mValueName != nullptr)
            left += std::string(" ") + option.mValueName;
        // Pads the left column to 22 characters; a longer one gets one space, e.g. "
        // --flash-result CALL:R[xN]" is 27 characters and becomes 28.
        left.resize(left.size() < 22 ? 22 : left.size() + 1, ' ');
        help += left + option.mHelp + "\n";
    }
    help += "\nEnvironment:\n"
            "  ENGINE_DISC_ROOT      the game disc when --disc is not given\n"
            "  DISPLAY, WAYLAND_DISPLAY\n"
            "                        the display of the window; without either every run is headless\n"
            "  XDG_CONFIG_HOME       holds engine/settings, the console settings (else ~/.config)\n"
            "  XDG_DATA_HOME         holds engine/nand, the flash memory with the saves (else\n"
            "                        ~/.local/share)\n"
            "\nControls:\n"
            "  Ctrl+C, SIGTERM       press power: the game ends with \"power off\" and exit status 0\n"
            "  closing the window    the same\n"
            "  a second Ctrl+C       a second or more after the first: ends the run at once\n"
            "  mouse and keyboard    remote 1 in a window (the table in README.md); game controllers\n"
            "                        are remotes 2 to 4. Headless: remote 1 connected, nothing pressed,\n"
            "                        unless --input replays a file\n"
            "\nExit status:\n"
            "  0    power off (Ctrl+C, SIGTERM, closing the window, the end of --frames)\n"
            "  1    the disc, the display or the frame directory cannot be used, or the --audio-out\n"
            "       file cannot be written\n"
            "  2    a bad command line, or an --input file that cannot be read or has a bad line\n"
            "  3    a restart (the reset button)\n"
            "  4    a return to the system menu\n"
            "  5    a fatal error the console would show (a fatal disc or flash error, on the\n"
            "       fatal-error screen: its text on a \"game: fatal:\" line, after a line naming\n"
            "       the file and why where the host refused one)\n"
            "  6    a return to the data management screen (the flash memory full: Error_NAND_02 or\n"
            "       Error_NAND_03 acknowledged with A)\n"
            "  134  (SIGABRT) the host could not give memory or a thread (the line before says which)\n"
            "  255  a broken invariant stopped the program (its ERROR, FILE and LINE lines)\n";
    return help;
}

bool hasDisplay()
{
    // An unset or empty variable counts as no display.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}
