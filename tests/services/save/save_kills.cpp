// A kill at any point of a save. A child process starts the save service on
// the sample disc as the program's start-up does, and the flash stand-in
// kills it (SIGKILL) just before its Nth host step (making a file, writing a
// block, syncing, renaming, removing) of the save that follows the profile's
// load, for every N until a child's load and save run to their end. After
// each kill another child starts as the program does (the load and its save,
// slot 0 named "VEYLA") and says what its load found. Two series: a first
// save, a new game's on an empty flash folder, and a later save, over the
// files a whole first start left. (A first start's second save, the named
// slot's, is a save over existing files like a later one.)
//
// Each kill must leave a new game or the complete first save (a later save:
// the complete save it replaces, byte for byte), and no start may find a
// damaged file (flash error 7). The parent only forks and waits: every child
// starts the engine afresh, as a new process of the program would.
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
#include <string>
#include <vector>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "services/save/load_save.h"
#include "services/save/save_mngr.h"
#include "services/text/language.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kHome = "title/00010000/4d4f4f56/data";
constexpr std::uintmax_t kProfileBytes = 511488;
constexpr std::uintmax_t kBannerBytes = 29344;

// What a start's load found, as the child's exit status.
enum eFound
{
    kFoundNewGame = 10,    // no file: a new game
    kFoundNamedSave = 11,  // the complete save of the named slot
    kFoundUnusedSave = 12, // the complete save of a new game, before its slot was named
    kFoundDamaged = 13,    // flash error 7
    kFoundOtherError = 14,
    kSavedUnkilled = 15, // the load's save ran to its end before the kill step
};

void onFlashError()
{
    bool fatal = false;
    LoadSave::eNandError error = LoadSave::eNandError_none;
    LoadSave::GetErrorStatus(fatal, error);
    std::fflush(nullptr);
    _exit(error == LoadSave::eNandError_corrupt ? kFoundDamaged : kFoundOtherError);
}

// The save service's part of the program's start-up, in a fresh process.
// killAt 0: runs to its end and exits with what the load found; else killed
// at that host step of the load's save, or exits once that save is done.
[[noreturn]] void startAndSave(const std::string& disc, const fs::path& flash, std::uint32_t killAt)
{
    DVDSetDiscRoot(disc.c_str());
    NANDSetRootDirectory(flash.c_str());
    hcBaseInit(0, nullptr, false, false);
    static cFxMemoryHeapPassThru lua;
    lua.init("Lua", 1 << 26);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &lua;
    Language::init();
    LoadSave::setNandErrorLoop(onFlashError);
    LoadSave::init();
    NANDTestSetLogging(true);
    NANDTestKillAtHostStep(killAt);
    Session::cSaveMngr manager;
    manager.load();
    if (killAt != 0)
    {
        std::fflush(nullptr);
        _exit(kSavedUnkilled);
    }
    // A loaded profile that is used stays as it was; an unused one was reset.
    const std::vector<std::string> log = NANDTestTakeLog();
    const bool newGame = !log.empty() && log.front() == "NANDOpen(moonv.bin, 3) = -12";
    const bool used = manager.getProfileSave(0) != nullptr && manager.getProfileSave(0)->isUsed();
    manager.useProfileSaveSlot(0, cFxString<char>("VEYLA"));
    std::fflush(nullptr);
    _exit(newGame ? kFoundNewGame : used ? kFoundNamedSave : kFoundUnusedSave);
}

// The child's wait status.
int runChild(const std::string& disc, const fs::path& flash, std::uint32_t killAt)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("save_kills: fork");
        std::exit(2);
    }
    if (child == 0)
        startAndSave(disc, flash, killAt);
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
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

struct sSeries
{
    const char* mName;
    bool mLater; // over the files a whole first start left
};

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
    int failures = 0;
    auto fail = [&](const std::string& what)
    {
        std::printf("FAIL: %s\n", what.c_str());
        ++failures;
    };

    // The files a whole first start leaves.
    const int whole = runChild(disc, reference, 0);
    const std::string savedProfile = bytesOf(reference / kHome / "moonv.bin");
    const std::string savedBanner = bytesOf(reference / kHome / "banner.bin");
    if (!WIFEXITED(whole) || WEXITSTATUS(whole) != kFoundNewGame || savedProfile.size() != kProfileBytes ||
        savedBanner.size() != kBannerBytes)
    {
        std::printf("FAIL: a whole first start ended with %s and left %zu and %zu bytes\n",
                    describe(whole).c_str(), savedProfile.size(), savedBanner.size());
        fs::remove_all(work);
        return 1;
    }

    for (const sSeries& series : {sSeries{"a first save", false}, sSeries{"a later save", true}})
    {
        std::uint32_t step = 1;
        for (;; ++step)
        {
            fs::remove_all(flash);
            if (series.mLater)
                fs::copy(reference, flash, fs::copy_options::recursive);
            const int killed = runChild(disc, flash, step);
            const std::string at =
                std::string(series.mName) + ", killed before host step " + std::to_string(step);
            if (WIFEXITED(killed) && WEXITSTATUS(killed) == kSavedUnkilled)
                break; // past the save's last step
            if (!WIFSIGNALED(killed) || WTERMSIG(killed) != SIGKILL)
            {
                fail(at + ": the start ended with " + describe(killed));
                break;
            }
            // The folder holds each file complete or not at all.
            const fs::path profile = flash / kHome / "moonv.bin";
            const fs::path banner = flash / kHome / "banner.bin";
            const std::string profileBytes = bytesOf(profile);
            if (fs::exists(profile) && profileBytes.size() != kProfileBytes)
                fail(at + ": moonv.bin holds " + std::to_string(profileBytes.size()) + " bytes");
            if (series.mLater && profileBytes != savedProfile)
                fail(at + ": moonv.bin is not the complete save");
            if (fs::exists(banner) && bytesOf(banner) != savedBanner)
                fail(at + ": banner.bin is not the complete banner");

            const int next = runChild(disc, flash, 0);
            const int found = WIFEXITED(next) ? WEXITSTATUS(next) : -1;
            const bool allowed = series.mLater ? found == kFoundNamedSave
                                               : found == kFoundNewGame || found == kFoundUnusedSave;
            for (const auto& entry : fs::directory_iterator(flash / kHome))
                if (entry.path().extension() == ".nandtmp")
                    fail(at + ": the next start left " + entry.path().filename().string());
            if (!allowed)
                fail(at + ": the next start " +
                     (found == kFoundDamaged   ? std::string("showed flash error 7")
                      : found == kFoundNewGame ? std::string("lost the save: a new game")
                                               : "ended with " + describe(next)));
        }
        const std::uint32_t points = step - 1;
        std::printf("%s: %u kill points\n", series.mName, points);
        // The profile's 32 blocks alone are as many points.
        if (points < 32)
            fail(std::string(series.mName) + ": only " + std::to_string(points) + " kill points");
    }
    fs::remove_all(work);
    if (failures == 0)
        std::printf("every kill left a new game or the complete save\n");
    return failures == 0 ? 0 : 1;
}
