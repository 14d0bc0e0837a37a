#include "platform/nand/nand.h"

#include <cerrno>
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
// after the written ones has not been copied yet.
struct Staging
{
    std::string finalPath;
    std::string temporaryPath;
    int original = -1;
    bool failed = false;
};

struct Flash
{
    std::mutex mutex;
    std::string rootRequest; // as given; empty = default
    std::string root;        // canonical, once it exists
    bool rootReady = false;
    std::string reported; // the last root refused with a message
    std::deque<Answer> answers[kNandCallCount];
    std::int64_t freeBlocks = -1;
    std::int64_t freeInodes = -1;
    bool logging = false;
    std::vector<std::string> log;
    std::map<int, Staging> staging; // by host descriptor
    unsigned temporaryCount = 0;
};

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
        OSReport("nand: no flash root: %s\n", reason.c_str());
    else
        OSReport("nand: cannot use %s as the flash root: %s\n", wanted.c_str(), reason.c_str());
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

// Stats the host file of a flash path: kNandResultOk with `st` filled, or
// the failure.
std::int32_t statPath(const char* path, struct stat& st)
{
    std::string host;
    const std::int32_t r = hostPath(path, host);
    if (r != kNandResultOk)
        return r;
    return stat(host.c_str(), &st) == 0 ? kNandResultOk : fromErrno();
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
        if (!inUse)
            unlink(path.c_str());
    }
}

bool copyRange(int from, int to, off_t start, off_t end)
{
    char buffer[65536];
    while (start < end)
    {
        const ssize_t got = pread(from, buffer, std::size_t(std::min<off_t>(end - start, sizeof buffer)), start);
        if (got <= 0)
            return false;
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = pwrite(to, buffer + done, std::size_t(got - done), start + done);
            if (put <= 0)
                return false;
            done += put;
        }
        start += got;
    }
    return true;
}

// Copies the original's bytes beyond the temporary's end into it, so that the
// temporary holds what writing in place would have left. Caller holds the
// mutex.
bool completeTemporary(int fd, Staging& s)
{
    if (s.original < 0)
        return true;
    struct stat written, old;
    bool ok = fstat(fd, &written) == 0 && fstat(s.original, &old) == 0;
    if (ok && old.st_size > written.st_size)
        ok = copyRange(s.original, fd, written.st_size, old.st_size);
    ::close(s.original);
    s.original = -1;
    if (!ok)
        s.failed = true;
    return ok;
}

// Makes the descriptor write to a new temporary beside the file.
bool startStaging(NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found == f.staging.end())
        return false;
    Staging& s = found->second;
    if (!s.temporaryPath.empty())
        return true;
    const off_t position = lseek(info->hostFile, 0, SEEK_CUR);
    const std::string temporary = directoryOf(s.finalPath) + "/." + leafOf(s.finalPath) + "." +
                                  std::to_string(getpid()) + "." + std::to_string(++f.temporaryCount) +
                                  kTemporarySuffix;
    const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || position < 0)
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    s.original = dup(info->hostFile);
    s.temporaryPath = temporary;
    // Written from the start, the copy of the rest can wait for the close;
    // otherwise the whole file is copied first.
    bool ok = s.original >= 0 && (position == 0 || completeTemporary(fd, s));
    ok = ok && dup2(fd, info->hostFile) >= 0 && lseek(info->hostFile, position, SEEK_SET) >= 0;
    ::close(fd);
    if (!ok)
        s.failed = true;
    return ok;
}

// Brings a written file's temporary up to date before it is read or moved in.
bool settle(NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found == f.staging.end() || found->second.temporaryPath.empty())
        return true;
    return completeTemporary(info->hostFile, found->second);
}

std::int32_t closeFile(NANDFileInfo* info)
{
    Staging s;
    bool staged = false;
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        auto found = f.staging.find(info->hostFile);
        if (found != f.staging.end())
        {
            if (!found->second.temporaryPath.empty() && !found->second.failed)
                completeTemporary(info->hostFile, found->second);
            s = found->second;
            staged = !s.temporaryPath.empty();
            f.staging.erase(found);
        }
    }
    const int fd = info->hostFile;
    info->hostFile = -1;
    if (s.original >= 0)
        ::close(s.original);
    if (!staged)
        return ::close(fd) == 0 ? kNandResultOk : kNandResultFatal;
    bool ok = !s.failed && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
    {
        unlink(s.temporaryPath.c_str());
        return s.failed ? kNandResultOk : kNandResultFatal;
    }
    if (rename(s.temporaryPath.c_str(), s.finalPath.c_str()) != 0)
    {
        unlink(s.temporaryPath.c_str());
        return kNandResultFatal;
    }
    const int directory = open(directoryOf(s.finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0)
    {
        fsync(directory);
        ::close(directory);
    }
    return kNandResultOk;
}

void markFailed(NANDFileInfo* info)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    auto found = f.staging.find(info->hostFile);
    if (found != f.staging.end())
        found->second.failed = true;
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
    {
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        r = fd < 0 ? fromErrno() : kNandResultOk;
        if (fd >= 0)
            ::close(fd);
    }
    return logged(r, "NANDCreate(%s, 0x%02x, %u)", shown(path), permission, attribute);
}

std::int32_t NANDCreateDir(const char* path, std::uint8_t, std::uint8_t)
{
    std::int32_t r;
    if (takeResult(kNandCallAny, r))
        return logged(r, "NANDCreateDir(%s)", shown(path));
    std::string host;
    if ((r = hostPath(path, host)) == kNandResultOk)
        r = mkdir(host.c_str(), 0700) == 0 ? kNandResultOk : fromErrno();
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
    {
        removeLeftovers(host);
        // The file itself is only read: writes go to a temporary.
        int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0)
            r = fromErrno();
        else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            r = kNandResultInvalid;
        else if ((access & kNandAccessWrite) && ::access(host.c_str(), W_OK) != 0)
            r = fromErrno();
        if (r != kNandResultOk)
        {
            if (fd >= 0)
                ::close(fd);
        }
        else
        {
            info->hostFile = fd;
            info->access = access;
            if (access & kNandAccessWrite)
            {
                Flash& f = flash();
                std::lock_guard lock(f.mutex);
                f.staging[fd] = Staging{host, {}, -1, false};
            }
        }
    }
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
        return logged(r, "NANDWrite(%u)", length);
    if (!isOpen(info) || (!buffer && length))
        r = kNandResultInvalid;
    else if (!(info->access & kNandAccessWrite))
        r = kNandResultAccess;
    else if (!startStaging(info))
        r = kNandResultFatal;
    else
    {
        const std::uint32_t wanted = length - std::min(length, shortBy);
        std::uint32_t done = 0;
        while (done < wanted)
        {
            ssize_t put = ::write(info->hostFile, static_cast<const char*>(buffer) + done, wanted - done);
            if (put <= 0)
                break;
            done += std::uint32_t(put);
        }
        if (done < length)
            markFailed(info);
        r = done < wanted ? kNandResultFatal : std::int32_t(done);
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
        struct stat st;
        if (lstat(host.c_str(), &st) != 0)
            r = fromErrno();
        else
        {
            std::error_code ec;
            std::filesystem::remove_all(host, ec);
            r = ec ? kNandResultFatal : kNandResultOk;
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
    {
        Flash& f = flash();
        std::lock_guard lock(f.mutex);
        if (f.freeBlocks >= 0 && std::int64_t(blocks) > f.freeBlocks)
            bits |= kNandCheckHomeBlocks;
        if (f.freeInodes >= 0 && std::int64_t(inodes) > f.freeInodes)
            bits |= kNandCheckHomeInodes;
    }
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

void NANDTestSetCapacity(std::int64_t freeBlocks, std::int64_t freeInodes)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.freeBlocks = freeBlocks;
    f.freeInodes = freeInodes;
}

void NANDTestReset()
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    for (auto& queue : f.answers)
        queue.clear();
    f.freeBlocks = f.freeInodes = -1;
    f.log.clear();
    f.logging = false;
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
