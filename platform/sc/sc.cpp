/*
 * Serves the console settings from a per-user text file that is read lazily, once, under one
 * mutex. The first getter call finds the path. It then either parses the file through sLineReader
 * into sSettings or, when the file is absent, writes a file of defaults. Each line is matched
 * against kKeys, which ties a key name to a member of sSCHostSettings and its allowed words, so a
 * bad line leaves that member as it was. A file refused as a whole puts back the settings held
 * before reading.
 */
#include "platform/sc/sc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/os.h"
#include "platform/os/report.h"

namespace
{

struct sChoice
{
    const char* mName;
    uint8_t mValue;
};

constexpr sChoice kLanguages[] = {
    {"Japanese", SC_LANG_JAPANESE}, {"English", SC_LANG_ENGLISH}, {"German", SC_LANG_GERMAN},
    {"French", SC_LANG_FRENCH},     {"Spanish", SC_LANG_SPANISH}, {"Italian", SC_LANG_ITALIAN},
    {"Dutch", SC_LANG_DUTCH},
};
constexpr sChoice kAspects[] = {{"4:3", SC_ASPECT_RATIO_4x3}, {"16:9", SC_ASPECT_RATIO_16x9}};
// Shared by progressive and eurgb60; the stored byte is 1 for on.
constexpr sChoice kSwitches[] = {{"off", 0}, {"on", 1}};
constexpr sChoice kSoundModes[] = {
    {"mono", SC_SOUND_MODE_MONO}, {"stereo", SC_SOUND_MODE_STEREO}, {"surround", SC_SOUND_MODE_SURROUND}};

struct sKey
{
    const char* mName;
    // Pointer to member: parseLine and writeDefaults read and write any setting through
    // settings.*mField in one loop.
    uint8_t sSCHostSettings::*mField;
    const sChoice* mChoices;
    int mChoiceCount;
};

template <int N> constexpr int countOf(const sChoice (&)[N])
{
    return N;
}

// Key names are matched exactly, case included; writeDefaults writes them in this order.
const sKey kKeys[] = {
    {"language", &sSCHostSettings::mLanguage, kLanguages, countOf(kLanguages)},
    {"aspect", &sSCHostSettings::mAspectRatio, kAspects, countOf(kAspects)},
    {"progressive", &sSCHostSettings::mProgressiveMode, kSwitches, countOf(kSwitches)},
    {"eurgb60", &sSCHostSettings::mEuRgb60Mode, kSwitches, countOf(kSwitches)},
    {"sound", &sSCHostSettings::mSoundMode, kSoundModes, countOf(kSoundModes)},
};

// Guards sLoaded and sSettings; sPath is written only under it, on the first load.
std::mutex sLock;
bool sLoaded = false; // under sLock
sSCHostSettings sSettings;
std::string sPath;

// Strips spaces, tabs and carriage returns at both ends, so a carriage return before a line break
// is dropped; an all-blank text gives the empty string.
std::string trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string choiceList(const sKey& key)
{
    std::string list;
    for (int i = 0; i < key.mChoiceCount; ++i)
        list += std::string(i == 0 ? "" : ", ") + key.mChoices[i].mName;
    return list;
}

// Empty when the line is understood (and stored), else what is wrong with it.
std::string parseLine(const std::string& raw, sSCHostSettings& settings)
{
    // Everything from the first '#' on is dropped, even inside a value, so "sound = mono # quiet"
    // parses as "sound = mono".
    const std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty())
        return std::string();
    // Only the first '=' splits; a value holding another '=' then matches no word and is reported.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return "expected \"key = value\"";
    const std::string name = trim(line.substr(0, equals));
    const std::string value = trim(line.substr(equals + 1));
    // A later good line for the same key overwrites an earlier one, so the last one wins.
    for (const sKey& key : kKeys)
    {
        if (name != key.mName)
            continue;
        for (int i = 0; i < key.mChoiceCount; ++i)
        {
            if (value == key.mChoices[i].mName)
            {
                settings.*key.mField = key.mChoices[i].mValue;
                return std::string();
            }
        }
        return "\"" + OSHostQuoteControls(value) + "\" is no value of " + name + " (" + choiceList(key) + ")";
    }
    return "unknown setting \"" + OSHostQuoteControls(name) + "\"";
}

bool writeDefaults(const char* path)
{
    // Make the folders on the way (the configuration folder may be new).
    std::string folder(path);
    // Makes each parent folder by cutting the path at every '/' after the first character:
    // "/h/u/.config/engine/settings" gives /h, /h/u, /h/u/.config and /h/u/.config/engine. Errors
    // are ignored; fopen shows whether the path is usable.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
    // "x" makes the open fail when the file already exists, so a file made in the meantime is not
    // overwritten.
    std::FILE* file = std::fopen(path, "wx");
    if (file == nullptr)
        return false;
    const sSCHostSettings defaults;
    std::fprintf(file, "# Console settings of the engine; each line is \"key = value\".\n");
    for (const sKey& key : kKeys)
    {
        const char* value = "";
        for (int i = 0; i < key.mChoiceCount; ++i)
            if (key.mChoices[i].mValue == defaults.*key.mField)
                value = key.mChoices[i].mName;
        // E.g. "aspect = 4:3  # 4:3, 16:9", which parseLine reads back since '#' starts a comment.
        std::fprintf(file, "%s = %s  # %s\n", key.mName, value, choiceList(key).c_str());
    }
    return std::fclose(file) == 0;
}

std::string findSettingsPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/engine/settings";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
    {
        // Not the working directory: settings must not move with it.
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/.config/engine/settings";
}

sSCHostSettings loaded()
{
    std::lock_guard<std::mutex> guard(sLock);
    // sLoaded is set even when no path is found or loading fails, so the file is tried at most
    // once; holding the lock during the load makes concurrent first callers wait for the finished
    // values.
    if (!sLoaded)
    {
        sLoaded = true;
        sPath = findSettingsPath();
        if (!sPath.empty())
            SCHostLoadSettingsFile(sPath.c_str(), sSettings);
    }
    return sSettings;
}

// A settings file holds a few hundred bytes; these bounds keep a wrong file
// (any bytes, any length) from costing more than a glance.
constexpr off_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 255;
// Bad lines reported one by one; the rest are summed up by finish, e.g. 8 bad lines give 5 reports
// and one saying 3 more.
constexpr int kMaxReportedLines = 5;

// Takes the file's bytes as they come and parses each line in a fixed
// buffer; reports name the file and line.
struct sLineReader
{
    sLineReader(const char* path, sSCHostSettings& settings) : mPath(path), mSettings(settings) {}

    // May be called with any chunking: a partial line stays in mLine between calls, so a line
    // split across two reads parses whole. mTotal counts every byte, newlines included, so byte
    // 1048577 refuses the file.
    void take(const char* bytes, size_t count)
    {
        for (size_t i = 0; i < count && !mRefused; ++i)
        {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            mTotal += 1;
            // Tab and carriage return are the only control bytes kept; any other, or DEL, refuses
            // the whole file, reported with the 1-based number of its line.
            if (mTotal > kMaxFileBytes)
                refuse(("is more than " + std::to_string(kMaxFileBytes) + " bytes").c_str());
            else if (byte == '\n')
                endLine();
            else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F)
                refuse(("holds the control byte " + OSHostQuoteControls(std::string_view(bytes + i, 1)) +
                        " on line " + std::to_string(mLineNumber + 1) + ": not a settings file")
                           .c_str());
            else if (mLength < kMaxLineBytes)
                mLine[mLength++] = static_cast<char>(byte);
            else
                ++mOverflow;
        }
    }

    // A last line without a final newline is still parsed; an empty trailing one is not. After a
    // refusal no summary is printed.
    void finish()
    {
        if (!mRefused && (mLength > 0 || mOverflow > 0))
            endLine();
        if (!mRefused && mUnreported > 0)
            OSReport("settings: %s: %d more lines not understood; their settings keep the default\n", mPath,
                     mUnreported);
    }

    // The whole file is set aside: one report, the settings as given.
    void refuse(const char* why)
    {
        OSReport("settings: %s %s; using the defaults\n", mPath, why);
        mRefused = true;
    }

    void endLine()
    {
        ++mLineNumber;
        std::string problem;
        // An over-long line is reported by its full length, e.g. 255 kept plus 45 counted gives
        // 300, and is never parsed, so nothing in it is applied.
        if (mOverflow > 0)
            problem = "a line of " + std::to_string(mLength + mOverflow) +
                      " bytes, longer than any setting (" + std::to_string(kMaxLineBytes) + ")";
        else
            problem = parseLine(std::string(mLine, mLength), mSettings);
        mLength = 0;
        mOverflow = 0;
        if (problem.empty())
            return;
        if (mReported < kMaxReportedLines)
        {
            ++mReported;
            OSReport("settings: %s:%d: %s; keeping the default\n", mPath, mLineNumber, problem.c_str());
        }
        else
        {
            ++mUnreported;
        }
    }

    const char* mPath;
    sSCHostSettings& mSettings;
    char mLine[kMaxLineBytes];
    size_t mLength = 0;
    size_t mOverflow = 0;
    off_t mTotal = 0;
    int mLineNumber = 0;
    int mReported = 0;
    int mUnreported = 0;
    bool mRefused = false;
};

} // namespace

// Each getter copies the whole set under the lock; the first call of any of them loads the file.
uint8_t SCGetLanguage()
{
    return loaded().mLanguage;
}

uint8_t SCGetAspectRatio()
{
    return loaded().mAspectRatio;
}

uint8_t SCGetProgressiveMode()
{
    return loaded().mProgressiveMode;
}

uint8_t SCGetEuRgb60Mode()
{
    return loaded().mEuRgb60Mode;
}

uint8_t SCGetSoundMode()
{
    return loaded().mSoundMode;
}

const char* SCHostGetSettingsPath()
{
    loaded();
    return sPath.c_str();
}

// False when the file could not be opened and no defaults were written; a refused file still
// returns true, with the settings put back.
bool SCHostLoadSettingsFile(const char* path, sSCHostSettings& settings)
{
    const sSCHostSettings given = settings;
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; fstat below then refuses
    // anything but a regular file.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        // Saved because the lstat and readlink below may change errno.
        const int openError = errno;
        struct stat link;
        if (openError == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        {
            char target[512] = {};
            const ssize_t length = readlink(path, target, sizeof target - 1);
            OSReport("settings: %s is a link to %s, which does not exist; using the defaults\n", path,
                     length > 0 ? OSHostQuoteControls(std::string_view(target, size_t(length))).c_str()
                                : "nothing");
            return false;
        }
        if (openError == ENOENT)
        {
            if (writeDefaults(path))
                return true;
            OSReport("settings: cannot create %s (%s); using the defaults\n", path, std::strerror(errno));
            return false;
        }
        OSReport("settings: cannot read or create %s (%s); using the defaults\n", path,
                 std::strerror(openError));
        return false;
    }
    sLineReader reader(path, settings);
    struct stat status;
    // The size check here and mTotal's in take both hold, so a file that grows after fstat is
    // still stopped at the limit.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        reader.refuse("is not a regular file (a device, pipe or folder never ends or blocks)");
    else if (status.st_size > kMaxFileBytes)
        reader.refuse(("is " + std::to_string(status.st_size) + " bytes, more than a settings file holds (" +
                       std::to_string(kMaxFileBytes) + ")")
                          .c_str());
    char chunk[4096];
    ssize_t count = 0;
    while (!reader.mRefused && (count = read(descriptor, chunk, sizeof chunk)) != 0)
    {
        if (count < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            reader.refuse((std::string("cannot be read (") + std::strerror(errno) + ")").c_str());
            break;
        }
        reader.take(chunk, size_t(count));
    }
    close(descriptor);
    reader.finish();
    if (reader.mRefused)
        settings = given;
    return true;
}

// Runs the same sLineReader over memory, without the file-type and size checks; the byte limit in
// take still applies.
void SCHostReadSettingsText(const char* name, const char* bytes, size_t count, sSCHostSettings& settings)
{
    const sSCHostSettings given = settings;
    sLineReader reader(name, settings);
    reader.take(bytes, count);
    reader.finish();
    if (reader.mRefused)
        settings = given;
}

void SCHostSetSettings(const sSCHostSettings& settings)
{
    std::lock_guard<std::mutex> guard(sLock);
    // Marks the settings loaded, so a later getter never searches for or reads the file and sPath
    // stays as it was.
    sLoaded = true;
    sSettings = settings;
}
