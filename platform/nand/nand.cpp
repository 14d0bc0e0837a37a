#include "platform/nand/nand.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace
{

// The title's home directory below the flash root.
constexpr const char* kHomeDir = "/title/00010000/4d4f4f56/data";
constexpr const char* kTemporarySuffix = ".nandtmp";

struct Answer
{
    enum Kind
    {
        kResult,
        kShort,
        kCheckAnswer
    } kind;
    std::uint32_t value;
};

// A file opened for writing, once written: its descriptor now reads and
// writes the temporary; `original` is the file's old bytes while the part
// after the written ones has not been copied yet. A file created and not yet
// in place writes its creation's temporary from the start (`creates`).
// `failed`: a write failed or wrote short; `owed`: the last write was
// answered busy and not made. Either keeps what was written out of place.
struct Staging
{
    std::string finalPath;
    std::string temporaryPath;
    int original = -1;
    bool failed = false;
    bool creates = false;
    bool owed = false;
};

struct Flash
{
    std::mutex mutex;
    std::string rootRequest; // as given; empty = default
    std::string root;        // canonical, once it exists
    bool rootReady = false;
    std::string reported; // the last root refused with a message
    std::deque<Answer> answers[kNandCallCount];
    std::int64_t limitBlocks = -1; // the flash root's limit; negative: none
    std::int64_t limitEntries = -1;
    bool logging = false;
    std::vector<std::string> log;
    std::map<int, Staging> staging; // by host descriptor
    // Files created and not yet closed after opening them for writing: the
    // host path they will have, and the temporary that holds them until then.
    std::map<std::string, std::string> created;
    unsigned temporaryCount = 0;
};

// NANDTestKillAtHostStep: the step that kills, and the steps taken so far.
// Atomic, not under the mutex: steps are taken with it held and without.
std::atomic<std::uint32_t> gKillAtStep{0};
std::atomic<std::uint32_t> gStepsTaken{0};

// Never destroyed, so that calls made while the program exits still work.
Flash& flash()
{
    static Flash* f = new Flash;
    return *f;
}

// The user's home directory: $HOME when it is an absolute path, else the
// password database's entry. Empty when neither names one: a root relative
// to the working directory would move the saves with it.
std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    for (;;)
    {
        passwd entry;
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t(1) << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
            return found->pw_dir;
        return {};
    }
}

// Empty when there is no home directory to put it in.
std::string defaultRoot()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/engine/nand";
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/.local/share/engine/nand";
}

bool insideRoot(const std::string& root, const std::string& path)
{
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string canonical(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// Says once per root why it cannot be used; every call then fails.
void refuse(Flash& f, const std::string& wanted, const std::string& reason)
{
    if (f.reported == wanted)
        return;
    f.reported = wanted;
    if (wanted.empty())
        OSReport("flash: no flash root: %s\n", reason.c_str());
    else
        OSReport("flash: %s: cannot be the flash root: %s\n", wanted.c_str(), reason.c_str());
}

// Caller holds the mutex. Empty when the root cannot be made.
const std::string& root(Flash& f)
{
    if (!f.rootReady)
    {
        f.root.clear();
        const std::string wanted = f.rootRequest.empty() ? defaultRoot() : f.rootRequest;
        if (wanted.empty())
        {
            refuse(f, wanted,
                   "HOME is not set and the password database has no home directory for this user; "
                   "set XDG_DATA_HOME or HOME");
            return f.root;
        }
        std::error_code ec;
        std::filesystem::create_directories(wanted, ec);
        f.root = canonical(wanted);
        if (f.root.empty())
            refuse(f, wanted, ec ? ec.message() : std::strerror(errno));
        else if (access(f.root.c_str(), R_OK | W_OK | X_OK) != 0)
        {
            refuse(f, f.root, std::strerror(errno));
            f.root.clear();
        }
        else
        {
            std::filesystem::create_directories(f.root + kHomeDir, ec);
            if (ec)
            {
                refuse(f, f.root, "its home directory cannot be made: " + ec.message());
                f.root.clear();
            }
        }
        f.rootReady = !f.root.empty();
    }
    return f.root;
}

// The next queued answer for `call` (its own queue first, then the answers
// for any call, which are always results).
bool takeAnswer(eNandCall call, Answer& answer)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    for (eNandCall queue : {call, kNandCallAny})
    {
        if (!f.answers[queue].empty())
        {
            answer = f.answers[queue].front();
            f.answers[queue].pop_front();
            return true;
        }
        if (call == kNandCallAny)
            break;
    }
    return false;
}

bool takeResult(eNandCall call, std::int32_t& result, std::uint32_t* shortBy = nullptr)
{
    Answer answer;
    if (!takeAnswer(call, answer))
        return false;
    if (answer.kind == Answer::kShort && shortBy)
    {
        *shortBy = answer.value;
        return false;
    }
    result = std::int32_t(answer.value);
    return answer.kind == Answer::kResult;
}

std::int32_t logged(std::int32_t result, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::int32_t logged(std::int32_t result, const char* format, ...)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    if (!f.logging)
        return result;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    f.log.push_back(std::string(text) + " = " + std::to_string(result));
    return result;
}

const char* shown(const char* path)
{
    return path ? path : "(null)";
}

// Host path of a flash path: kNandResultOk and the path, or a failure.
std::int32_t hostPath(const char* path, std::string& out)
{
    if (!path || !*path)
        return kNandResultInvalid;
    std::string text = path[0] == '/' ? std::string(path + 1) : std::string(kHomeDir + 1) + "/" + path;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t slash = text.find('/', start);
        if (text.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return kNandResultInvalid;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string base;
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        base = root(f);
    }
    if (base.empty())
        return kNandResultFatal;
    std::size_t lastSlash = text.rfind('/');
    std::string leaf = lastSlash == std::string::npos ? text : text.substr(lastSlash + 1);
    if (leaf.empty() || leaf == ".")
        return kNandResultInvalid;
    std::string parent =
        canonical(lastSlash == std::string::npos ? base : base + "/" + text.substr(0, lastSlash));
    if (parent.empty())
        return kNandResultNoEntry;
    if (!insideRoot(base, parent))
        return kNandResultInvalid;
    out = parent + "/" + leaf;
    struct stat st;
    if (lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        std::string target = canonical(out);
        if (target.empty() || !insideRoot(base, target))
            return kNandResultInvalid;
    }
    return kNandResultOk;
}

std::int32_t fromErrno()
{
    switch (errno)
    {
    case ENOENT:
    case ENOTDIR:
        return kNandResultNoEntry;
    case EEXIST:
        return kNandResultExists;
    case EISDIR:
    case EINVAL:
        return kNandResultInvalid;
    case EACCES:
    case EPERM:
        return kNandResultAccess;
    default:
        return kNandResultFatal;
    }
}

// Called before every host call that changes the flash folder (creating,
// writing a block, syncing, renaming, removing), the removal of a killed
// process's leftovers aside: the test hook's kill point.
void hostStep()
{
    const std::uint32_t killAt = gKillAtStep.load();
    if (killAt != 0 && gStepsTaken.fetch_add(1) + 1 == killAt)
        raise(SIGKILL);
}

std::int64_t blocksFor(std::int64_t bytes)
{
    return (bytes + kNandBlockSize - 1) / kNandBlockSize;
}

// The flash root and its limit, taken under the mutex for use without it.
struct Room
{
    std::string root;
    std::int64_t limitBlocks = -1;
    std::int64_t limitEntries = -1;
};

Room roomOf(Flash& f)
{
    return Room{f.root, f.limitBlocks, f.limitEntries};
}

Room currentRoom()
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    return roomOf(f);
}

// What the flash root holds: its files' blocks (their sizes rounded up to
// whole blocks, as the console counts them), its entries (files and
// directories below it), and its largest file.
struct Usage
{
    std::int64_t blocks = 0;
    std::int64_t entries = 0;
    bool holdsFiles = false;
    std::int64_t largestBlocks = 0;
    std::string largest; // host path; empty when no file takes a block
};

Usage usageOf(const std::string& root)
{
    Usage usage;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        ++usage.entries;
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::int64_t blocks = blocksFor(st.st_size);
        usage.blocks += blocks;
        usage.holdsFiles = true;
        if (blocks > usage.largestBlocks)
        {
            usage.largestBlocks = blocks;
            usage.largest = it->path().string();
        }
    }
    return usage;
}

// Whether `blocks` and `entries` more fit within the root's limit; the
// host's own free room is the host's to enforce.
bool withinLimit(const Room& room, std::int64_t blocks, std::int64_t entries)
{
    if ((room.limitBlocks < 0 || blocks <= 0) && (room.limitEntries < 0 || entries <= 0))
        return true;
    const Usage used = usageOf(room.root);
    return (room.limitBlocks < 0 || used.blocks + blocks <= room.limitBlocks) &&
           (room.limitEntries < 0 || used.entries + entries <= room.limitEntries);
}

// " (the flash folder's limit: ...)" when a limit is set.
std::string limitNote(const Room& room)
{
    if (room.limitBlocks < 0 && room.limitEntries < 0)
        return {};
    std::string note = " (the flash folder's limit: ";
    if (room.limitBlocks >= 0)
        note += std::to_string(room.limitBlocks) + " blocks";
    if (room.limitEntries >= 0)
        note +=
            std::string(room.limitBlocks >= 0 ? ", " : "") + std::to_string(room.limitEntries) + " entries";
    return note + ")";
}

// Says in one line what the host refused for a file, and gives the flash
// result for it. Refusals a caller expects (no such file, one that exists)
// are answers, not reported.
std::int32_t hostRefused(const std::string& host, const char* doing, int error)
{
    const std::string why =
        std::strerror(error) + (error == ENOSPC ? limitNote(currentRoom()) : std::string());
    OSReport("flash: %s: cannot %s: %s\n", host.c_str(), doing, why.c_str());
    errno = error;
    return fromErrno();
}

bool expectedRefusal(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EEXIST;
}

// Writes `length` bytes at `at` a block at a time, so that a kill point can
// fall between any two blocks of a file, and within the root's limit. The
// bytes written; fewer with errno set when the host or the limit refused.
std::size_t putBytes(int fd, const char* data, std::size_t length, off_t at, const Room& room)
{
    std::size_t done = 0;
    while (done < length)
    {
        const std::size_t piece = std::min<std::size_t>(length - done, kNandBlockSize);
        struct stat st;
        if (room.limitBlocks >= 0 && fstat(fd, &st) == 0)
        {
            const std::int64_t end = std::int64_t(at) + std::int64_t(done + piece);
            const std::int64_t grows =
                blocksFor(std::max<std::int64_t>(end, st.st_size)) - blocksFor(st.st_size);
            if (!withinLimit(room, grows, 0))
            {
                errno = ENOSPC;
                break;
            }
        }
        hostStep();
        const ssize_t put = pwrite(fd, data + done, piece, at + off_t(done));
        if (put <= 0)
        {
            if (put == 0)
                errno = EIO;
            break;
        }
        done += std::size_t(put);
    }
    return done;
}

// The temporary that holds a created file not yet in place; empty when the
// file is not one.
std::string createdTemporary(const std::string& host)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto created = f.created.find(host);
    return created == f.created.end() ? std::string() : created->second;
}

// Stats the host file of a flash path: kNandResultOk with `st` filled, or
// the failure.
std::int32_t statPath(const char* path, struct stat& st)
{
    std::string host;
    const std::int32_t r = hostPath(path, host);
    if (r != kNandResultOk)
        return r;
    const std::string temporary = createdTemporary(host);
    return stat((temporary.empty() ? host : temporary).c_str(), &st) == 0 ? kNandResultOk : fromErrno();
}

bool isOpen(const NANDFileInfo* info)
{
    return info && info->hostFile >= 0;
}

std::string directoryOf(const std::string& host)
{
    return host.substr(0, host.rfind('/'));
}

std::string leafOf(const std::string& host)
{
    return host.substr(host.rfind('/') + 1);
}

// The name of a new temporary beside a file. Caller holds the mutex.
std::string temporaryFor(Flash& f, const std::string& host)
{
    return directoryOf(host) + "/." + leafOf(host) + "." + std::to_string(getpid()) + "." +
           std::to_string(++f.temporaryCount) + kTemporarySuffix;
}

// Removes the temporaries of `host` that no open file of this process is
// writing: what a process ended before closing left behind.
void removeLeftovers(const std::string& host)
{
    const std::string prefix = "." + leafOf(host) + ".";
    const std::string directory = directoryOf(host);
    std::vector<std::string> stale;
    if (DIR* dir = opendir(directory.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > prefix.size() + std::strlen(kTemporarySuffix) && name.compare(0, prefix.size(), prefix) == 0 &&
                name.compare(name.size() - std::strlen(kTemporarySuffix), std::string::npos, kTemporarySuffix) == 0)
                stale.push_back(directory + "/" + name);
        }
        closedir(dir);
    }
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    for (const std::string& path : stale)
    {
        bool inUse = false;
        for (const auto& [fd, s] : f.staging)
            inUse = inUse || s.temporaryPath == path;
        for (const auto& [finalPath, temporary] : f.created)
            inUse = inUse || temporary == path;
        if (!inUse)
            unlink(path.c_str());
    }
}

// 0, or the host's error.
int copyRange(int from, int to, off_t start, off_t end, const Room& room)
{
    char buffer[65536];
    while (start < end)
    {
        const ssize_t got = pread(from, buffer, std::size_t(std::min<off_t>(end - start, sizeof buffer)), start);
        if (got <= 0)
            return got < 0 ? errno : EIO;
        if (putBytes(to, buffer, std::size_t(got), start, room) < std::size_t(got))
            return errno;
        start += got;
    }
    return 0;
}

// Copies the original's bytes beyond the temporary's end into it, so that the
// temporary holds what writing in place would have left: 0, or the host's
// error. Caller holds the mutex.
int completeTemporary(int fd, Staging& s, const Room& room)
{
    if (s.original < 0)
        return 0;
    struct stat written, old;
    int error = fstat(fd, &written) == 0 && fstat(s.original, &old) == 0 ? 0 : errno;
    if (error == 0 && old.st_size > written.st_size)
        error = copyRange(s.original, fd, written.st_size, old.st_size, room);
    ::close(s.original);
    s.original = -1;
    return error;
}

// Makes the descriptor write to a new temporary beside the file (a created
// file's descriptor writes its own from the open): 0, or the host's error,
// which the close then discards the temporary for.
int startStaging(NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found == f.staging.end())
        return EBADF;
    Staging& s = found->second;
    if (!s.temporaryPath.empty())
        return 0;
    const Room room = roomOf(f);
    const off_t position = lseek(info->hostFile, 0, SEEK_CUR);
    const std::string temporary = temporaryFor(f, s.finalPath);
    int fd = -1;
    int error = 0;
    if (!withinLimit(room, 0, 1))
        error = ENOSPC;
    else
    {
        hostStep();
        fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = fd < 0 || position < 0 ? errno : 0;
    }
    if (error != 0)
    {
        if (fd >= 0)
            ::close(fd);
        s.failed = true;
        return error;
    }
    s.original = dup(info->hostFile);
    s.temporaryPath = temporary;
    // Written from the start, the copy of the rest can wait for the close;
    // otherwise the whole file is copied first.
    error = s.original < 0 ? errno : position == 0 ? 0 : completeTemporary(fd, s, room);
    if (error == 0 && (dup2(fd, info->hostFile) < 0 || lseek(info->hostFile, position, SEEK_SET) < 0))
        error = errno;
    ::close(fd);
    if (error != 0)
        s.failed = true;
    return error;
}

// Brings a written file's temporary up to date before it is read or moved in.
bool settle(NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found == f.staging.end() || found->second.temporaryPath.empty())
        return true;
    if (completeTemporary(info->hostFile, found->second, roomOf(f)) == 0)
        return true;
    found->second.failed = true;
    return false;
}

// Moves a written file's temporary into place: synced, renamed over the
// file, the directory synced. A write that failed has said so: its
// temporary goes, and the file keeps its old bytes; a created file stays as
// NANDCreate made it, empty and not in the folder, as after a process that
// ended with it open (so that it can still be deleted, or written again).
std::int32_t closeFile(NANDFileInfo* info)
{
    Staging s;
    bool staged = false;
    bool deleted = false;    // a created file deleted while open
    bool unfinished = false; // a write failed or was not made
    int error = 0;
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        auto found = f.staging.find(info->hostFile);
        if (found != f.staging.end())
        {
            unfinished = found->second.failed || found->second.owed;
            if (!found->second.temporaryPath.empty() && !unfinished)
                error = completeTemporary(info->hostFile, found->second, roomOf(f));
            s = found->second;
            staged = !s.temporaryPath.empty();
            f.staging.erase(found);
            if (s.creates)
            {
                auto created = f.created.find(s.finalPath);
                deleted = created == f.created.end() || created->second != s.temporaryPath;
                bool emptied = false;
                if (!deleted && unfinished)
                {
                    // Emptied while no other descriptor can open it for
                    // writing; one that cannot be emptied goes.
                    hostStep();
                    emptied = ftruncate(info->hostFile, 0) == 0;
                    staged = !emptied;
                }
                if (!deleted && !emptied)
                    f.created.erase(created);
            }
        }
    }
    const int fd = info->hostFile;
    info->hostFile = -1;
    if (s.original >= 0)
        ::close(s.original);
    if (!staged)
        return ::close(fd) == 0 ? kNandResultOk : kNandResultFatal;
    const char* doing = "write";
    if (error == 0 && !unfinished && !deleted)
    {
        hostStep();
        if (fsync(fd) != 0)
            error = errno;
        doing = "sync";
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && !unfinished && !deleted)
    {
        hostStep();
        if (rename(s.temporaryPath.c_str(), s.finalPath.c_str()) == 0)
        {
            hostStep();
            const int directory = open(directoryOf(s.finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory >= 0)
            {
                fsync(directory);
                ::close(directory);
            }
            return kNandResultOk;
        }
        error = errno;
        doing = "put in place";
    }
    hostStep();
    unlink(s.temporaryPath.c_str());
    return unfinished || deleted ? kNandResultOk : hostRefused(s.finalPath, doing, error);
}

// The host path a descriptor open for writing will replace; empty when it is
// not open for writing.
std::string finalPathOf(const NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    return found == f.staging.end() ? std::string() : found->second.finalPath;
}

enum class eWritten
{
    whole,  // made in full
    failed, // failed or short
    owed,   // answered busy: not made, and the caller may try it again
};

// What became of a write, for the close: a failed one keeps the file out of
// place for good, a busy one until a later write is made in full.
void noteWrite(NANDFileInfo* info, eWritten written)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found == f.staging.end())
        return;
    Staging& s = found->second;
    if (written == eWritten::failed)
        s.failed = true;
    s.owed = written == eWritten::owed;
}

// Whether writing `length` bytes at `at` would leave a file in place as it
// is: they lie within it and equal its bytes there. Such a write needs no
// temporary, so a rewrite of an unchanged file takes no room and no host
// step, as a write in place would not. False once the descriptor writes a
// temporary (a created file's from the start).
bool rewritesItsOwnBytes(const NANDFileInfo* info, const char* data, std::size_t length, off_t at)
{
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        auto found = f.staging.find(info->hostFile);
        if (found == f.staging.end() || !found->second.temporaryPath.empty())
            return false;
    }
    if (at < 0)
        return false;
    char buffer[65536];
    std::size_t done = 0;
    while (done < length)
    {
        const std::size_t piece = std::min(length - done, sizeof buffer);
        const ssize_t got = pread(info->hostFile, buffer, piece, at + off_t(done));
        if (got <= 0 || std::memcmp(buffer, data + done, std::size_t(got)) != 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// A new file comes into being as the temporary a write to it would make: its
// name appears only when the file is first closed after opening it for
// writing, complete, so a process that ends before leaves no file.
std::int32_t createFile(const std::string& host)
{
    struct stat st;
    if (!createdTemporary(host).empty() || lstat(host.c_str(), &st) == 0)
        return kNandResultExists;
    if (errno != ENOENT)
        return expectedRefusal(errno) ? fromErrno() : hostRefused(host, "create", errno);
    if (!withinLimit(currentRoom(), 0, 1))
        return hostRefused(host, "create", ENOSPC);
    Flash& f = flash();
    std::string temporary;
    {
        std::lock_guard lock(f.mutex);
        temporary = temporaryFor(f, host);
    }
    hostStep();
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return expectedRefusal(errno) ? fromErrno() : hostRefused(host, "create", errno);
    ::close(fd);
    std::lock_guard lock(f.mutex);
    if (!f.created.emplace(host, temporary).second)
    {
        // Created by another thread meanwhile.
        unlink(temporary.c_str());
        return kNandResultExists;
    }
    return kNandResultOk;
}

std::int32_t openFile(const std::string& host, NANDFileInfo* info, std::uint8_t access)
{
    removeLeftovers(host);
    const bool writes = (access & kNandAccessWrite) != 0;
    std::string temporary; // a created file's, not yet in place
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        if (auto created = f.created.find(host); created != f.created.end())
        {
            temporary = created->second;
            for (const auto& [fd, s] : f.staging)
                if (writes && s.temporaryPath == temporary)
                    return kNandResultBusy; // one writer makes a new file
        }
    }
    // A file in place is only read: writes go to a temporary. A created
    // file's descriptor writes its temporary.
    const bool writesCreated = writes && !temporary.empty();
    const int fd =
        open((temporary.empty() ? host : temporary).c_str(), (writesCreated ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct stat st;
    std::int32_t r = kNandResultOk;
    if (fd < 0)
        r = expectedRefusal(errno) ? fromErrno() : hostRefused(host, "open", errno);
    else if (fstat(fd, &st) != 0)
        r = hostRefused(host, "open", errno);
    else if (!S_ISREG(st.st_mode))
    {
        OSReport("flash: %s: cannot open: not a file (%s)\n", host.c_str(),
                 S_ISDIR(st.st_mode) ? "a directory" : "not a regular file");
        r = kNandResultInvalid;
    }
    else if (writes && temporary.empty() && ::access(host.c_str(), W_OK) != 0)
        r = hostRefused(host, "open for writing", errno);
    if (r != kNandResultOk)
    {
        if (fd >= 0)
            ::close(fd);
        return r;
    }
    info->hostFile = fd;
    info->access = access;
    if (writes)
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        f.staging[fd] = Staging{host, writesCreated ? temporary : std::string(), -1, false, writesCreated};
    }
    return kNandResultOk;
}

// NANDCheck's measure: the host's free room below the flash root (in whole
// blocks of 16,384 bytes, and its free file entries when the host counts
// them), within the root's limit when one is set, against what the request
// needs here. A write that changes a file stages a whole copy of it beside
// the old one until the close, one file at a time, so the request needs
// room for its files and for the largest copy, with one entry for it: a
// copy of the files asked for (which files their blocks make up is not
// known, so as big as all of them) or of the largest file the flash holds,
// whichever is bigger. A check of nothing new over files so asks for the
// room to rewrite them; one on an empty flash always fits.
std::int32_t measureRoom(std::uint32_t blocks, std::uint32_t entries, std::uint32_t& bits)
{
    Room room;
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        root(f);
        room = roomOf(f);
    }
    if (room.root.empty())
        return kNandResultFatal;
    struct statvfs host;
    if (statvfs(room.root.c_str(), &host) != 0)
        return hostRefused(room.root, "measure the free room of", errno);
    std::int64_t freeBlocks = std::int64_t(host.f_bavail) * std::int64_t(host.f_frsize) / kNandBlockSize;
    std::int64_t freeEntries = host.f_files == 0 ? INT64_MAX : std::int64_t(host.f_favail);
    const Usage used = usageOf(room.root);
    if (room.limitBlocks >= 0)
        freeBlocks = std::min(freeBlocks, std::max<std::int64_t>(0, room.limitBlocks - used.blocks));
    if (room.limitEntries >= 0)
        freeEntries = std::min(freeEntries, std::max<std::int64_t>(0, room.limitEntries - used.entries));
    const bool copiesAsked = std::int64_t(blocks) >= used.largestBlocks;
    const std::int64_t neededBlocks =
        std::int64_t(blocks) + (copiesAsked ? std::int64_t(blocks) : used.largestBlocks);
    const bool rewrites = blocks > 0 || entries > 0 || used.holdsFiles;
    const std::int64_t neededEntries = std::int64_t(entries) + (rewrites ? 1 : 0);
    bits = 0;
    if (neededBlocks > freeBlocks)
    {
        bits |= kNandCheckHomeBlocks;
        const std::string asked = blocks > 0 ? std::to_string(blocks) + " blocks of 16,384 bytes and " : "";
        OSReport("flash: %s: no room for %sa copy to rewrite %s through (%lld blocks): %lld free%s\n",
                 room.root.c_str(), asked.c_str(), copiesAsked ? "them" : used.largest.c_str(),
                 static_cast<long long>(neededBlocks), static_cast<long long>(freeBlocks),
                 limitNote(room).c_str());
    }
    if (neededEntries > freeEntries)
    {
        bits |= kNandCheckHomeInodes;
        const std::string asked = entries > 0 ? std::to_string(entries) + " file entries and the copy's (" +
                                                    std::to_string(neededEntries) + " entries)"
                                              : std::string("a copy's file entry");
        OSReport("flash: %s: no room for %s: %lld free%s\n", room.root.c_str(), asked.c_str(),
                 static_cast<long long>(freeEntries), limitNote(room).c_str());
    }
    return kNandResultOk;
}

void storeUnits(std::uint8_t* out, const char16_t* text)
{
    for (int i = 0; text && i < kNandBannerTextUnits && text[i] != 0; ++i)
    {
        out[2 * i] = std::uint8_t(std::uint16_t(text[i]) >> 8);
        out[2 * i + 1] = std::uint8_t(text[i]);
    }
}

} // namespace

std::int32_t NANDCreate(const char* path, std::uint8_t permission, std::uint8_t attribute)
{
    std::int32_t r;
    if (takeResult(kNandCallCreate, r))
        return logged(r, "NANDCreate(%s, 0x%02x, %u)", shown(path), permission, attribute);
    std::string host;
    if ((r = hostPath(path, host)) == kNandResultOk)
        r = createFile(host);
    return logged(r, "NANDCreate(%s, 0x%02x, %u)", shown(path), permission, attribute);
}

std::int32_t NANDCreateDir(const char* path, std::uint8_t, std::uint8_t)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return logged(r, "NANDCreateDir(%s)", shown(path));
    std::string host;
    if ((r = hostPath(path, host)) == kNandResultOk)
    {
        if (!createdTemporary(host).empty())
            r = kNandResultExists;
        else if (!withinLimit(currentRoom(), 0, 1))
            r = hostRefused(host, "make the directory", ENOSPC);
        else
        {
            hostStep();
            r = mkdir(host.c_str(), 0700) == 0 ? kNandResultOk
                : expectedRefusal(errno)       ? fromErrno()
                                               : hostRefused(host, "make the directory", errno);
        }
    }
    return logged(r, "NANDCreateDir(%s)", shown(path));
}

std::int32_t NANDOpen(const char* path, NANDFileInfo* info, std::uint8_t access)
{
    std::int32_t r;
    if (takeResult(kNandCallOpen, r))
        return logged(r, "NANDOpen(%s, %u)", shown(path), access);
    std::string host;
    if (!info || (access & kNandAccessReadWrite) == 0)
        r = kNandResultInvalid;
    else if ((r = hostPath(path, host)) == kNandResultOk)
        r = openFile(host, info, access);
    return logged(r, "NANDOpen(%s, %u)", shown(path), access);
}

std::int32_t NANDClose(NANDFileInfo* info)
{
    std::int32_t r;
    if (takeResult(kNandCallClose, r))
        return logged(r, "NANDClose()");
    r = isOpen(info) ? closeFile(info) : kNandResultInvalid;
    return logged(r, "NANDClose()");
}

std::int32_t NANDRead(NANDFileInfo* info, void* buffer, std::uint32_t length)
{
    std::int32_t r;
    std::uint32_t shortBy = 0;
    if (takeResult(kNandCallRead, r, &shortBy))
        return logged(r, "NANDRead(%u)", length);
    if (!isOpen(info) || (!buffer && length))
        r = kNandResultInvalid;
    else if (!(info->access & kNandAccessRead))
        r = kNandResultAccess;
    else if (!settle(info))
        r = kNandResultFatal;
    else
    {
        const std::uint32_t wanted = length - std::min(length, shortBy);
        std::uint32_t done = 0;
        bool failed = false;
        while (done < wanted)
        {
            ssize_t got = ::read(info->hostFile, static_cast<char*>(buffer) + done, wanted - done);
            if (got <= 0)
            {
                failed = got < 0;
                break;
            }
            done += std::uint32_t(got);
        }
        r = failed ? kNandResultFatal : std::int32_t(done);
    }
    return logged(r, "NANDRead(%u)", length);
}

std::int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, std::uint32_t length, NANDCallback callback,
                           NANDCommandBlock* block)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return logged(r, "NANDReadAsync(%u)", length);
    if (!isOpen(info))
        return logged(kNandResultInvalid, "NANDReadAsync(%u)", length);
    std::int32_t result = NANDRead(info, buffer, length);
    if (callback)
        callback(result, block);
    return logged(kNandResultOk, "NANDReadAsync(%u)", length);
}

std::int32_t NANDWrite(NANDFileInfo* info, const void* buffer, std::uint32_t length)
{
    std::int32_t r;
    std::uint32_t shortBy = 0;
    if (takeResult(kNandCallWrite, r, &shortBy))
    {
        // A write that was not made: the close must not put in place a file
        // that lacks it, as after a real write that failed.
        if (isOpen(info) && r != std::int32_t(length))
            noteWrite(info, r == kNandResultAllocFailed || r == kNandResultBusy ? eWritten::owed
                                                                                : eWritten::failed);
        return logged(r, "NANDWrite(%u)", length);
    }
    if (!isOpen(info) || (!buffer && length))
        r = kNandResultInvalid;
    else if (!(info->access & kNandAccessWrite))
        r = kNandResultAccess;
    else
    {
        const char* data = static_cast<const char*>(buffer);
        const std::uint32_t wanted = length - std::min(length, shortBy);
        const off_t position = lseek(info->hostFile, 0, SEEK_CUR);
        if (rewritesItsOwnBytes(info, data, wanted, position))
        {
            lseek(info->hostFile, position + off_t(wanted), SEEK_SET);
            noteWrite(info, wanted < length ? eWritten::failed : eWritten::whole);
            r = std::int32_t(wanted);
        }
        else if (const int refused = startStaging(info))
            r = hostRefused(finalPathOf(info), "write", refused);
        else
        {
            const std::size_t done = putBytes(info->hostFile, data, wanted, position, currentRoom());
            const int error = errno;
            lseek(info->hostFile, position + off_t(done), SEEK_SET);
            noteWrite(info, done < length ? eWritten::failed : eWritten::whole);
            r = done < wanted ? hostRefused(finalPathOf(info), "write", error) : std::int32_t(done);
        }
    }
    return logged(r, "NANDWrite(%u)", length);
}

std::int32_t NANDSeek(NANDFileInfo* info, std::int32_t offset, std::int32_t whence)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return r;
    if (!isOpen(info) || whence < kNandSeekSet || whence > kNandSeekEnd)
        return kNandResultInvalid;
    if (!settle(info))
        return kNandResultFatal;
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return lseek(info->hostFile, offset, origins[whence]) < 0 ? kNandResultInvalid : kNandResultOk;
}

std::int32_t NANDTell(NANDFileInfo* info, std::uint32_t* position)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return r;
    if (!isOpen(info) || !position)
        return kNandResultInvalid;
    off_t at = lseek(info->hostFile, 0, SEEK_CUR);
    if (at < 0)
        return kNandResultFatal;
    *position = std::uint32_t(at);
    return kNandResultOk;
}

std::int32_t NANDGetLength(NANDFileInfo* info, std::uint32_t* length)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return r;
    struct stat st;
    if (!isOpen(info) || !length)
        return kNandResultInvalid;
    if (!settle(info) || fstat(info->hostFile, &st) != 0)
        return kNandResultFatal;
    *length = std::uint32_t(st.st_size);
    return kNandResultOk;
}

std::int32_t NANDGetType(const char* path, std::uint8_t* type)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return r;
    if (!type)
        return kNandResultInvalid;
    struct stat st;
    if ((r = statPath(path, st)) != kNandResultOk)
        return r;
    if (S_ISDIR(st.st_mode))
        *type = kNandTypeDirectory;
    else if (S_ISREG(st.st_mode))
        *type = kNandTypeFile;
    else
        return kNandResultInvalid;
    return kNandResultOk;
}

std::int32_t NANDGetStatus(const char* path, NANDStatus* status)
{
    std::int32_t r;
    if (takeResult(kNandCallGetStatus, r))
        return logged(r, "NANDGetStatus(%s)", shown(path));
    struct stat st;
    if (!status)
        r = kNandResultInvalid;
    else if ((r = statPath(path, st)) == kNandResultOk)
    {
        status->ownerId = 0;
        status->groupId = 0;
        status->attribute = 0;
        status->permission = (st.st_mode & S_IWUSR) ? 0x30 : 0x10;
    }
    return logged(r, "NANDGetStatus(%s)", shown(path));
}

std::int32_t NANDDelete(const char* path)
{
    std::int32_t r;
    if (takeResult(kNandCallDelete, r))
        return logged(r, "NANDDelete(%s)", shown(path));
    std::string host;
    if ((r = hostPath(path, host)) == kNandResultOk)
    {
        std::string temporary;
        {
            Flash& f = flash();
            std::lock_guard lock(f.mutex);
            if (auto created = f.created.find(host); created != f.created.end())
            {
                temporary = created->second;
                f.created.erase(created);
            }
        }
        struct stat st;
        if (!temporary.empty())
        {
            hostStep();
            unlink(temporary.c_str());
        }
        else if (lstat(host.c_str(), &st) != 0)
            r = fromErrno();
        else
        {
            hostStep();
            std::error_code ec;
            std::filesystem::remove_all(host, ec);
            r = ec ? hostRefused(host, "delete", ec.value()) : kNandResultOk;
        }
    }
    return logged(r, "NANDDelete(%s)", shown(path));
}

std::int32_t NANDCheck(std::uint32_t blocks, std::uint32_t inodes, std::uint32_t* answer)
{
    Answer queued;
    std::int32_t r = kNandResultOk;
    std::uint32_t bits = 0;
    if (takeAnswer(kNandCallCheck, queued) && queued.kind != Answer::kShort)
    {
        if (queued.kind == Answer::kResult)
            r = std::int32_t(queued.value);
        else
            bits = queued.value;
    }
    else
        r = measureRoom(blocks, inodes, bits);
    if (r == kNandResultOk)
    {
        if (!answer)
            r = kNandResultInvalid;
        else
            *answer = bits;
    }
    return logged(r, "NANDCheck(%u, %u) answer 0x%x", blocks, inodes, r == kNandResultOk ? bits : 0u);
}

std::int32_t NANDGetHomeDir(char* path)
{
    if (!path)
        return kNandResultInvalid;
    static_assert(sizeof(kHomeDir) <= kNandMaxPath);
    std::snprintf(path, kNandMaxPath, "%s", kHomeDir);
    return kNandResultOk;
}

void NANDInitBanner(NANDBanner* banner, std::uint32_t flags, const char16_t* title, const char16_t* comment)
{
    if (!banner)
        return;
    std::memset(banner, 0, sizeof *banner);
    std::memcpy(banner->head + kNandBannerSignatureOffset, "WIBN", 4);
    for (int i = 0; i < 4; ++i)
        banner->head[kNandBannerFlagsOffset + i] = std::uint8_t(flags >> (24 - 8 * i));
    storeUnits(banner->head + kNandBannerTitleOffset, title);
    storeUnits(banner->head + kNandBannerCommentOffset, comment);
}

void NANDSetUserData(NANDCommandBlock* block, void* data)
{
    if (block)
        block->userData = data;
}

void* NANDGetUserData(const NANDCommandBlock* block)
{
    return block ? block->userData : nullptr;
}

void NANDSetRootDirectory(const char* directory)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.rootRequest = directory ? directory : "";
    f.rootReady = false;
    f.reported.clear();
}

const char* NANDGetRootDirectory()
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    root(f);
    return f.root.c_str();
}

void NANDTestQueueResult(eNandCall call, std::int32_t result, int times)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    for (int i = 0; i < times; ++i)
        f.answers[call].push_back({Answer::kResult, std::uint32_t(result)});
}

void NANDTestQueueShort(eNandCall call, std::uint32_t bytes)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.answers[call].push_back({Answer::kShort, bytes});
}

void NANDTestQueueCheckAnswer(std::uint32_t answer)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.answers[kNandCallCheck].push_back({Answer::kCheckAnswer, answer});
}

void NANDHostSetFlashLimit(std::int64_t blocks, std::int64_t entries)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.limitBlocks = blocks;
    f.limitEntries = entries;
}

void NANDTestKillAtHostStep(std::uint32_t step)
{
    gKillAtStep.store(0);
    gStepsTaken.store(0);
    gKillAtStep.store(step);
}

void NANDTestReset()
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    for (auto& queue : f.answers)
        queue.clear();
    f.limitBlocks = f.limitEntries = -1;
    f.created.clear();
    f.log.clear();
    f.logging = false;
    gKillAtStep.store(0);
}

void NANDTestSetLogging(bool on)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.logging = on;
}

std::vector<std::string> NANDTestTakeLog()
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    return std::move(f.log);
}
