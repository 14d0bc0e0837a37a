#include "platform/nand/nand.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace
{

struct Flash
{
    std::mutex mutex;
    std::string rootRequest; // as given; empty = default
    std::string root;        // canonical, once it exists
    bool rootReady = false;
    std::string reported; // the last root refused with a message
    bool hasForced = false;
    std::int32_t forced = 0;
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
        f.rootReady = !f.root.empty();
    }
    return f.root;
}

// The forced result, if one is pending (it is used up).
bool takeForced(std::int32_t& result)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    if (!f.hasForced)
        return false;
    result = f.forced;
    f.hasForced = false;
    return true;
}

// Host path of a flash path: kNandResultOk and the path, or a failure.
std::int32_t hostPath(const char* path, std::string& out)
{
    if (!path || !*path || path[0] == '/')
        return kNandResultInvalid;
    std::string text = path;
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

} // namespace

std::int32_t NANDCreate(const char* path, std::uint8_t, std::uint8_t)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    std::string host;
    if ((r = hostPath(path, host)) != kNandResultOk)
        return r;
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fromErrno();
    ::close(fd);
    return kNandResultOk;
}

std::int32_t NANDCreateDir(const char* path, std::uint8_t, std::uint8_t)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    std::string host;
    if ((r = hostPath(path, host)) != kNandResultOk)
        return r;
    return mkdir(host.c_str(), 0700) == 0 ? kNandResultOk : fromErrno();
}

std::int32_t NANDOpen(const char* path, NANDFileInfo* info, std::uint8_t access)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!info || (access & kNandAccessReadWrite) == 0)
        return kNandResultInvalid;
    std::string host;
    if ((r = hostPath(path, host)) != kNandResultOk)
        return r;
    int flags = access == kNandAccessReadWrite ? O_RDWR : access == kNandAccessWrite ? O_WRONLY : O_RDONLY;
    int fd = open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return fromErrno();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return kNandResultInvalid;
    }
    info->hostFile = fd;
    info->access = access;
    return kNandResultOk;
}

std::int32_t NANDClose(NANDFileInfo* info)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!isOpen(info))
        return kNandResultInvalid;
    ::close(info->hostFile);
    info->hostFile = -1;
    return kNandResultOk;
}

std::int32_t NANDRead(NANDFileInfo* info, void* buffer, std::uint32_t length)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!isOpen(info) || (!buffer && length))
        return kNandResultInvalid;
    if (!(info->access & kNandAccessRead))
        return kNandResultAccess;
    std::uint32_t done = 0;
    while (done < length)
    {
        ssize_t got = ::read(info->hostFile, static_cast<char*>(buffer) + done, length - done);
        if (got < 0)
            return kNandResultFatal;
        if (got == 0)
            break;
        done += std::uint32_t(got);
    }
    return std::int32_t(done);
}

std::int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, std::uint32_t length, NANDCallback callback,
                           NANDCommandBlock* block)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!isOpen(info))
        return kNandResultInvalid;
    std::int32_t result = NANDRead(info, buffer, length);
    if (callback)
        callback(result, block);
    return kNandResultOk;
}

std::int32_t NANDWrite(NANDFileInfo* info, const void* buffer, std::uint32_t length)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!isOpen(info) || (!buffer && length))
        return kNandResultInvalid;
    if (!(info->access & kNandAccessWrite))
        return kNandResultAccess;
    std::uint32_t done = 0;
    while (done < length)
    {
        ssize_t put = ::write(info->hostFile, static_cast<const char*>(buffer) + done, length - done);
        if (put <= 0)
            return kNandResultFatal;
        done += std::uint32_t(put);
    }
    return std::int32_t(done);
}

std::int32_t NANDSeek(NANDFileInfo* info, std::int32_t offset, std::int32_t whence)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    if (!isOpen(info) || whence < kNandSeekSet || whence > kNandSeekEnd)
        return kNandResultInvalid;
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return lseek(info->hostFile, offset, origins[whence]) < 0 ? kNandResultInvalid : kNandResultOk;
}

std::int32_t NANDTell(NANDFileInfo* info, std::uint32_t* position)
{
    std::int32_t r;
    if (takeForced(r))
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
    if (takeForced(r))
        return r;
    struct stat st;
    if (!isOpen(info) || !length)
        return kNandResultInvalid;
    if (fstat(info->hostFile, &st) != 0)
        return kNandResultFatal;
    *length = std::uint32_t(st.st_size);
    return kNandResultOk;
}

std::int32_t NANDGetType(const char* path, std::uint8_t* type)
{
    std::int32_t r;
    if (takeForced(r))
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
    if (takeForced(r))
        return r;
    if (!status)
        return kNandResultInvalid;
    struct stat st;
    if ((r = statPath(path, st)) != kNandResultOk)
        return r;
    status->ownerId = 0;
    status->groupId = 0;
    status->attribute = 0;
    status->permission = (st.st_mode & S_IWUSR) ? 0x30 : 0x10;
    return kNandResultOk;
}

std::int32_t NANDDelete(const char* path)
{
    std::int32_t r;
    if (takeForced(r))
        return r;
    std::string host;
    if ((r = hostPath(path, host)) != kNandResultOk)
        return r;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0)
        return fromErrno();
    std::error_code ec;
    std::filesystem::remove_all(host, ec);
    return ec ? kNandResultFatal : kNandResultOk;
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

void NANDTestForceResult(std::int32_t result)
{
    Flash& f = flash();
    std::lock_guard lock(f.mutex);
    f.forced = result;
    f.hasForced = true;
}
