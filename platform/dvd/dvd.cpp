#include "platform/dvd/dvd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr std::int32_t kNoForcedStatus = INT32_MIN;

struct ReadRequest
{
    DVDFileInfo* info;
    void* addr;
    std::int32_t length;
    std::int32_t offset;
    DVDCallback callback;
    std::int32_t prio;
    std::uint64_t sequence;
};

struct Listing
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::vector<std::string> names;
};

struct Drive
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<ReadRequest> queue;
    bool workerStarted = false;
    bool readInFlight = false;
    std::uint64_t nextSequence = 0;

    bool rootChosen = false;
    std::string rootRequest; // as given; empty = default
    std::string root;        // canonical, empty when it does not exist
    std::vector<std::string> entries;
    std::unordered_map<std::string, std::int32_t> entryOf;
    // Directory listings for look-ups whose letter case differs from the
    // disc's, by host directory; each is read again when the directory's
    // change time or identity moved on.
    std::unordered_map<std::string, Listing> listings;

    std::int32_t forcedStatus = kNoForcedStatus;
    std::int32_t delayMs = 0;
    std::int32_t failReads = 0;
    std::int32_t readCount = 0;
    std::int32_t lastLength = 0;
};

// Never destroyed: the worker may still wait on it while the program exits.
Drive& drive()
{
    static Drive* d = new Drive;
    return *d;
}

bool needsPlayer(std::int32_t status)
{
    return status == kDvdStatusFatalError || status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc ||
           status == kDvdStatusRetry;
}

// The sample disc beside the sources: this file is platform/dvd/dvd.cpp.
std::string defaultRoot()
{
    return ENGINE_SAMPLE_DISC;
}

// Into a buffer of its own: a file opened while the game runs makes no
// C-library allocation.
std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

// Caller holds the mutex.
void chooseRoot(Drive& d)
{
    if (d.rootChosen)
        return;
    std::string wanted = d.rootRequest;
    if (wanted.empty())
    {
        const char* env = std::getenv("ENGINE_DISC_ROOT");
        wanted = (env && *env) ? env : defaultRoot();
    }
    d.root = canonical(wanted);
    struct stat st;
    if (!d.root.empty() && (stat(d.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        d.root.clear();
    d.entries.clear();
    d.entryOf.clear();
    d.listings.clear();
    d.rootChosen = true;
}

bool insideRoot(const std::string& root, const std::string& path)
{
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Reads the names in `dir` into `names`. Through a buffer on the stack:
// opendir would take one from the C library on every listing.
bool readListing(const std::string& dir, std::vector<std::string>& names)
{
    const int handle = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    names.clear();
    alignas(dirent64) char entries[8192];
    for (ssize_t size; (size = getdents64(handle, entries, sizeof entries)) > 0;)
    {
        for (ssize_t at = 0; at < size;)
        {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            names.emplace_back(e->d_name);
        }
    }
    ::close(handle);
    return true;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The listing of `dir`, read again when the directory changed since it was
// kept (or when `fresh` asks for it); null when it cannot be read.
const std::vector<std::string>* listingOf(Drive& d, const std::string& dir, bool fresh)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    Listing& listing = d.listings[dir];
    if (fresh || listing.device != st.st_dev || listing.inode != st.st_ino ||
        !sameTime(listing.changed, st.st_mtim))
    {
        listing.device = 0;
        if (!readListing(dir, listing.names))
            return nullptr;
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.changed = st.st_mtim;
    }
    return &listing.names;
}

// Among the names, the one equal to `name` without regard to case; among case
// variants the smallest, so that the choice does not depend on the
// directory's order.
bool matchName(const std::vector<std::string>& names, const std::string& name, std::string& found)
{
    bool any = false;
    for (const std::string& candidate : names)
    {
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (!any || found > candidate))
        {
            found = candidate;
            any = true;
        }
    }
    return any;
}

// The directory entry of `dir` named `name` without regard to case; the exact
// spelling wins. `link` tells whether the entry is a symbolic link. A name
// taken from a kept listing is checked on the disc, and the listing read
// anew when it is gone, so a kept listing never finds what is not there.
bool findEntry(Drive& d, const std::string& dir, const std::string& name, std::string& found, bool& link)
{
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0)
    {
        found = name;
        link = S_ISLNK(st.st_mode);
        return true;
    }
    for (bool fresh : {false, true})
    {
        const std::vector<std::string>* names = listingOf(d, dir, fresh);
        if (names != nullptr && matchName(*names, name, found) && lstat((dir + "/" + found).c_str(), &st) == 0)
        {
            link = S_ISLNK(st.st_mode);
            return true;
        }
    }
    return false;
}

// Host path of a disc path, or empty when there is none or it leaves the root.
// `spelled`, when given, gets the disc path as the disc's directories spell
// each part.
std::string resolve(Drive& d, const char* path, std::string* spelled = nullptr)
{
    if (!path || !*path || d.root.empty() || path[0] == '/')
        return {};
    std::string current = d.root;
    bool anyLink = false;
    const char* p = path;
    while (*p)
    {
        const char* slash = std::strchr(p, '/');
        std::string segment = slash ? std::string(p, slash) : std::string(p);
        p = slash ? slash + 1 : p + segment.size();
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
            return {};
        std::string actual;
        bool link = false;
        if (!findEntry(d, current, segment, actual, link))
            return {};
        anyLink = anyLink || link;
        current += "/" + actual;
        if (spelled != nullptr)
            *spelled += (spelled->empty() ? "" : "/") + actual;
    }
    // The root is canonical and every segment a real entry, neither "." nor
    // "..": without a symbolic link on the way the path is canonical already.
    if (!anyLink)
        return current;
    std::string real = canonical(current);
    if (real.empty() || !insideRoot(d.root, real))
        return {};
    return real;
}

std::int32_t performRead(const ReadRequest& r)
{
    if (r.info->hostFile < 0 || std::uint32_t(r.offset) >= r.info->length)
        return kDvdResultFailed;
    char* out = static_cast<char*>(r.addr);
    std::int32_t done = 0;
    while (done < r.length)
    {
        ssize_t got =
            pread(r.info->hostFile, out + done, std::size_t(r.length - done), off_t(r.offset) + done);
        if (got < 0)
            return kDvdResultFailed;
        if (got == 0)
            break;
        done += std::int32_t(got);
    }
    // The disc is padded after the end of a file.
    std::memset(out + done, 0, std::size_t(r.length - done));
    return r.length;
}

void workerLoop()
{
    Drive& d = drive();
    for (;;)
    {
        std::unique_lock lock(d.mutex);
        // A read done on its caller's thread (DVDHostReadNow) holds the drive too.
        d.wake.wait(lock,
                    [&] { return !d.queue.empty() && !d.readInFlight && !needsPlayer(d.forcedStatus); });
        auto next = std::min_element(d.queue.begin(), d.queue.end(),
                                     [](const ReadRequest& a, const ReadRequest& b) {
                                         return a.prio != b.prio ? a.prio < b.prio : a.sequence < b.sequence;
                                     });
        ReadRequest request = *next;
        d.queue.erase(next);
        d.readInFlight = true;
        std::int32_t delayMs = d.delayMs;
        bool fail = d.failReads > 0;
        if (fail)
            --d.failReads;
        lock.unlock();

        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::int32_t result = fail ? kDvdResultFailed : performRead(request);
        if (request.callback)
            request.callback(result, request.info);

        lock.lock();
        d.readInFlight = false;
    }
}

// Caller holds the mutex.
void startWorker(Drive& d)
{
    if (d.workerStarted)
        return;
    d.workerStarted = true;
    std::thread(workerLoop).detach();
}

} // namespace

void DVDInit()
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    chooseRoot(d);
    startWorker(d);
}

int DVDSetDiscRoot(const char* directory)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    d.rootRequest = directory ? directory : "";
    d.rootChosen = false;
    chooseRoot(d);
    return d.root.empty() ? 0 : 1;
}

int DVDHostGetDiscRoot(char* buffer, int size)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    chooseRoot(d);
    if (size > 0)
    {
        const std::size_t kept = std::min(d.root.size(), static_cast<std::size_t>(size - 1));
        d.root.copy(buffer, kept);
        buffer[kept] = '\0';
    }
    return static_cast<int>(d.root.size());
}

int DVDHostSpellPath(const char* path, char* buffer, int size)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    chooseRoot(d);
    std::string spelled;
    if (resolve(d, path, &spelled).empty() || size <= 0)
        return 0;
    const std::size_t kept = std::min(spelled.size(), static_cast<std::size_t>(size - 1));
    spelled.copy(buffer, kept);
    buffer[kept] = '\0';
    return static_cast<int>(spelled.size());
}

std::int32_t DVDConvertPathToEntrynum(const char* path)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    chooseRoot(d);
    std::string host = resolve(d, path);
    if (host.empty())
        return -1;
    auto it = d.entryOf.find(host);
    if (it != d.entryOf.end())
        return it->second;
    std::int32_t entry = std::int32_t(d.entries.size());
    d.entries.push_back(host);
    d.entryOf.emplace(host, entry);
    return entry;
}

int DVDFastOpen(std::int32_t entrynum, DVDFileInfo* fileInfo)
{
    if (!fileInfo)
        return 0;
    Drive& d = drive();
    std::string host;
    {
        std::lock_guard lock(d.mutex);
        chooseRoot(d);
        if (needsPlayer(d.forcedStatus) || entrynum < 0 || std::size_t(entrynum) >= d.entries.size())
            return 0;
        host = d.entries[std::size_t(entrynum)];
    }
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX)
    {
        ::close(fd);
        return 0;
    }
    fileInfo->cb.userData = nullptr;
    fileInfo->length = std::uint32_t(st.st_size);
    fileInfo->hostFile = fd;
    return 1;
}

int DVDOpen(const char* path, DVDFileInfo* fileInfo)
{
    std::int32_t entry = DVDConvertPathToEntrynum(path);
    return entry < 0 ? 0 : DVDFastOpen(entry, fileInfo);
}

int DVDClose(DVDFileInfo* fileInfo)
{
    if (!fileInfo || fileInfo->hostFile < 0)
        return 0;
    ::close(fileInfo->hostFile);
    fileInfo->hostFile = -1;
    return 1;
}

int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, std::int32_t length, std::int32_t offset,
                     DVDCallback callback, std::int32_t prio)
{
    if (!fileInfo || fileInfo->hostFile < 0 || !addr || (reinterpret_cast<std::uintptr_t>(addr) & 31u) != 0 ||
        length <= 0 || (length % 32) != 0 || offset < 0 || (offset % 4) != 0)
        return 0;
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    startWorker(d);
    d.queue.push_back(ReadRequest{fileInfo, addr, length, offset, callback, prio, d.nextSequence++});
    ++d.readCount;
    d.lastLength = length;
    d.wake.notify_all();
    return 1;
}

bool DVDHostReadNow(DVDFileInfo* fileInfo, void* addr, std::int32_t length, std::int32_t offset,
                    std::int32_t* result)
{
    if (!fileInfo || fileInfo->hostFile < 0 || !addr || (reinterpret_cast<std::uintptr_t>(addr) & 31u) != 0 ||
        length <= 0 || (length % 32) != 0 || offset < 0 || (offset % 4) != 0 || !result)
        return false;
    Drive& d = drive();
    {
        std::lock_guard lock(d.mutex);
        // Anything that would make the read wait, fail or come later goes
        // through the queue as before.
        if (d.readInFlight || !d.queue.empty() || d.forcedStatus != kNoForcedStatus || d.delayMs > 0 ||
            d.failReads > 0)
            return false;
        d.readInFlight = true;
        ++d.readCount;
        d.lastLength = length;
    }
    *result = performRead(ReadRequest{fileInfo, addr, length, offset, nullptr, 0, 0});
    std::lock_guard lock(d.mutex);
    d.readInFlight = false;
    if (!d.queue.empty())
        d.wake.notify_all();
    return true;
}

std::int32_t DVDGetDriveStatus()
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    if (d.forcedStatus != kNoForcedStatus)
        return d.forcedStatus;
    return (d.readInFlight || !d.queue.empty()) ? kDvdStatusBusy : kDvdStatusReady;
}

namespace
{
std::atomic<std::int32_t> gCancelAllCount{0};
}

int DVDCancelAll()
{
    gCancelAllCount.fetch_add(1);
    Drive& d = drive();
    std::deque<ReadRequest> canceled;
    {
        std::lock_guard lock(d.mutex);
        canceled.swap(d.queue);
    }
    for (const ReadRequest& r : canceled)
        if (r.callback)
            r.callback(kDvdResultCanceled, r.info);
    return 0;
}

void DVDTestForceDriveStatus(std::int32_t status)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    d.forcedStatus = status;
    d.wake.notify_all();
}

void DVDTestClearDriveStatus()
{
    DVDTestForceDriveStatus(kNoForcedStatus);
}

void DVDTestSetCompletionDelay(std::int32_t milliseconds)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    d.delayMs = milliseconds;
}

void DVDTestFailReads(std::int32_t count)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    d.failReads = count;
}

void DVDTestGetReadStats(std::int32_t* readCount, std::int32_t* lastLength)
{
    Drive& d = drive();
    std::lock_guard lock(d.mutex);
    if (readCount)
        *readCount = d.readCount;
    if (lastLength)
        *lastLength = d.lastLength;
}

std::int32_t DVDTestGetCancelAllCount()
{
    return gCancelAllCount.load();
}
