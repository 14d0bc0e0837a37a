// CPU time per frame of each screen of the sample disc with every frame
// drawn into the 640 x 448 frame buffer: the strap notice, the boot's
// splashes, the lobby while the host says its welcome line, a two-player
// herding round, the score screen and the HOME menu over the lobby; beside
// them in the same run, the frame loop with nothing to update or draw and a
// memcpy of one frame (640 x 448 words).
//
// The game's start-up cannot be undone, so each screen's benchmark runs the
// game in a child process of its own: the child starts the game headless on
// the deterministic video clock (as `game --headless --profile-frames`
// runs it: every picture drawn), replays input (the recorded session of
// tests/sessions, or a few lines of its own) until the screen is up, drawing
// nothing, then draws `settle` frames, measures the next ones one by one
// with the process's CPU clock (every thread: the worker, the drive and the
// mixer too) and sends the times back. The reported time per iteration is
// one frame's CPU time in the child.
//
// Target: at most 8 ms a frame on one core (taskset -c N).

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/app.h"
#include "game/frame_loop.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/input_source.h"
#include "game/presentation.h"
#include "game/start_up.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx_host.h"
#include "platform/hbm/hbm.h"
#include "platform/os/time_source.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_statistics.h"
#include "render/draw_start_up.h"
#include "services/debug/memory_report.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ENGINE_CALLGRIND_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define ENGINE_CALLGRIND_TOGGLE()
#endif

namespace
{

namespace fs = std::filesystem;

// The lobby reached without a round: A on the strap notice, nothing after.
constexpr const char* kToTheLobby = "100 1 buttons a\n102 1 buttons none\n";
// HOME in the lobby, whose host is talking then.
constexpr const char* kHomeInTheLobby = "100 1 buttons a\n102 1 buttons none\n"
                                        "420 1 pointer 0 -0.35\n440 1 buttons home\n442 1 buttons none\n";

bool mainLayerIs(Gamestate::eGamestate state)
{
    return gGamestateMngr != nullptr && gGamestateMngr->isActive(state);
}

// Whether the HOME menu drew in the last turn of the loop.
bool sHomeMenuDrew = false;

bool homeMenuOpen()
{
    return sHomeMenuDrew;
}

// The main layer's Lua gamestate is the one named (the boot, which loads
// it, over).
bool luaGamestateIs(const char* name)
{
    if (!mainLayerIs(Gamestate::eGamestate_luaGamestate))
        return false;
    auto* manager = static_cast<Gamestate::cLuaGamestateMngr*>(
        gGamestateMngr->getState(Gamestate::eGamestate_luaGamestate));
    const Gamestate::cLuaGamestate* current = manager != nullptr ? manager->getCurrentGamestate() : nullptr;
    return current != nullptr && std::strcmp(current->getGamestateName().getCStr(), name) == 0;
}

struct sScreen
{
    // The child's input: null for the recorded session's replay, else
    // replay lines (platform/kpad/FORMAT.md).
    const char* replay;
    bool (*up)();
    int settle;     // frames drawn after the screen is up, before the measure
    int frames;     // frames measured, while the screen stays up
    int mostFrames; // frames the screen may take to come up
    bool emptyLoop; // measure the frame loop with nothing to update or draw
};

bool strapNoticeUp()
{
    return mainLayerIs(Gamestate::eGamestate_strapusage);
}

bool bootUp()
{
    return mainLayerIs(Gamestate::eGamestate_bootup) && !mainLayerIs(Gamestate::eGamestate_strapusage);
}

bool lobbyUp()
{
    return luaGamestateIs("lobby");
}

bool herdingUp()
{
    return luaGamestateIs("herding");
}

bool scoreUp()
{
    return luaGamestateIs("score");
}

// The strap notice waits for a key.
const sScreen kStrapNotice = {"", strapNoticeUp, 60, 300, 60, false};
// The legal picture and the intro movie, over white, while the first
// gamestates load (about 210 frames in all).
const sScreen kBoot = {kToTheLobby, bootUp, 10, 180, 400, false};
// The host's welcome line starts a second after the lobby comes up and
// lasts 3.2 s.
const sScreen kLobby = {kToTheLobby, lobbyUp, 65, 180, 600, false};
// The round of the recorded session: two players' dogs at work.
const sScreen kHerdingRound = {nullptr, herdingUp, 240, 600, 600, false};
// Shown for 5 s.
const sScreen kScoreScreen = {nullptr, scoreUp, 10, 240, 3600, false};
const sScreen kHomeMenu = {kHomeInTheLobby, homeMenuOpen, 30, 300, 600, false};
const sScreen kEmptyLoop = {kToTheLobby, lobbyUp, 10, 600, 600, true};

// One turn of the program's frame loop: the frame's bookkeeping (the
// picture's choice, the sound stepped by a frame) around the turn.
void loopTurn()
{
    const int homeMenuDraws = HBMHostGetState().drawCount;
    beginFrameOutsideLoop();
    gameLoopTurn();
    endFrameOutsideLoop();
    sHomeMenuDrew = HBMHostGetState().drawCount != homeMenuDraws;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What a child sends back: a status line, then the frames' times.
struct sChildReport
{
    std::string problem; // empty when measured
    std::vector<double> seconds;
};

// Moves every byte through read or write, again after an interrupted call;
// false when the pipe ends or fails first.
template <typename Byte, typename Call> bool moveAll(int fd, Byte* data, size_t bytes, Call call)
{
    while (bytes > 0)
    {
        const ssize_t n = call(fd, data, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t bytes)
{
    return moveAll(fd, static_cast<const char*>(data), bytes, ::write);
}

bool readAll(int fd, void* data, size_t bytes)
{
    return moveAll(fd, static_cast<char*>(data), bytes, ::read);
}

[[noreturn]] void childEnds(int fd, const std::string& problem, const std::vector<double>& seconds)
{
    const uint32_t length = static_cast<uint32_t>(problem.size());
    const uint32_t count = static_cast<uint32_t>(seconds.size());
    const bool sent = writeAll(fd, &length, sizeof length) && writeAll(fd, problem.data(), problem.size()) &&
                      writeAll(fd, &count, sizeof count) &&
                      writeAll(fd, seconds.data(), sizeof(double) * seconds.size());
    std::fflush(nullptr);
    // The game's threads end with the process.
    _exit(sent ? 0 : 1);
}

// One measured turn's CPU seconds. Under callgrind started with
// --collect-atstart=no, its instructions alone are counted (README.md).
double measuredTurn()
{
    const double start = processCpuSeconds();
    ENGINE_CALLGRIND_TOGGLE();
    loopTurn();
    ENGINE_CALLGRIND_TOGGLE();
    return processCpuSeconds() - start;
}

// The child: the game up to the screen, then the measure.
[[noreturn]] void runChild(const sScreen& screen, const fs::path& folder, int fd)
{
    std::vector<double> seconds;
    fs::path replay = ENGINE_SESSION_REPLAY;
    if (screen.replay != nullptr)
    {
        replay = folder / "screen.input";
        std::ofstream(replay) << screen.replay;
    }
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    if (DVDSetDiscRoot(ENGINE_SAMPLE_DISC) == 0)
        childEnds(fd, "no sample disc at " ENGINE_SAMPLE_DISC, seconds);
    // As `game --headless` runs: game time is the video clock's, each load
    // waited for in the frame that began it, every picture drawn.
    VIHostSetClock(eVIHostClock::deterministic);
    OSHostSetTimeSource(VIHostGetRetraceTime);
    std::string error;
    if (!startInputSource(replay.c_str(), nullptr, error))
        childEnds(fd, error, seconds);
    sPresentationSettings presentation;
    presentation.mLockstep = true;
    if (!startPresentation(presentation))
        childEnds(fd, "the presentation did not start", seconds);
    char program[] = "game";
    char* argv[] = {program, nullptr};
    startUp(1, argv);
    Gamestate::cBootup::setWaitForLoads(true);
    Gamestate::cLuaGamestateMngr::setWaitForJobs(true);
    appInit(false);
    if (const char* problem = appStartProblem())
        childEnds(fd, std::string("the disc cannot start: ") + problem, seconds);
    // appMain's start, without its loop.
    Debug::initDebug();
    cHcDrawStatistics::getIt();
    hcDrawBeginFirstFrame();
    cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame = 1;

    // Up to the screen drawing nothing, then the settling frames drawn.
    GXHostSetDrawsDropped(true);
    bool up = false;
    int waited = 0;
    for (; waited < screen.mostFrames && !(up = screen.up()); ++waited)
        loopTurn();
    GXHostSetDrawsDropped(false);
    if (!up)
        childEnds(fd, "the screen did not come up in " + std::to_string(waited) + " frames", seconds);
    for (int frame = 0; frame < screen.settle; ++frame)
        loopTurn();
    if (screen.emptyLoop)
    {
        gGameLoopUpdateFunction = nullptr;
        gGameLoopDrawFunction = nullptr;
    }
    seconds.reserve(static_cast<size_t>(screen.frames));
    for (int frame = 0; frame < screen.frames; ++frame)
        seconds.push_back(measuredTurn());
    if (!screen.emptyLoop && !screen.up())
        childEnds(fd, "the screen ended before its frames were measured", seconds);
    childEnds(fd, "", seconds);
}

sChildReport measureInChild(const sScreen& screen)
{
    sChildReport report;
    char pattern[] = "/tmp/screens-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        report.problem = "cannot make a temporary folder";
        return report;
    }
    const fs::path folder(pattern);
    int fds[2];
    if (pipe(fds) != 0)
    {
        report.problem = "cannot make a pipe";
        return report;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        // The game's lines go to its log, apart from the benchmark's table.
        const int log = open((folder / "game.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0)
        {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        runChild(screen, folder, fds[1]);
    }
    close(fds[1]);
    uint32_t length = 0, count = 0;
    bool read = child > 0 && readAll(fds[0], &length, sizeof length) && length < 4096;
    if (read)
    {
        report.problem.resize(length);
        read = readAll(fds[0], report.problem.data(), length) && readAll(fds[0], &count, sizeof count);
    }
    if (read)
    {
        report.seconds.resize(count);
        read = readAll(fds[0], report.seconds.data(), sizeof(double) * count);
    }
    close(fds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!read && report.problem.empty())
        report.problem = child > 0 ? "the game's process ended without its times" : "cannot fork";
    if (!report.problem.empty())
    {
        // The game's last line, which may say why.
        std::ifstream log(folder / "game.log");
        std::string line, last;
        while (std::getline(log, line))
            last = line.empty() ? last : line;
        if (!last.empty())
            report.problem += " (the game's last line: " + last + ")";
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return report;
}

void BM_Screen(benchmark::State& state, const sScreen& screen)
{
    const sChildReport report = measureInChild(screen);
    if (!report.problem.empty())
    {
        state.SkipWithError(report.problem.c_str());
        return;
    }
    if (report.seconds.size() != static_cast<size_t>(state.max_iterations))
    {
        state.SkipWithError("the game's process sent too few times");
        return;
    }
    double worst = 0;
    size_t frame = 0;
    for (auto _ : state)
    {
        const double seconds = report.seconds[frame++];
        worst = seconds > worst ? seconds : worst;
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.SetItemsProcessed(state.iterations());
}

// The screens in the order they come, then the frame loop with nothing to
// update or draw: the display pass, the clear, the copy out, the sound's
// step and the retrace alone.
struct sNamedScreen
{
    const char* name;
    const sScreen* screen;
};
const sNamedScreen kScreens[] = {
    {"StrapNotice", &kStrapNotice},  {"Boot", &kBoot},
    {"LobbyHostTalking", &kLobby},   {"HerdingRound", &kHerdingRound},
    {"ScoreScreen", &kScoreScreen},  {"HomeMenuOverLobby", &kHomeMenu},
    {"EmptyFrameLoop", &kEmptyLoop},
};

const bool kScreensRegistered = []
{
    for (const sNamedScreen& named : kScreens)
        benchmark::RegisterBenchmark((std::string("BM_Screen/") + named.name).c_str(), BM_Screen,
                                     *named.screen)
            ->UseManualTime()
            ->Iterations(named.screen->frames)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// One frame's worth of bytes, as the reference for the frames above.
void BM_MemcpyOneFrame(benchmark::State& state)
{
    constexpr size_t kBytes = 640 * 448 * 4;
    // The C library's heap: the program's global operator new is the
    // game's, which this process never configures.
    char* from = static_cast<char*>(std::malloc(kBytes));
    char* to = static_cast<char*>(std::malloc(kBytes));
    std::memset(from, 1, kBytes);
    std::memset(to, 0, kBytes);
    for (auto _ : state)
    {
        std::memcpy(to, from, kBytes);
        benchmark::ClobberMemory();
    }
    std::free(from);
    std::free(to);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_MemcpyOneFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
