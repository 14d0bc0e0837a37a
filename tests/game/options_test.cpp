// The program's command line and the disc directory checks.

#include "game/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Each accepted line is parsed into fresh options. The defaults are: no disc, not headless, zero
// frames, no dump directory, and a dump interval of 1.
TEST(ProgramOptionsTest, AcceptedCommandLines)
{
    const struct
    {
        std::vector<const char*> arguments;
        const char* disc;
        bool headless;
        uint32_t frames;
        const char* dumpDir;
        uint32_t dumpEvery;
    } cases[] = {
        {{}, nullptr, false, 0, nullptr, 1},
        {{"--disc", "/tmp"}, "/tmp", false, 0, nullptr, 1},
        {{"--disc", "/", "--disc", "/tmp"}, "/tmp", false, 0, nullptr, 1}, // the last one counts
        {{"--headless", "--frames", "600"}, nullptr, true, 600, nullptr, 1},
        {{"--dump-frames", "out", "--dump-every", "10"}, nullptr, false, 0, "out", 10},
        {{"--frames", "4294967295"}, nullptr, false, 4294967295u, nullptr, 1},
        {{"--log", "quiet", "--headless"}, nullptr, true, 0, nullptr, 1},
    };
    // Cleared first, so the environment cannot supply a disc where a case expects none.
    unsetenv("ENGINE_DISC_ROOT");
    for (const auto& c : cases)
    {
        std::vector<char*> argv = {const_cast<char*>("game")};
        for (const char* argument : c.arguments)
            argv.push_back(const_cast<char*>(argument));
        SCOPED_TRACE(argv.size());
        sProgramOptions options;
        std::string error;
        // parseProgramOptions returns whether the line was accepted and, when it was not, fills
        // error.
        ASSERT_TRUE(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
        EXPECT_STREQ(options.mDiscRoot, c.disc);
        EXPECT_EQ(options.mHeadless, c.headless);
        EXPECT_EQ(options.mFrames, c.frames);
        EXPECT_STREQ(options.mDumpDir, c.dumpDir);
        EXPECT_EQ(options.mDumpEvery, c.dumpEvery);
        // The audio file stays null unless --audio-out names one.
        EXPECT_EQ(options.mAudioOut, nullptr);
    }
    char* audio[] = {const_cast<char*>("game"), const_cast<char*>("--audio-out"), const_cast<char*>("out.wav")};
    sProgramOptions options;
    std::string error;
    ASSERT_TRUE(parseProgramOptions(3, audio, options, error)) << error;
    EXPECT_STREQ(options.mAudioOut, "out.wav");
    EXPECT_EQ(options.mMemoryReportEvery, 0u);
    char* report[] = {const_cast<char*>("game"), const_cast<char*>("--memory-report"),
                      const_cast<char*>("40")};
    // The options from the --audio-out parse are parsed again. Only the report interval is
    // checked, 40 against the 0 seen before.
    ASSERT_TRUE(parseProgramOptions(3, report, options, error)) << error;
    EXPECT_EQ(options.mMemoryReportEvery, 40u);
}

// Each rejected line must fail, and its message must start with the case's text; several cases
// give only the start of a longer message. The message must also hold no newline.
TEST(ProgramOptionsTest, EachBadCommandLineOrEnvironmentGivesOneClearMessage)
{
    const struct
    {
        std::vector<const char*> arguments;
        const char* environment; // ENGINE_DISC_ROOT, null for unset
        const char* error;
    } cases[] = {
        {{"--disc"}, nullptr, "--disc needs a directory"},
        {{"--disc", ""}, nullptr, "--disc needs a directory, not an empty name"},
        {{"--disc=/tmp"}, nullptr, "unknown option \"--disc=/tmp\" (write \"--disc VALUE\", two words)"},
        {{"-v"},
         nullptr,
         "unknown option \"-v\" (options: --disc DIR, --headless, --frames N, --dump-frames DIR, "
         "--dump-every N, --audio-out FILE, --input FILE, --record-input FILE, --log LEVEL, "
         "--skip-boot, --profile-frames, --memory-report N, --drive-status S@A-B, --flash-result CALL:R[xN], "
         "--flash-limit BLOCKS, --help)"},
        {{"--input"}, nullptr, "--input needs a file name"},
        {{"--input", ""}, nullptr, "--input needs a file name, not an empty name"},
        {{"--record-input", ""}, nullptr, "--record-input needs a file name, not an empty name"},
        {{"--bo\ngus"}, nullptr, "unknown option \"--bo\\ngus\" (options: "},
        {{"--log", "loud"}, nullptr, "--log needs quiet, error, warning or debug, not \"loud\""},
        {{"--log"}, nullptr, "--log needs quiet, error, warning or debug"},
        {{"--audio-out"}, nullptr, "--audio-out needs a file name"},
        {{"--audio-out", ""}, nullptr, "--audio-out needs a file name, not an empty name"},
        {{"disc"}, nullptr, "unknown option \"disc\""},
        {{"--frames"}, nullptr, "--frames needs a whole number from 1 to 4294967295"},
        {{"--frames", "0"}, nullptr, "--frames needs a whole number from 1 to 4294967295, not \"0\""},
        {{"--frames", "-5"}, nullptr, "--frames needs a whole number from 1 to 4294967295, not \"-5\""},
        {{"--frames", "12x"}, nullptr, "--frames needs a whole number from 1 to 4294967295, not \"12x\""},
        {{"--frames", "4294967296"},
         nullptr,
         "--frames needs a whole number from 1 to 4294967295, not \"4294967296\""},
        {{"--dump-every", " 3"},
         nullptr,
         "--dump-every needs a whole number from 1 to 4294967295, not \" 3\""},
        {{"--dump-frames", ""}, nullptr, "--dump-frames needs a directory, not an empty name"},
        {{"--drive-status", "4"},
         nullptr,
         "--drive-status needs a drive status, \"@\" and two frame numbers"},
        {{"--drive-status", "4@460-400"}, nullptr, "--drive-status needs a drive status"},
        {{"--drive-status", "x@1-2"}, nullptr, "--drive-status needs a drive status"},
        {{"--drive-status", "4@1-2z"}, nullptr, "--drive-status needs a drive status"},
        // Only the statuses that show a screen: ready and busy show nothing.
        {{"--drive-status", "99@1-5"},
         nullptr,
         "--drive-status needs a drive status, \"@\" and two frame numbers A <= B, the status 4, 6, 11 or -1 "
         "(for example 4@400-460), not \"99@1-5\""},
        {{"--drive-status", "0@1-5"}, nullptr, "--drive-status needs a drive status"},
        {{"--drive-status", "1@1-5"}, nullptr, "--drive-status needs a drive status"},
        {{"--drive-status", "-4@1-5"}, nullptr, "--drive-status needs a drive status"},
        {{"--flash-result", "read"}, nullptr, "--flash-result needs a flash call"},
        {{"--flash-result", "seek:-1"}, nullptr, "--flash-result needs a flash call"},
        {{"--flash-result", "read:-1x0"}, nullptr, "--flash-result needs a flash call"},
        {{"--memory-report", "0"},
         nullptr,
         "--memory-report needs a whole number from 1 to 4294967295, not \"0\""},
        {{"--flash-limit", "-1"},
         nullptr,
         "--flash-limit needs a whole number from 0 to 2147483647, not \"-1\""},
        {{"--flash-limit", "34k"},
         nullptr,
         "--flash-limit needs a whole number from 0 to 2147483647, not \"34k\""},
        // The disc directory is judged after parsing (checkProgramDisc).
        {{"--disc", "/nonexistent/disc", "--frames", "0"},
         "/nonexistent/disc",
         "--frames needs a whole number from 1 to 4294967295, not \"0\""},
    };
    for (const auto& c : cases)
    {
        std::vector<char*> argv = {const_cast<char*>("game")};
        for (const char* argument : c.arguments)
            argv.push_back(const_cast<char*>(argument));
        SCOPED_TRACE(c.error);
        // Each case sets or clears ENGINE_DISC_ROOT itself, so no case inherits the one before.
        if (c.environment != nullptr)
            setenv("ENGINE_DISC_ROOT", c.environment, 1);
        else
            unsetenv("ENGINE_DISC_ROOT");
        sProgramOptions options;
        std::string error;
        EXPECT_FALSE(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), options, error));
        // find returning 0 means the message starts with the expected text; any other position, or
        // npos, fails.
        EXPECT_EQ(error.find(c.error), 0u) << error;
        // Holds even for the argument containing a newline, which the message shows as the escape
        // \n.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Leaves the environment unset for the tests that follow.
    unsetenv("ENGINE_DISC_ROOT");
}

// After parsing, so that a disc that cannot be used has an exit status of
// its own, not a bad command line's.
TEST(ProgramOptionsTest, ADiscDirectoryThatCannotBeUsedGivesOneClearMessage)
{
    // Every case parses successfully; only checkProgramDisc rejects, and its message must match in
    // full. A control character in the path appears as a hex escape. An empty ENGINE_DISC_ROOT
    // counts as unset, and with no disc given the check passes.
    const struct
    {
        std::vector<const char*> arguments;
        const char* environment; // ENGINE_DISC_ROOT, null for unset
        const char* error;       // null: the disc is accepted
    } cases[] = {
        {{"--disc", "/nonexistent/disc"},
         nullptr,
         "--disc: the disc directory \"/nonexistent/disc\" does not exist"},
        {{"--disc", "/dev/null"}, nullptr, "--disc: the disc directory \"/dev/null\" is not a directory"},
        {{"--disc", "/no\x1b[2Jdisc"},
         nullptr,
         "--disc: the disc directory \"/no\\x1b[2Jdisc\" does not exist"},
        {{},
         "/nonexistent/disc",
         "ENGINE_DISC_ROOT: the disc directory \"/nonexistent/disc\" does not exist"},
        {{}, "/dev/null", "ENGINE_DISC_ROOT: the disc directory \"/dev/null\" is not a directory"},
        {{"--disc", "/tmp"}, nullptr, nullptr},
        {{}, "", nullptr}, // set but empty: as if unset
    };
    for (const auto& c : cases)
    {
        std::vector<char*> argv = {const_cast<char*>("game")};
        for (const char* argument : c.arguments)
            argv.push_back(const_cast<char*>(argument));
        // Traces the expected message, or for an accepted case "no --disc" or the directory given.
        SCOPED_TRACE(c.error != nullptr ? c.error : c.arguments.empty() ? "no --disc" : c.arguments[1]);
        // A conditional used only for its side effect: set the variable for this case or clear it.
        c.environment != nullptr ? setenv("ENGINE_DISC_ROOT", c.environment, 1)
                                 : unsetenv("ENGINE_DISC_ROOT");
        sProgramOptions options;
        std::string error;
        ASSERT_TRUE(parseProgramOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
        // The check returns true exactly when the case expects no message.
        EXPECT_EQ(checkProgramDisc(options, error), c.error == nullptr);
        if (c.error != nullptr)
        {
            EXPECT_EQ(error, c.error);
        }
    }
    unsetenv("ENGINE_DISC_ROOT");
}

// "-1@400-460" gives status -1 from frame 400 to 460. "open:-12x3" gives the open call, result
// -12, three times.
TEST(ProgramOptionsTest, TheDriveStatusAndFlashResultsAreTakenApart)
{
    char* argv[] = {const_cast<char*>("game"),       const_cast<char*>("--drive-status"),
                    const_cast<char*>("-1@400-460"), const_cast<char*>("--flash-result"),
                    const_cast<char*>("open:-12x3"), const_cast<char*>("--flash-limit"),
                    const_cast<char*>("0")};
    sProgramOptions options;
    std::string error;
    ASSERT_TRUE(parseProgramOptions(7, argv, options, error)) << error;
    EXPECT_EQ(options.mFlashLimitBlocks, 0);
    // A default-constructed options object holds -1, which shows that the parsed 0 was set from
    // the command line.
    EXPECT_EQ(sProgramOptions().mFlashLimitBlocks, -1);
    EXPECT_TRUE(options.mDriveStatusSet);
    EXPECT_EQ(options.mDriveStatus, -1);
    EXPECT_EQ(options.mDriveStatusFrom, 400u);
    EXPECT_EQ(options.mDriveStatusTo, 460u);
    EXPECT_TRUE(options.mFlashResultSet);
    EXPECT_EQ(options.mFlashCall, 2); // kNandCallOpen
    EXPECT_EQ(options.mFlashResult, -12);
    EXPECT_EQ(options.mFlashTimes, 3);
}

// Only these four statuses are taken; others are rejected by the test above.
TEST(ProgramOptionsTest, EachDriveStatusThatShowsAScreenIsTaken)
{
    for (const int32_t status : {4, 6, 11, -1})
    {
        // The string lives to the end of the iteration, so the pointer argv holds into it stays
        // valid while parsing.
        const std::string value = std::to_string(status) + "@10-20";
        SCOPED_TRACE(value);
        char* argv[] = {const_cast<char*>("game"), const_cast<char*>("--drive-status"),
                        const_cast<char*>(value.c_str())};
        sProgramOptions options;
        std::string error;
        ASSERT_TRUE(parseProgramOptions(3, argv, options, error)) << error;
        EXPECT_EQ(options.mDriveStatus, status);
    }
}

// Both file names are kept exactly as written; neither defaults to a file.
TEST(ProgramOptionsTest, InputFilesAreTakenAsGiven)
{
    char* argv[] = {const_cast<char*>("game"), const_cast<char*>("--input"), const_cast<char*>("demo.txt"),
                    const_cast<char*>("--record-input"), const_cast<char*>("played.txt")};
    sProgramOptions options;
    std::string error;
    ASSERT_TRUE(parseProgramOptions(5, argv, options, error)) << error;
    EXPECT_STREQ(options.mInputFile, "demo.txt");
    EXPECT_STREQ(options.mRecordInputFile, "played.txt");
    sProgramOptions defaults;
    EXPECT_EQ(defaults.mInputFile, nullptr);
    EXPECT_EQ(defaults.mRecordInputFile, nullptr);
}

// Each level name maps to its enumerator; without --log the level is warning.
TEST(ProgramOptionsTest, LogLevelsAndHelpComeFromTheTable)
{
    const struct
    {
        const char* level;
        eFxReportLevel expected;
    } cases[] = {{"quiet", eFxReportLevel::quiet},
                 {"error", eFxReportLevel::error},
                 {"warning", eFxReportLevel::warning},
                 {"debug", eFxReportLevel::debug}};
    for (const auto& c : cases)
    {
        char* argv[] = {const_cast<char*>("game"), const_cast<char*>("--log"), const_cast<char*>(c.level)};
        sProgramOptions options;
        std::string error;
        ASSERT_TRUE(parseProgramOptions(3, argv, options, error)) << error;
        EXPECT_EQ(options.mLogLevel, c.expected) << c.level;
    }
    sProgramOptions defaults;
    EXPECT_EQ(defaults.mLogLevel, eFxReportLevel::warning);

    // --help (or -h, as the tools take it) wins over a bad disc: the user
    // asked how to name one.
    for (const char* asked : {"--help", "-h"})
    {
        // Here --help comes after a nonexistent --disc, yet parsing still succeeds and sets mHelp,
        // because parsing does not judge the disc.
        char* argv[] = {const_cast<char*>("game"), const_cast<char*>("--disc"),
                        const_cast<char*>("/nonexistent"), const_cast<char*>(asked)};
        sProgramOptions options;
        std::string error;
        ASSERT_TRUE(parseProgramOptions(4, argv, options, error)) << asked << ": " << error;
        EXPECT_TRUE(options.mHelp) << asked;
    }
    // The help text must name each option and also the controls and data-location notes.
    const std::string help = programHelp();
    for (const char* option :
         {"--disc DIR", "--headless", "--frames N", "--dump-frames DIR", "--dump-every N", "--input FILE",
          "--record-input FILE", "--log LEVEL", "-h, --help", "--flash-limit BLOCKS", "Controls:", "Ctrl+C",
          "remote 1", "XDG_DATA_HOME"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// game/README.md names every option --help lists, as it is written there.
TEST(ProgramOptionsTest, TheFoldersGuideNamesEveryOption)
{
    // The guide's lines are joined with spaces into one string, so every search below runs over
    // the whole guide at once.
    std::ifstream file(ENGINE_SOURCE_FILE("game/README.md"));
    ASSERT_TRUE(file.good());
    std::string guide;
    for (std::string line; std::getline(file, line);)
        guide += line + " ";
    std::istringstream help(programHelp());
    int options = 0;
    for (std::string line; std::getline(help, line);)
    {
        // Only help lines starting with two spaces and a dash describe options.
        if (line.rfind("  -", 0) != 0)
            continue;
        std::vector<std::string> names;
        size_t at = 2;
        // Example "  -h, --help": the short name "-h" runs up to the comma, and at then moves to
        // "--help".
        if (line.compare(at, 2, "--") != 0) // a short name first: "-h, --help"
        {
            names.push_back(line.substr(at, line.find(',', at) - at));
            at = line.find("--", at);
        }
        // The long name runs up to the next space; when the name ends the line, find gives npos
        // and substr takes the rest.
        names.push_back(line.substr(at, line.find(' ', at) - at));
        for (const std::string& option : names)
        {
            ++options;
            // In the guide the name must come right after a backtick, as it is written in code
            // spans.
            EXPECT_NE(guide.find("`" + option), std::string::npos) << option;
        }
    }
    // At least ten names must be found, so a help text this loop cannot take apart does not pass
    // with nothing checked.
    EXPECT_GE(options, 10) << programHelp();
}

// ENGINE_DISC_ROOT names a missing directory, but --disc /tmp is given. The check passes, so
// --disc takes the place of the environment.
TEST(ProgramOptionsTest, AGoodDiscOptionIsNotJudgedByTheEnvironment)
{
    setenv("ENGINE_DISC_ROOT", "/nonexistent/disc", 1);
    char program[] = "game";
    char option[] = "--disc";
    char directory[] = "/tmp";
    char* argv[] = {program, option, directory};
    sProgramOptions options;
    std::string error;
    ASSERT_TRUE(parseProgramOptions(3, argv, options, error)) << error;
    EXPECT_TRUE(checkProgramDisc(options, error)) << error;
    unsetenv("ENGINE_DISC_ROOT");
}

TEST(ProgramOptionsTest, ADisplayIsSeenInEitherVariable)
{
    // Both variables are saved before the cases change them and restored after, so other tests see
    // the environment unchanged.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedDisplay = display ? display : "";
    const std::string savedWayland = wayland ? wayland : "";
    const struct
    {
        const char* x11;
        const char* wayland;
        bool seen;
    } cases[] = {
        {nullptr, nullptr, false}, {":0", nullptr, true}, {nullptr, "wayland-0", true}, {"", "", false}};
    for (const auto& c : cases)
    {
        c.x11 ? setenv("DISPLAY", c.x11, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(hasDisplay(), c.seen);
    }
    display ? setenv("DISPLAY", savedDisplay.c_str(), 1) : unsetenv("DISPLAY");
    wayland ? setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1) : unsetenv("WAYLAND_DISPLAY");
}

} // namespace
