#include "platform/sc/sc.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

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
constexpr sChoice kSwitches[] = {{"off", 0}, {"on", 1}};
constexpr sChoice kSoundModes[] = {
    {"mono", SC_SOUND_MODE_MONO}, {"stereo", SC_SOUND_MODE_STEREO}, {"surround", SC_SOUND_MODE_SURROUND}};

struct sKey
{
    const char* mName;
    uint8_t sSCHostSettings::*mField;
    const sChoice* mChoices;
    int mChoiceCount;
};

template <int N> constexpr int countOf(const sChoice (&)[N])
{
    return N;
}

const sKey kKeys[] = {
    {"language", &sSCHostSettings::mLanguage, kLanguages, countOf(kLanguages)},
    {"aspect", &sSCHostSettings::mAspectRatio, kAspects, countOf(kAspects)},
    {"progressive", &sSCHostSettings::mProgressiveMode, kSwitches, countOf(kSwitches)},
    {"eurgb60", &sSCHostSettings::mEuRgb60Mode, kSwitches, countOf(kSwitches)},
    {"sound", &sSCHostSettings::mSoundMode, kSoundModes, countOf(kSoundModes)},
};

std::mutex sLock;
bool sLoaded = false; // under sLock
sSCHostSettings sSettings;
std::string sPath;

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
    const std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty())
        return std::string();
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return "expected \"key = value\"";
    const std::string name = trim(line.substr(0, equals));
    const std::string value = trim(line.substr(equals + 1));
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
        return "\"" + value + "\" is no value of " + name + " (" + choiceList(key) + ")";
    }
    return "unknown setting \"" + name + "\"";
}

bool writeDefaults(const char* path)
{
    // Make the folders on the way (the configuration folder may be new).
    std::string folder(path);
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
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
    if (!sLoaded)
    {
        sLoaded = true;
        sPath = findSettingsPath();
        if (!sPath.empty())
            SCHostLoadSettingsFile(sPath.c_str(), sSettings);
    }
    return sSettings;
}

} // namespace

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

bool SCHostLoadSettingsFile(const char* path, sSCHostSettings& settings)
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
    {
        if (errno == ENOENT && writeDefaults(path))
            return true;
        std::fprintf(stderr, "settings: cannot read or create %s (%s); using the defaults\n", path,
                     std::strerror(errno));
        return false;
    }
    char buffer[256];
    std::string line;
    int lineNumber = 0;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr)
    {
        line += buffer;
        if (line.back() != '\n' && !std::feof(file))
            continue;
        ++lineNumber;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const std::string problem = parseLine(line, settings);
        if (!problem.empty())
            std::fprintf(stderr, "settings: %s:%d: %s; keeping the default\n", path, lineNumber,
                         problem.c_str());
        line.clear();
    }
    std::fclose(file);
    return true;
}

void SCHostSetSettings(const sSCHostSettings& settings)
{
    std::lock_guard<std::mutex> guard(sLock);
    sLoaded = true;
    sSettings = settings;
}
