/*
 * Implements the three commands of the sound authoring tool; each gets argv with its own name at
 * argv[1] and returns 0, 1 or 2 as the exit status. project reads a text description into an
 * sProject, then writes the project file and one .fsb per bank through writeAll, so a failure
 * leaves none of them under their real names. tone synthesises a waveform, or a sequence timed by
 * a file, and writes it as WAV or Ogg Vorbis. render loads a project from memory into an FMOD
 * event system, starts events and music cues, and steps the audio host so that its WAV sink
 * records the mix into a .partial file, which is renamed only on success. Bad arguments go through
 * usage and other failures through failed, both to stderr.
 */
#include "tools/audio/audio_commands.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/fmod.h"
#include "platform/audio/format/project_format.h"
#include "platform/dvd/dvd.h"
#include "tools/audio/sound_description.h"
#include "tools/audio/sound_files.h"
#include "tools/audio/tone.h"

namespace AudioTool
{
namespace
{

// Exit statuses returned by every command: kDone on success, kFailed when the input cannot be
// turned into the output, kUsage for bad arguments.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Prints the message followed by the usage text of all three commands, and returns kUsage so
// callers can return its result directly.
int usage(const std::string& message)
{
    std::fprintf(stderr,
                 "audio_tool: %s\n"
                 "usage: audio_tool project DESCRIPTION -o OUT.fev [--version V]\n"
                 "       audio_tool tone OUT.wav|OUT.ogg [--shape sine|square|noise] [--frequency HZ]\n"
                 "                  [--seconds S | --sequence TIMING] [--rate HZ] [--channels N] [--amplitude A]\n"
                 "                  [--quality Q]\n"
                 "       audio_tool render PROJECT.fev -o OUT.wav [--seconds S] [--cue NAME] [EVENT_PATH ...]\n",
                 message.c_str());
    return kUsage;
}

// Prints the message as given, so callers add the "audio_tool: " prefix where they want it, and
// returns kFailed.
int failed(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return kFailed;
}

// Accepts only text that strtod consumes entirely and that gives a finite value within [low,
// high]: "2.5x", "", "inf" and "nan" are all rejected. value is written even when the result is
// false.
bool parseNumber(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

std::string folderOf(const std::string& path)
{
    // Keeps the trailing slash so a file name can be appended directly: "out/game.fev" gives
    // "out/", and "game.fev" gives "", meaning the current folder.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string stemOf(const std::string& path)
{
    // Gives the base name without its last extension: "out/game.v2.fev" gives "game.v2", and a
    // name without a dot is returned whole.
    const std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

bool endsWith(const std::string& text, const char* tail)
{
    // The comparison is case-sensitive, so "OUT.WAV" does not end in ".wav".
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Writes every file or none.
bool writeAll(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string& error)
{
    // Every file is first written to PATH.partial, and the partials are renamed over the real
    // names, in order, only once all of them are written.
    std::vector<std::string> partials;
    for (const auto& [path, bytes] : files)
    {
        const std::string partial = path + ".partial";
        if (!writeFileWhole(partial, bytes, error))
        {
            // If one partial cannot be written, the partials already written are removed and no
            // real name has been touched.
            for (const std::string& p : partials)
                std::remove(p.c_str());
            return false;
        }
        partials.push_back(partial);
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (std::rename(partials[i].c_str(), files[i].first.c_str()) != 0)
        {
            error = "cannot write " + files[i].first;
            // A failed rename at i leaves the files before i under their real names and the rest
            // still as partials, so the real names are removed for k < i and the partials for k >=
            // i.
            for (size_t k = 0; k < files.size(); ++k)
                std::remove((k < i ? files[k].first : partials[k]).c_str());
            return false;
        }
    }
    return true;
}

uint32_t countEvents(const std::vector<sGroup>& groups)
{
    // Counts the events in these groups and, recursively, in every nested group.
    uint32_t n = 0;
    for (const sGroup& group : groups)
        n += static_cast<uint32_t>(group.mEvents.size()) + countEvents(group.mGroups);
    return n;
}

} // namespace

int runProjectCommand(int argc, char** argv)
{
    std::string description, output;
    uint32_t version = 0;
    bool versionGiven = false;
    // Arguments after the command name may come in any order: -o OUT, --version V and a single
    // positional DESCRIPTION. A second positional word, any other dash word, or a trailing "-o" or
    // "--version" with no value after it reaches the usage error.
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "-o" && i + 1 < argc)
        {
            output = argv[++i];
        }
        else if (argument == "--version" && i + 1 < argc)
        {
            char* end = nullptr;
            // Base 0 accepts hex with 0x, such as "0x00380000", as well as decimal; the whole
            // argument must be a number that fits in 32 bits.
            const unsigned long long value = std::strtoull(argv[++i], &end, 0);
            if (*argv[i] == '\0' || *end != '\0' || value > 0xFFFFFFFFull)
                return usage(std::string("--version needs a number, not \"") + argv[i] + "\"");
            version = static_cast<uint32_t>(value);
            versionGiven = true;
        }
        else if (description.empty() && !argument.empty() && argument[0] != '-')
        {
            description = argument;
        }
        else
        {
            return usage("unexpected argument \"" + argument + "\"");
        }
    }
    if (description.empty() || output.empty())
        return usage("project needs a DESCRIPTION and -o OUT.fev");
    std::vector<uint8_t> text;
    std::string error;
    if (!readFile(description, text, error))
        return failed("audio_tool: " + error);
    sProject project;
    if (!readSoundDescription(std::string(text.begin(), text.end()), description, project, error))
        return failed(error);
    // A --version on the command line overrides the version statement of the description, and the
    // range check below covers whichever one is in effect.
    if (versionGiven)
        project.mVersion = version;
    if (project.mVersion < snd::kProjectMinVersion || project.mVersion > snd::kProjectMaxVersion)
    {
        char version[16];
        std::snprintf(version, sizeof version, "0x%08X", project.mVersion);
        return failed(description + ": version " + version + " is outside 0x00070000 to 0x003A0000");
    }
    // With no project statement, the name comes from the output file: "-o out/game.fev" names the
    // project "game".
    if (project.mName.empty())
        project.mName = stemOf(output);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The project file is files[0] and the banks follow in mProject.mBanks order at files[i + 1],
    // which the bank report below relies on; each bank goes in the output's folder as NAME.fsb.
    files.emplace_back(output, writeProject(project));
    for (const sBank& bank : project.mBanks)
        files.emplace_back(folderOf(output) + bank.mName + ".fsb", writeBank(bank));
    if (!writeAll(files, error))
        return failed("audio_tool: " + error);
    std::printf("%s: project \"%s\" version 0x%08X, %zu groups, %u events, %zu sounds, %zu reverbs, %zu cues\n",
                output.c_str(), project.mName.c_str(), project.mVersion, project.mGroups.size(),
                countEvents(project.mGroups), project.mDefinitions.size(), project.mReverbs.size(),
                project.mCues.size());
    for (size_t i = 0; i < project.mBanks.size(); ++i)
        std::printf("%s: bank \"%s\", %zu samples, %zu bytes\n", files[i + 1].first.c_str(),
                    project.mBanks[i].mName.c_str(), project.mBanks[i].mSamples.size(), files[i + 1].second.size());
    return kDone;
}

int runToneCommand(int argc, char** argv)
{
    // argv[2] must be the output name, and its extension picks the encoding; everything after it
    // is option-value pairs.
    if (argc < 3 || argv[2][0] == '-')
        return usage("tone needs an output file");
    const std::string output = argv[2];
    const bool ogg = endsWith(output, ".ogg");
    if (!ogg && !endsWith(output, ".wav"))
        return usage("the tone's file ends in .wav or .ogg");
    sTone tone;
    double quality = 0.6;
    std::string sequence;
    bool secondsGiven = false;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Every option takes a value, so an option in last place is rejected before it is looked
        // at.
        if (i + 1 >= argc)
            return usage(option + " needs a value");
        const char* value = argv[++i];
        double number = 0;
        // Each option test also checks its value, so a known option with an unparseable or
        // out-of-range value falls to the final else and is reported with that value. Only --shape
        // has its own message.
        if (option == "--shape")
        {
            const std::string shape = value;
            if (shape == "sine")
                tone.mShape = eToneShape::sine;
            else if (shape == "square")
                tone.mShape = eToneShape::square;
            else if (shape == "noise")
                tone.mShape = eToneShape::noise;
            else
                return usage("--shape is sine, square or noise");
        }
        else if (option == "--frequency" && parseNumber(value, 0.0, 1e6, number))
            tone.mFrequency = number;
        else if (option == "--seconds" && parseNumber(value, 1e-3, 3600.0, number))
        {
            tone.mSeconds = number;
            secondsGiven = true;
        }
        else if (option == "--sequence")
            sequence = value;
        else if (option == "--rate" && parseNumber(value, 8000.0, 192000.0, number) && number == std::floor(number))
            tone.mRate = static_cast<uint32_t>(number);
        else if (option == "--channels" && (std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0))
            tone.mChannels = static_cast<uint16_t>(value[0] - '0');
        else if (option == "--amplitude" && parseNumber(value, 0.0, 1.0, number))
            tone.mAmplitude = number;
        else if (option == "--quality" && parseNumber(value, -0.1, 1.0, number))
            quality = number;
        else
            return usage("bad option or value: " + option + " " + value);
    }
    // A sequence's length comes from its timing file, so it cannot be combined with --seconds.
    if (secondsGiven && !sequence.empty())
        return usage("a sequence lasts as long as its timing: give --seconds or --sequence");
    std::vector<uint8_t> bytes;
    std::string error;
    Speech::sSyllableTiming timing;
    if (!sequence.empty())
    {
        std::vector<uint8_t> text;
        if (!readFile(sequence, text, error))
            return failed("audio_tool: " + error);
        if (!Speech::parseSyllableTiming(std::string(text.begin(), text.end()), sequence, timing, error))
            return failed(error);
        if (timing.mSeconds <= 0.0)
            return failed(sequence + ": the timing lasts no time");
    }
    // synthesiseSequence gets both the tone settings and the parsed timing; without a sequence,
    // synthesiseTone uses the tone settings alone.
    const sPcm pcm = sequence.empty() ? synthesiseTone(tone) : synthesiseSequence(tone, timing);
    if (ogg && !encodeVorbis(pcm, static_cast<float>(quality), bytes, error))
        return failed("audio_tool: " + error);
    if (!ogg)
        bytes = wavBytes(pcm);
    // Unlike project and render, this command writes straight to the output name, with no .partial
    // step.
    if (!writeFileWhole(output, bytes, error))
        return failed("audio_tool: " + error);
    std::printf("%s: %u frames, %u channel(s) at %u Hz, %zu bytes\n", output.c_str(), pcm.frames(),
                unsigned(pcm.mChannels), pcm.mRate, bytes.size());
    return kDone;
}

int runRenderCommand(int argc, char** argv)
{
    std::string project, output;
    std::vector<std::string> events, cues;
    double seconds = 2.0;
    // The first positional argument is the project, and later positional ones are event paths,
    // started in the order given. --cue may repeat, and each one prompts one music cue. The length
    // defaults to 2 seconds.
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (argument == "--seconds" && i + 1 < argc)
        {
            if (!parseNumber(argv[++i], 1.0 / 48000, 3600.0, seconds))
                return usage(std::string("--seconds needs a number of seconds, not \"") + argv[i] + "\"");
        }
        else if (argument == "--cue" && i + 1 < argc)
            cues.push_back(argv[++i]);
        else if (project.empty() && !argument.empty() && argument[0] != '-')
            project = argument;
        else if (!argument.empty() && argument[0] != '-')
            events.push_back(argument);
        else
            return usage("unexpected argument \"" + argument + "\"");
    }
    if (project.empty() || output.empty())
        return usage("render needs a PROJECT.fev and -o OUT.wav");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(project, bytes, error))
        return failed("audio_tool: " + error);
    // The banks are read beside the project, as from a disc whose root is
    // the project's folder.
    char* folder = realpath(folderOf(project).empty() ? "." : folderOf(project).c_str(), nullptr);
    // DVDSetDiscRoot returning 0 counts as a failure. The buffer realpath allocated is freed on
    // both paths, and free(nullptr) does nothing.
    if (folder == nullptr || DVDSetDiscRoot(folder) == 0)
    {
        std::free(folder);
        return failed("audio_tool: cannot read the folder of " + project);
    }
    std::free(folder);
    // The audio host's WAV sink records into OUT.partial, which is renamed to OUT only when every
    // step succeeds.
    const std::string partial = output + ".partial";
    sAudioHostSettings settings;
    settings.sink = eAudioHostSink::wav;
    settings.wavPath = partial.c_str();
    if (!AudioHostOpen(settings))
        return kFailed;
    FMOD::EventSystem* system = nullptr;
    // From here on a failure only sets problem; later steps test it and skip their work, so the
    // event system and the audio host are still released and the partial is removed on every path.
    std::string problem;
    if (FMOD_EventSystem_Create(&system) != FMOD_OK || system->init(64, 0, nullptr) != FMOD_OK)
        problem = "audio_tool: the event system cannot start";
    FMOD_EVENT_LOADINFO info = {};
    info.size = sizeof info;
    // With loadFromMemoryLength set, load takes the bytes pointer as the project data. The size is
    // checked against snd::kProjectMaxMemoryLength first because the length is narrowed to
    // unsigned int.
    info.loadFromMemoryLength = static_cast<unsigned int>(bytes.size());
    FMOD::EventProject* loaded = nullptr;
    FMOD_RESULT result = FMOD_OK;
    if (problem.empty() && bytes.size() > snd::kProjectMaxMemoryLength)
        problem = "audio_tool: " + project + " is too large";
    if (problem.empty() &&
        (result = system->load(reinterpret_cast<const char*>(bytes.data()), &info, &loaded)) != FMOD_OK)
        problem = "audio_tool: " + project + ": " + FMOD_ErrorString(result);
    for (const std::string& path : events)
    {
        FMOD::Event* event = nullptr;
        // Events start in the order given, and the first one that cannot be found or started stops
        // the rest.
        if (!problem.empty())
            break;
        if ((result = system->getEvent(path.c_str(), FMOD_EVENT_DEFAULT, &event)) != FMOD_OK ||
            (result = event->start()) != FMOD_OK)
            problem = "audio_tool: " + project + ": event \"" + path + "\": " + FMOD_ErrorString(result);
    }
    FMOD::MusicSystem* music = nullptr;
    if (system != nullptr)
        system->getMusicSystem(&music);
    for (const std::string& name : cues)
    {
        FMOD_MUSIC_ITERATOR cue = {};
        // music is used only while problem is empty, which means the event system was created and
        // initialised.
        if (!problem.empty())
            break;
        music->getCues(&cue, name.c_str());
        // A null cue.value is taken to mean there is no cue of that name.
        if (cue.value == nullptr)
            problem = "audio_tool: " + project + ": no music cue \"" + name + "\"";
        else if ((result = music->promptCue(cue.value->id)) != FMOD_OK)
            problem = "audio_tool: " + project + ": cue \"" + name + "\": " + FMOD_ErrorString(result);
    }
    if (problem.empty())
    {
        // With kAudioHostRate at 48000, 2 s gives 96000 frames and kStep is 800, so the loop makes
        // 120 steps. When frames is not a multiple of kStep, the last step is shortened: 1.01 s
        // gives 48480 frames, which is 60 full steps and one of 480.
        const uint64_t frames = static_cast<uint64_t>(std::llround(seconds * kAudioHostRate));
        constexpr uint32_t kStep = kAudioHostRate / 60;
        for (uint64_t done = 0; done < frames; done += kStep)
        {
            AudioHostStep(static_cast<uint32_t>(frames - done < kStep ? frames - done : kStep));
            // Advancing the event system after each chunk keeps its updates at about 60 per second
            // of rendered audio.
            system->update();
        }
    }
    // The system is released whenever creation produced one, even if init then failed.
    if (system != nullptr)
        system->release();
    AudioHostClose();
    if (!problem.empty())
    {
        std::remove(partial.c_str());
        return failed(problem);
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0)
    {
        std::remove(partial.c_str());
        return failed("audio_tool: cannot write " + output);
    }
    std::printf("%s: %.3f s of 48 kHz stereo\n", output.c_str(), seconds);
    return kDone;
}

} // namespace AudioTool
