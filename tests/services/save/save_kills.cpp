// A kill at any point of a save. A child process starts the save service on
// the sample disc as the program's start-up does, and the flash stand-in
// kills it (SIGKILL) just before its Nth host step (making a file, writing a
// block, syncing, renaming, removing) of a save, for every N until a child's
// save runs to its end. Two series: a first save, the new game's that
// follows the load on an empty flash folder; and a later save, of a changed
// profile (a new best score, as the score screen saves it) over the files a
// whole first start left, after the start's load and its save.
//
// After each kill the next start must find a new game or the complete last
// save, never a damaged file (flash error 7), and the folder must hold each
// file complete or not at all (a later save: the save it replaces or the new
// one, byte for byte). What a start's load found is read from its report
// lines (the state machines' debug lines). The next start is the next kill's
// child where the folder suits it (a later save's folder, a first save's
// folder without a profile); otherwise a start of its own, run to its end.
//
// The parent only forks and waits: every child starts the engine afresh, as
// a new process of the program would, but without the console's language
// (the banner's title is the one text a save takes from it).
//
// Usage: save_kills DISC_DIR. Exit status 0 when every kill point passed.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/base.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "services/save/load_save.h"
#include "services/save/save_mngr.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kHome = "title/00010000/4d4f4f56/data";
constexpr std::uintmax_t kProfileBytes = 511488;
constexpr std::uintmax_t kBannerBytes = 29344;

// A child's exit status when it was not killed.
enum eEnd
{
    kEndWhole = 0,       // the whole start ran
    kEndSaved = 10,      // the save ran to its end before the kill step
    kEndFlashError = 11, // a flash error (its report lines say which)
};

void onFlashError()
{
    std::fflush(nullptr);
    _exit(kEndFlashError);
}

enum class eRun
{
    kWholeStart, // the load, its save, the named slot
    kFirstSave,  // the load and its save, killed at a host step of that save
    kLaterSave,  // the load and its save, then a new best score saved, killed at a host step of that save
};

// The save service's part of the program's start-up, in a fresh process
// whose report lines go to `lines`, ended by the kill at host step killAt
// (0: never) or when its run is done.
[[noreturn]] void startAndSave(const std::string& disc, const fs::path& flash, const fs::path& lines,
                               eRun run, std::uint32_t killAt)
{
    std::FILE* out = std::fopen(lines.c_str(), "w");
    if (out == nullptr || dup2(fileno(out), STDERR_FILENO) < 0)
        _exit(2);
    DVDSetDiscRoot(disc.c_str());
    NANDSetRootDirectory(flash.c_str());
    hcBaseInit(0, nullptr, false, false);
    cDebugStream::setReportLevel(eFxReportLevel::debug);
    for (int index = 0; index < cDebugStream::kNumStreams; ++index)
        cDebugStream::setStreamEnabled(index, true);
    static cFxMemoryHeapPassThru lua;
    lua.init("Lua", 1 << 26);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &lua;
    LoadSave::setNandErrorLoop(onFlashError);
    LoadSave::init();
    Session::cSaveMngr manager;
    if (run == eRun::kFirstSave)
        NANDTestKillAtHostStep(killAt);
    manager.load();
    if (run == eRun::kWholeStart)
        manager.useProfileSaveSlot(0, cFxString<char>("VEYLA"));
    if (run == eRun::kLaterSave)
    {
        manager.getProfileSave(0)->setInt("bestScore", 12);
        NANDTestKillAtHostStep(killAt);
        manager.save();
    }
    std::fflush(nullptr);
    _exit(run == eRun::kWholeStart ? kEndWhole : kEndSaved);
}

// The child's wait status.
int runChild(const std::string& disc, const fs::path& flash, const fs::path& lines, eRun run,
             std::uint32_t killAt = 0)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("save_kills: fork");
        std::exit(2);
    }
    if (child == 0)
        startAndSave(disc, flash, lines, run, killAt);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Empty when there is no such file.
std::string bytesOf(const fs::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    std::string bytes(ec ? 0 : size, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

enum class eFound
{
    kNothing, // no load ran
    kNewGame,
    kCompleteSave,
    kDamagedFile,
};

// What a start's load found, from its report lines: the load's states up to
// the first state of a save.
eFound loadFound(const fs::path& lines)
{
    const std::string text = bytesOf(lines);
    const std::string load = text.substr(0, text.find("LoadSave: save_"));
    if (load.find("LoadSave: load_closeCorruptFile") != std::string::npos)
        return eFound::kDamagedFile;
    if (load.find("LoadSave: load_end calls NAND_close") != std::string::npos)
        return eFound::kCompleteSave;
    if (load.find("LoadSave: load_begin") != std::string::npos && load.size() < text.size())
        return eFound::kNewGame;
    return eFound::kNothing;
}

const char* named(eFound found)
{
    switch (found)
    {
    case eFound::kNewGame:
        return "a new game";
    case eFound::kCompleteSave:
        return "the complete save";
    case eFound::kDamagedFile:
        return "a damaged file (flash error 7)";
    default:
        return "no load";
    }
}

// The flash folder's temporaries, by the file they belong to.
std::map<std::string, int> temporaries(const fs::path& home)
{
    std::map<std::string, int> count;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home, ec))
    {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".nandtmp")
            ++count[name.substr(1, name.find(".bin") + 3)];
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: save_kills DISC_DIR\n");
        return 2;
    }
    const std::string disc = argv[1];
    // In memory where the host offers a folder there: a kill keeps what the
    // process wrote, synced or not, so syncing to a disk would only cost time.
    char pattern[] = "/dev/shm/save_kills_XXXXXX";
    if (access("/dev/shm", W_OK) != 0)
        std::strcpy(pattern, "/tmp/save_kills_XXXXXX");
    if (mkdtemp(pattern) == nullptr)
    {
        std::perror("save_kills: mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    const fs::path flash = work / "flash";
    const fs::path reference = work / "reference";
    const fs::path lines = work / "lines";
    int failures = 0;
    auto fail = [&](const std::string& what)
    {
        std::printf("FAIL: %s\n", what.c_str());
        ++failures;
    };

    // The files a whole first start leaves.
    const int whole = runChild(disc, reference, lines, eRun::kWholeStart);
    const std::string savedProfile = bytesOf(reference / kHome / "moonv.bin");
    const std::string savedBanner = bytesOf(reference / kHome / "banner.bin");
    if (!WIFEXITED(whole) || WEXITSTATUS(whole) != kEndWhole || loadFound(lines) != eFound::kNewGame ||
        savedProfile.size() != kProfileBytes || savedBanner.size() != kBannerBytes)
    {
        std::printf("FAIL: a whole first start %s after %s and left %zu and %zu bytes\n",
                    describe(whole).c_str(), named(loadFound(lines)), savedProfile.size(),
                    savedBanner.size());
        fs::remove_all(work);
        return 1;
    }
    // The profile a later save makes.
    fs::copy(reference, flash, fs::copy_options::recursive);
    const int saved = runChild(disc, flash, lines, eRun::kLaterSave);
    const std::string newProfile = bytesOf(flash / kHome / "moonv.bin");
    if (!WIFEXITED(saved) || WEXITSTATUS(saved) != kEndSaved || newProfile.size() != kProfileBytes ||
        newProfile == savedProfile)
    {
        std::printf("FAIL: a later save %s and left %zu bytes\n", describe(saved).c_str(), newProfile.size());
        fs::remove_all(work);
        return 1;
    }

    const fs::path home = flash / kHome;
    for (const bool later : {false, true})
    {
        const char* series = later ? "a later save" : "a first save";
        auto startAfresh = [&]
        {
            fs::remove_all(flash);
            if (later)
                fs::copy(reference, flash, fs::copy_options::recursive);
        };
        startAfresh();
        std::string previous; // the kill that this start comes after
        const eFound expected = later ? eFound::kCompleteSave : eFound::kNewGame;
        std::uint32_t step = 1;
        for (;; ++step)
        {
            const int status =
                runChild(disc, flash, lines, later ? eRun::kLaterSave : eRun::kFirstSave, step);
            const eFound found = loadFound(lines);
            if (!previous.empty() && found != expected)
                fail(previous + ": the next start found " + named(found));
            const std::string at = std::string(series) + ", killed before host step " + std::to_string(step);
            if (WIFEXITED(status) && WEXITSTATUS(status) == kEndSaved)
                break; // past the save's last step
            if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            {
                fail(at + ": the start " + describe(status) + " after " + named(found) + ": " +
                     bytesOf(lines));
                break;
            }
            const std::string profile = bytesOf(home / "moonv.bin");
            if (fs::exists(home / "moonv.bin") && profile.size() != kProfileBytes)
                fail(at + ": moonv.bin holds " + std::to_string(profile.size()) + " bytes");
            if (later && profile != savedProfile && profile != newProfile)
                fail(at + ": moonv.bin is neither the save it replaces nor the new one");
            if (fs::exists(home / "banner.bin") && bytesOf(home / "banner.bin") != savedBanner)
                fail(at + ": banner.bin is not the complete banner");
            // Each start removed what the kills before it left.
            for (const auto& [file, count] : temporaries(home))
                if (count > 1)
                    fail(at + ": " + std::to_string(count) + " temporaries of " + file);
            previous = at;
            if (!later && fs::exists(home / "moonv.bin"))
            {
                // A first save needs a folder without a profile: this kill's
                // next start is one of its own.
                const int next = runChild(disc, flash, lines, eRun::kWholeStart);
                if (!WIFEXITED(next) || WEXITSTATUS(next) != kEndWhole ||
                    loadFound(lines) != eFound::kCompleteSave)
                    fail(at + ": the next start " + describe(next) + " after " + named(loadFound(lines)));
                if (!temporaries(home).empty())
                    fail(at + ": the next start left temporaries");
                startAfresh();
                previous.clear();
            }
        }
        const std::uint32_t points = step - 1;
        std::printf("%s: %u kill points\n", series, points);
        // The profile's 32 blocks alone are as many points.
        if (points < 32)
            fail(std::string(series) + ": only " + std::to_string(points) + " kill points");
        if (!temporaries(home).empty())
            fail(std::string(series) + ": the save run to its end left temporaries");
    }
    fs::remove_all(work);
    if (failures == 0)
        std::printf("every kill left a new game or the complete save\n");
    return failures == 0 ? 0 : 1;
}
