// Event project files: the header's magic, version and length, every cut of a
// full file, the fields whose presence depends on the version, and the
// guards against counts, strings and nesting that do not fit.
#include <cstring>

#include "platform/audio/format/project_reader.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// A project using every kind of record: nested groups with user properties,
// events on two layers, categories, property records, reverbs and music.
sProject fullProject(uint32_t version)
{
    sProject p;
    p.mVersion = version;
    p.mName = "full";
    p.mInstanceMemory = 256;
    p.mBanks.push_back(bank("sfx", {pcmSample("a", 100)}));
    p.mBanks.back().mStreamed = true;
    // Categories are numbered in the order master, Music, fx, ui, which the version test relies on
    // when it checks the event's category index.
    p.mRoot.mChildren.push_back(sCategory{"Music", 0.5f, 0.0f, 3, 2, {}});
    p.mRoot.mChildren.push_back(sCategory{"fx", 1.0f, 0.0f, 0, 1, {sCategory{"ui", 1.0f, 0.0f, 0, 1, {}}}});
    sDefinition wave = waveSound("wave", "sfx", 0);
    // Weight 7 is written so a reader that keeps it can be told apart from one that uses the
    // default.
    wave.mEntries[0].mWeight = 7;
    sEntry oscillator;
    oscillator.mType = 1;
    oscillator.mShape = 3;
    oscillator.mFrequency = 440;
    oscillator.mWeight = 3;
    wave.mEntries.push_back(oscillator);
    sEntry silence;
    silence.mType = 2;
    wave.mEntries.push_back(silence);
    p.mDefinitions.push_back(wave);
    sDefinition chosen = waveSound("chosen", "sfx", 0);
    chosen.mPlayMode = 2;
    chosen.mVolume = 0.5f;
    p.mDefinitions.push_back(chosen);
    sGroup top;
    top.mName = "top";
    top.mProperties.push_back(sUserProperty{"count", 0, 5, ""});
    top.mProperties.push_back(sUserProperty{"label", 2, 0, "hello"});
    sGroup sub;
    sub.mName = "sub";
    sEvent e = event("ev", {0}, 3);
    e.mLayers.push_back({1, 0});
    // 0x108: versions before 0x00340000 read back only the 8.
    e.mKindWord = 8 | 0x100;
    e.m3D = true;
    e.mMinDistance = 2.0f;
    e.mMaxDistance = 30.0f;
    sub.mEvents.push_back(e);
    top.mGroups.push_back(sub);
    top.mEvents.push_back(event("plain", {0}));
    p.mGroups.push_back(top);
    sReverb hall;
    hall.mName = "hall";
    hall.mProperties.room = -1000;
    hall.mProperties.decayTime = 1.5f;
    // roomLF is checked in the version test, where it is written in two places.
    hall.mProperties.roomLF = -7;
    p.mReverbs.push_back(hall);
    // Music records, read only by versions that carry music.
    p.mSegments.push_back(sSegment{1, "sfx", 0});
    p.mThemes.push_back(sTheme{1, true, {1}});
    p.mCues.push_back(sCue{1, "title", 1});
    return p;
}

struct sRead
{
    FMOD_RESULT mResult;
    std::string mWhy;
};

// The reader fills why with its reason on failure; name is passed as the project's name when read
// from a file, empty by default.
sRead readBytesInProjectReader(const std::vector<uint8_t>& bytes, snd::sProject& project, const char* name = "")
{
    char why[256];
    const FMOD_RESULT result = snd::readProject(bytes.data(), bytes.size(), name, project, why, sizeof why);
    return sRead{result, why};
}

// Overwrites four bytes at at with value, little-endian.
void putU32InProjectReader(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

ENGINE_TEST_STARTS_THREADS(AudioProjectTest, HeaderMagicVersionAndLength);
TEST(AudioProjectTest, HeaderMagicVersionAndLength)
{
    cReports reports;
    cCapture output;
    cSystem system;
    const std::vector<uint8_t> minimal = writeProject(sProject{});
    // Versions 0x00070000 to 0x003A0000 are accepted and one step outside either end is a version
    // error; any other magic is a format error whatever the version.
    const struct
    {
        uint32_t magic;
        uint32_t version;
        FMOD_RESULT result;
    } cases[] = {
        {0x31564546, 0x00070000, FMOD_OK},         {0x31564546, 0x003A0000, FMOD_OK},
        {0x31564546, 0x0006FFFF, FMOD_ERR_VERSION}, {0x31564546, 0x003A0001, FMOD_ERR_VERSION},
        {0x31564547, 0x003A0000, FMOD_ERR_FORMAT},  {0x4246534B, 0x00070000, FMOD_ERR_FORMAT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        sProject described;
        // The file is written with a version the writer handles, so only the header word patched
        // below differs; out-of-range cases are written as 0x003A0000.
        described.mVersion = c.version >= 0x00070000 && c.version <= 0x003A0000 ? c.version : 0x003A0000;
        std::vector<uint8_t> bytes = writeProject(described);
        putU32InProjectReader(bytes, 0, c.magic);
        putU32InProjectReader(bytes, 4, c.version);
        FMOD::EventProject* project = nullptr;
        EXPECT_EQ(system.load(bytes, &project), c.result);
        // A handle is returned only when the load succeeds.
        EXPECT_EQ(project != nullptr, c.result == FMOD_OK);
        if (project != nullptr)
            project->release();
    }
    // The length is checked before a byte is read.
    FMOD_EVENT_LOADINFO info = {};
    // One byte more than 50 × 1024 × 1024; the buffer itself is a valid project, so the refusal
    // comes from the length alone.
    info.loadFromMemoryLength = 52428801;
    FMOD::EventProject* project = nullptr;
    EXPECT_EQ(system->load(reinterpret_cast<const char*>(minimal.data()), &info, &project), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(project, nullptr);
    info.loadFromMemoryLength = static_cast<unsigned int>(minimal.size());
    EXPECT_EQ(system->load(reinterpret_cast<const char*>(minimal.data()), &info, &project), FMOD_OK);
    // A refused file says why, naming where it came from.
    EXPECT_NE(reports.all().find("Cannot load the event project given from memory: project version 0x003A0001"),
              std::string::npos)
        << reports.all();
    // The caller that read the bytes from a file names it, on its thread.
    std::vector<uint8_t> damaged = minimal;
    putU32InProjectReader(damaged, 0, 0x4246534B);
    // The name applies to loads on this thread; clearing it afterwards returns later loads to
    // being described as given from memory.
    AudioHostNameMemoryProject("Sound/named.fev");
    EXPECT_EQ(system.load(damaged, &project), FMOD_ERR_FORMAT);
    AudioHostNameMemoryProject(nullptr);
    EXPECT_NE(reports.all().find("Cannot load the event project Sound/named.fev: "), std::string::npos)
        << reports.all();
}

TEST(AudioProjectTest, AFileCutAnywhereIsAReadError)
{
    // Four versions spread across the accepted range, so version-dependent fields are cut too.
    for (const uint32_t version : {0x00070000u, 0x00150000u, 0x002F0000u, 0x003A0000u})
    {
        const std::vector<uint8_t> whole = writeProject(fullProject(version));
        {
            snd::sProject complete = snd::sProject();
            // The whole file must read, so any failure below comes from the cut alone.
            ASSERT_EQ(readBytesInProjectReader(whole, complete).mResult, FMOD_OK) << std::hex << version;
        }
        // Every length from empty to one byte short of the whole file.
        for (size_t length = 0; length < whole.size(); ++length)
        {
            // The cut file in a buffer of its own, so that a read past its end
            // is a fault the address sanitizer sees.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            cut.shrink_to_fit();
            snd::sProject project = snd::sProject();
            const sRead read = readBytesInProjectReader(cut, project);
            // Every cut must give exactly FILE_BAD, never success or another error.
            ASSERT_EQ(read.mResult, FMOD_ERR_FILE_BAD) << std::hex << version << std::dec << " cut at " << length
                                                       << ": " << read.mWhy;
        }
    }
}

TEST(AudioProjectTest, EachVersionReadsItsFieldsAndDefaultsTheOthers)
{
    // 0x00070000 has no name, default weights of 100 and only the low kind bits; 0x00190000 adds
    // name, weights and reverbs; 0x00340000 adds the full kind word and music; instance memory
    // appears from 0x002E0000.
    const struct
    {
        uint32_t version;
        const char* name;      // as read from memory
        uint32_t weight;       // of the waveform entry written with 7
        uint32_t oscillatorWeight; // written with 3
        uint32_t kindWord;     // written as 0x108
        bool hasReverbs;
        bool hasMusic;
    } cases[] = {
        {0x00070000, "", 100, 100, 8, false, false},   {0x00190000, "full", 7, 3, 8, true, false},
        {0x002E0000, "full", 7, 3, 8, true, false},    {0x00340000, "full", 7, 3, 0x108, true, true},
        {0x003A0000, "full", 7, 3, 0x108, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version));
        snd::sProject project = snd::sProject();
        const sRead read = readBytesInProjectReader(writeProject(fullProject(c.version)), project);
        ASSERT_EQ(read.mResult, FMOD_OK) << read.mWhy;
        EXPECT_STREQ(project.name, c.name);
        const snd::sDefinition& wave = project.definitions[0];
        EXPECT_EQ(wave.entries[0].weight, c.weight);
        EXPECT_EQ(wave.entries[1].weight, c.oscillatorWeight);
        EXPECT_EQ(wave.entries[1].frequency, 440u);
        const snd::sEventDef& e = project.groups[0].groups[0].events[0];
        EXPECT_STREQ(e.name, "ev");
        EXPECT_EQ(e.kindWord, c.kindWord);
        EXPECT_TRUE(e.is3D);
        EXPECT_EQ(e.minDistance, 2.0f);
        EXPECT_EQ(e.soundCount, 3u);
        EXPECT_EQ(e.categoryIndex, 3u); // master, Music, fx, ui
        EXPECT_STREQ(project.categories[e.categoryIndex]->name, "ui");
        EXPECT_EQ(project.definitions[1].playMode, 2u);
        EXPECT_EQ(project.definitions[1].volume, 0.5f);
        EXPECT_EQ(project.reverbCount, c.hasReverbs ? 1u : 0u);
        if (c.hasReverbs)
        {
            EXPECT_EQ(project.reverbs[0].properties.room, -1000);
            EXPECT_EQ(project.reverbs[0].properties.decayTime, 1.5f);
            // Room LF is written twice from 0x001C0000; the later place counts.
            EXPECT_EQ(project.reverbs[0].properties.roomLF, -7);
        }
        EXPECT_EQ(project.hasMusic, c.hasMusic);
        EXPECT_EQ(project.instanceMemory, c.version >= 0x002E0000 ? 256u : 0u);
    }
    // From a file, a project older than 0x00190000 takes the file's name.
    snd::sProject named = snd::sProject();
    // The name argument is used for a version whose file holds no name.
    ASSERT_EQ(readBytesInProjectReader(writeProject(fullProject(0x00070000)), named, "stem").mResult, FMOD_OK);
    EXPECT_STREQ(named.name, "stem");
}

TEST(AudioProjectTest, StringsCountsAndNestingThatDoNotFitAreReadErrors)
{
    const std::vector<uint8_t> whole = writeProject(fullProject(0x003A0000));
    // The project name's length word sits after magic, version, instance
    // memory and the reserved word; the bank count after the name.
    const size_t nameAt = 16;
    // The length word, then "full" with its terminating 0 (5 bytes), gives 25.
    const size_t bankCountAt = nameAt + 4 + 5;
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"a string of length 0", nameAt, 0},
        {"a string past the end", nameAt, 0x7FFFFFFF},
        {"a string without its 0", nameAt, 4},
        {"a bank count the file cannot hold", bankCountAt, 0x10000000},
    };
    // Each case overwrites one word of a valid file, so only that word can cause the refusal.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = whole;
        putU32InProjectReader(bytes, c.at, c.value);
        snd::sProject project = snd::sProject();
        EXPECT_EQ(readBytesInProjectReader(bytes, project).mResult, FMOD_ERR_FILE_BAD);
    }
    // Groups nested 65 deep are one too many; 64 are fine.
    for (const int depth : {64, 65})
    {
        sProject deep;
        deep.mVersion = 0x00070000;
        sGroup* group = nullptr;
        // Builds a chain of depth groups, each the only child of the one before.
        for (int level = 0; level < depth; ++level)
        {
            std::vector<sGroup>& list = group == nullptr ? deep.mGroups : group->mGroups;
            list.push_back(sGroup{});
            // Pointing into the parent's vector is safe here because only the child's own vector
            // is pushed to afterwards.
            group = &list.back();
            group->mName = "g";
        }
        snd::sProject project = snd::sProject();
        const sRead read = readBytesInProjectReader(writeProject(deep), project);
        EXPECT_EQ(read.mResult, depth == 64 ? FMOD_OK : FMOD_ERR_FILE_BAD) << depth;
        if (depth == 65)
        {
            EXPECT_NE(read.mWhy.find("deeper than 64"), std::string::npos) << read.mWhy;
        }
    }
}

} // namespace
