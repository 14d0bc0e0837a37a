// What a loaded project gives the event system: categories, reverb presets,
// events by path, banks read only when event data loads, music projects and
// their cues.
#include <cstring>

#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// Builds a project with one bank holding a 480-sample PCM sound, one wave definition pointing at
// index 0 of that bank, and a top-level "group" holding the event "shallow" and a subgroup "sub"
// holding the event "event", both using definition 0. The event paths are therefore
// name/group/shallow and name/group/sub/event, and there is exactly one top-level group. Two
// projects built with the same bankName name the same bank file, which the bank-sharing test
// relies on.
sProject soundProject(const std::string& name, const std::string& bankName)
{
    sProject p;
    p.mName = name;
    p.mBanks.push_back(bank(bankName, {pcmSample("a", 480)}));
    p.mDefinitions.push_back(waveSound("a", bankName, 0));
    sGroup top;
    top.mName = "group";
    sGroup sub;
    sub.mName = "sub";
    sub.mEvents.push_back(event("event", {0}));
    top.mGroups.push_back(sub);
    top.mEvents.push_back(event("shallow", {0}));
    p.mGroups.push_back(top);
    return p;
}

// One bank named after the project holds the "theme" sample, and segment 1 plays it. Theme 1 holds
// only that segment. Cues 7 "title" and 9 "credits" are written in that order, and the cue test
// expects that order back. The version is a parameter so the chunk test can write projects on
// either side of 0x00300000.
sProject musicProject(const std::string& name, uint32_t version = 0x003A0000)
{
    sProject p;
    p.mName = name;
    p.mVersion = version;
    p.mBanks.push_back(bank(name + "Bank", {pcmSample("theme", 4800)}));
    p.mSegments.push_back(sSegment{1, name + "Bank", 0});
    p.mThemes.push_back(sTheme{1, true, {1}});
    p.mCues.push_back(sCue{7, "title", 1});
    p.mCues.push_back(sCue{9, "credits", 1});
    return p;
}

// Only differences between two calls matter to the tests, so the reads before the test began do
// not affect them.
int32_t reads()
{
    int32_t count = 0;
    DVDTestGetReadStats(&count, nullptr);
    return count;
}

ENGINE_TEST_SUITE_STARTS_THREADS(AudioProjectsTest);
TEST(AudioProjectsTest, CategoriesJoinOneTreeUnderMasterWithMusicAddedWhenAbsent)
{
    cReports reports;
    cCapture output;
    cSystem system;
    char* name = nullptr;
    // The master category exists before any project is loaded.
    FMOD::EventCategory* master = system.category("master");
    ASSERT_NE(master, nullptr);

    // No "music" in the file: one is added under the master.
    sProject plain = soundProject("plain", "plainBank");
    // The 0.5 volume given here is read back below and again after a second project names the same
    // category at 1.0.
    plain.mRoot.mChildren.push_back(sCategory{"guiSfx", 0.5f, 0.0f, 0, 1, {}});
    ASSERT_EQ(system.load(writeProject(plain)), FMOD_OK);
    FMOD::EventCategory* music = system.category("music");
    ASSERT_NE(music, nullptr);
    music->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "music");
    float volume = 0;
    system.category("guiSfx")->getVolume(&volume);
    EXPECT_EQ(volume, 0.5f);
    // Names are found ignoring case, as the game asks for "Music".
    EXPECT_EQ(system.category("Music"), music);
    EXPECT_EQ(system.category("GUISFX"), system.category("guiSfx"));

    // A second project naming the same categories shares them; its own are added.
    sProject second = soundProject("second", "secondBank");
    second.mRoot.mChildren.push_back(sCategory{"GuiSfx", 1.0f, 0.0f, 0, 1, {sCategory{"clicks", 1, 0, 0, 1, {}}}});
    second.mRoot.mChildren.push_back(sCategory{"Music", 1.0f, 0.0f, 0, 1, {}});
    // This project spells "GuiSfx" and "Music" differently from the first. Because lookup ignores
    // case, both join the categories already held, and only "clicks" is new.
    ASSERT_EQ(system.load(writeProject(second)), FMOD_OK);
    EXPECT_EQ(system.category("music"), music);
    system.category("guiSfx")->getVolume(&volume);
    EXPECT_EQ(volume, 0.5f) << "a category already known keeps its volume";
    EXPECT_NE(system.category("clicks"), nullptr);
    FMOD::EventCategory* none = nullptr;
    // The lookup of an unknown name fails, and the out pointer ends null.
    EXPECT_EQ(system->getCategory("vo", &none), FMOD_ERR_NOTFOUND);
    EXPECT_EQ(none, nullptr);
}

TEST(AudioProjectsTest, ReverbPresetsAreFoundByNameTheLaterDefinitionWinning)
{
    cCapture output;
    cSystem system;
    sProject first = soundProject("first", "firstBank");
    sReverb hall;
    hall.mName = "hall";
    hall.mProperties.room = -100;
    sReverb cave;
    cave.mName = "cave";
    cave.mProperties.room = -200;
    // "hall" is defined twice in one file. The second definition (-300) must be the one found, not
    // the first (-100).
    first.mReverbs = {hall, cave};
    hall.mProperties.room = -300; // the same name again in the same file
    first.mReverbs.push_back(hall);
    ASSERT_EQ(system.load(writeProject(first)), FMOD_OK);
    FMOD_REVERB_PROPERTIES properties = {};
    ASSERT_EQ(system->getReverbPreset("hall", &properties), FMOD_OK);
    EXPECT_EQ(properties.room, -300);

    sProject second = soundProject("second", "secondBank");
    cave.mProperties.room = -400;
    second.mReverbs = {cave};
    // This project redefines "cave" from -200 to -400, so a later project's preset replaces an
    // earlier one of the same name.
    ASSERT_EQ(system.load(writeProject(second)), FMOD_OK);
    ASSERT_EQ(system->getReverbPreset("cave", &properties), FMOD_OK);
    EXPECT_EQ(properties.room, -400);
    // Unlike category names, preset names are matched with case.
    EXPECT_EQ(system->getReverbPreset("Cave", &properties), FMOD_ERR_NOTFOUND);

    // Setting the system's properties stores and reports them.
    properties.decayTime = 3.25f;
    // These are the cave preset's properties with only decayTime changed. Reading them back shows
    // that both the room and the new decay were stored.
    EXPECT_EQ(system->setReverbProperties(&properties), FMOD_OK);
    FMOD_REVERB_PROPERTIES current = {};
    system->getReverbProperties(&current);
    EXPECT_EQ(current.room, -400);
    EXPECT_EQ(current.decayTime, 3.25f);
}

TEST(AudioProjectsTest, EventsAreFoundByProjectGroupsAndName)
{
    cDisc disc;
    cCapture output;
    cSystem system;
    const sProject project = soundProject("proj", "bank");
    disc.writeBanks(project);
    ASSERT_EQ(system.load(writeProject(project)), FMOD_OK);
    // Only the full path matches: project name first, then every group in order, then the event.
    // Case matters, a leading slash is refused, and a path that ends at a group names no event.
    const struct
    {
        const char* path;
        bool found;
    } cases[] = {
        {"proj/group/sub/event", true}, {"proj/group/shallow", true}, {"proj/group/event", false},
        {"proj/sub/event", false},      {"group/sub/event", false},   {"/group/sub/event", false},
        {"proj/group/sub/", false},     {"proj/group/sub", false},    {"PROJ/group/sub/event", false},
        {"proj", false},                {"", false},
    };
    for (const auto& c : cases)
    {
        FMOD::Event* event = nullptr;
        // FMOD_EVENT_INFOONLY asks for the description alone, so no event instance is made.
        EXPECT_EQ(system->getEvent(c.path, FMOD_EVENT_INFOONLY, &event), c.found ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND)
            << c.path;
        EXPECT_EQ(event != nullptr, c.found) << c.path;
    }
    char* name = nullptr;
    FMOD::EventGroup* group = nullptr;
    FMOD::Event* event = system.event("proj/group/sub/event", FMOD_EVENT_INFOONLY);
    event->getInfo(nullptr, &name, nullptr);
    EXPECT_STREQ(name, "event");
    event->getParentGroup(&group);
    group->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "sub");
    // The description for information is the same object every time.
    EXPECT_EQ(system.event("proj/group/sub/event", FMOD_EVENT_INFOONLY), event);
    // An info-only handle describes the event but cannot play, so start is refused.
    EXPECT_EQ(event->start(), FMOD_ERR_INFOONLY);

    FMOD::EventProject* found = nullptr;
    EXPECT_EQ(system->getProject("proj", &found), FMOD_OK);
    int groups = 0;
    found->getNumGroups(&groups);
    // Only top-level groups are counted: "group" is counted, "sub" inside it is not, giving 1.
    EXPECT_EQ(groups, 1);
}

TEST(AudioProjectsTest, BanksAreReadWhenEventDataLoadsAndAHeldBankNotTwice)
{
    cDisc disc;
    cCapture output;
    cSystem system;
    const sProject first = soundProject("first", "shared");
    disc.writeBanks(first);
    // This is the baseline for every count below. Writing the banks to the disc happens before it
    // and is not a read through the drive.
    const int32_t before = reads();
    FMOD::EventProject* project = nullptr;
    ASSERT_EQ(system.load(writeProject(first), &project), FMOD_OK);
    system.event("first/group/sub/event", FMOD_EVENT_INFOONLY);
    EXPECT_EQ(reads(), before) << "loading a project or describing an event reads no bank";

    // Without FMOD_EVENT_INFOONLY the event's bank is loaded, which shows up as exactly one read.
    FMOD::Event* event = system.event("first/group/sub/event");
    EXPECT_EQ(reads(), before + 1) << "an event's data loads with it";
    FMOD_EVENT_STATE state = 0;
    EXPECT_EQ(event->getState(&state), FMOD_OK);
    EXPECT_NE(state & FMOD_EVENT_STATE_READY, 0u);

    // A second project naming the same bank uses the one held.
    const sProject second = soundProject("second", "shared");
    FMOD::EventProject* other = nullptr;
    // The second project names the same bank file "shared", which is already held for the first
    // project.
    ASSERT_EQ(system.load(writeProject(second), &other), FMOD_OK);
    FMOD::EventGroup* group = nullptr;
    other->getGroupByIndex(0, false, &group);
    EXPECT_EQ(group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT), FMOD_OK);
    EXPECT_EQ(group->getState(&state), FMOD_OK);
    EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
    // Loading the group's data made the group READY with no further read, because the bank already
    // held was reused.
    EXPECT_EQ(reads(), before + 1);

    // Freed by both holders, the bank is read again when next needed.
    group->freeEventData(nullptr, true);
    project->getGroupByIndex(0, false, &group);
    group->freeEventData(nullptr, true);
    EXPECT_EQ(group->getState(&state), FMOD_OK);
    EXPECT_EQ(state, 0u);
    // The bank is now read again, bringing the count to before + 2.
    system.event("first/group/sub/event");
    EXPECT_EQ(reads(), before + 2);
}

TEST(AudioProjectsTest, ADamagedBankIsReportedOnceHoweverOftenItIsAskedFor)
{
    cReports reports;
    cDisc disc;
    cCapture output;
    cSystem system;
    const sProject described = soundProject("damaged", "cut");
    std::vector<uint8_t> bank = writeBank(described.mBanks[0]);
    // The bank is cut to half its length, so reading it fails partway through.
    bank.resize(bank.size() / 2);
    disc.write("cut.fsb", bank);
    FMOD::EventProject* project = nullptr;
    ASSERT_EQ(system.load(writeProject(described), &project), FMOD_OK);
    FMOD::EventGroup* group = nullptr;
    project->getGroupByIndex(0, false, &group);
    // The data is freed after each failed load, so every pass asks for the bank afresh. The report
    // must still appear only once.
    for (int ask = 0; ask < 3; ++ask)
    {
        EXPECT_NE(group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT), FMOD_OK) << ask;
        group->freeEventData(nullptr, true);
    }
    const std::string all = reports.all();
    const std::string line = "Cannot load the sound bank cut.fsb: ";
    const std::size_t first = all.find(line);
    EXPECT_NE(first, std::string::npos) << all;
    // Searching again from just past the first match must find nothing. That proves there is a
    // single report, not one per attempt.
    EXPECT_EQ(all.find(line, first + 1), std::string::npos) << all;
}

TEST(AudioProjectsTest, OneProjectWithMusicAtATimeAndAnEmptyCompositionIsNone)
{
    cReports reports;
    cCapture output;
    cSystem system;
    // A composition chunk of its header alone: no music.
    const sProject plain = soundProject("plain", "plainBank");
    const std::vector<uint8_t> plainBytes = writeProject(plain);
    // The project file ends in an 8-byte composition chunk whose first byte is 8 and whose last
    // four bytes are "comp". It is a header with nothing after it.
    ASSERT_EQ(plainBytes.size() >= 8, true);
    EXPECT_EQ(plainBytes[plainBytes.size() - 8], 8);
    EXPECT_EQ(std::memcmp(plainBytes.data() + plainBytes.size() - 4, "comp", 4), 0);
    ASSERT_EQ(system.load(plainBytes), FMOD_OK);
    FMOD::MusicSystem* music = nullptr;
    system->getMusicSystem(&music);
    FMOD_MUSIC_ITERATOR cues = {};
    music->getCues(&cues);
    // Such a chunk gives the music system no cues.
    EXPECT_EQ(cues.value, nullptr);

    FMOD::EventProject* first = nullptr;
    ASSERT_EQ(system.load(writeProject(musicProject("moonvMusic")), &first), FMOD_OK);
    FMOD::EventProject* second = nullptr;
    // A second project with music is refused while the first is held. Its out pointer stays null,
    // and a report containing "already has" is written.
    EXPECT_EQ(system.load(writeProject(musicProject("other")), &second), FMOD_ERR_MUSIC_LOADED);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(reports.all().find("already has"), std::string::npos) << reports.all();
    // Once the first is released another may come.
    first->release();
    EXPECT_EQ(system.load(writeProject(musicProject("other")), &second), FMOD_OK);
}

TEST(AudioProjectsTest, ChunkIdentifiersAreReversedBefore0x00300000)
{
    cReports reports;
    cCapture output;
    cSystem system;
    // The first version is just below 0x00300000 and the second is exactly at it, so the boundary
    // is covered from both sides.
    for (const uint32_t version : {0x002F0000u, 0x00300000u})
    {
        std::vector<uint8_t> bytes = writeProject(musicProject("m", version));
        // Where the composition chunk starts: the only "comp" or "pmoc".
        const char* id = version < 0x00300000 ? "pmoc" : "comp";
        const auto at = std::search(bytes.begin(), bytes.end(), id, id + 4);
        ASSERT_NE(at, bytes.end()) << std::hex << version;
        FMOD::EventProject* project = nullptr;
        ASSERT_EQ(system.load(bytes, &project), FMOD_OK) << std::hex << version;
        // The project is released so that the next load is not refused with FMOD_ERR_MUSIC_LOADED,
        // since only one project with music may be held at a time.
        project->release();
        // The other order is not a composition chunk.
        std::reverse(at, at + 4);
        EXPECT_EQ(system.load(bytes), FMOD_ERR_FORMAT) << std::hex << version;
    }
}

TEST(AudioProjectsTest, CuesAreFoundByName)
{
    cCapture output;
    cSystem system;
    ASSERT_EQ(system.load(writeProject(musicProject("moonvMusic"))), FMOD_OK);
    FMOD::MusicSystem* music = nullptr;
    system->getMusicSystem(&music);
    const struct
    {
        const char* name;
        bool found;
        unsigned id;
    } cases[] = {{"title", true, 7}, {"credits", true, 9}, {"Title", false, 0}, {"missing", false, 0}};
    for (const auto& c : cases)
    {
        FMOD_MUSIC_ITERATOR iterator = {};
        // A name filter matching nothing still returns FMOD_OK. The iterator's value is simply
        // left null.
        ASSERT_EQ(music->getCues(&iterator, c.name), FMOD_OK);
        ASSERT_EQ(iterator.value != nullptr, c.found) << c.name;
        if (c.found)
        {
            EXPECT_EQ(iterator.value->id, c.id);
            EXPECT_STREQ(iterator.value->name, c.name);
            // A filtered iterator yields only matching cues, so after the one "title" or "credits"
            // there is no next cue.
            music->getNextCue(&iterator);
            EXPECT_EQ(iterator.value, nullptr);
        }
    }
    // Without a filter every cue, in file order.
    FMOD_MUSIC_ITERATOR all = {};
    music->getCues(&all);
    std::vector<unsigned> ids;
    // The loop steps through every cue until value is null. The ids must come out as 7 then 9, the
    // order the cues were written.
    for (; all.value != nullptr; music->getNextCue(&all))
        ids.push_back(all.value->id);
    EXPECT_EQ(ids, (std::vector<unsigned>{7, 9}));
}

TEST(AudioProjectsTest, AProjectLoadsByNameFromTheMediaPath)
{
    cReports reports;
    cDisc disc;
    cCapture output;
    cSystem system;
    std::filesystem::create_directories(disc.root() + "/Sound");
    // The project's own name is left empty. With a version below 0x00190000, the name is taken
    // from the file name "old.fev" without its extension.
    sProject old = soundProject("", "oldBank");
    old.mVersion = 0x00070000;
    disc.write("Sound/old.fev", writeProject(old));
    disc.write("Sound/oldBank.fsb", writeBank(old.mBanks[0]));
    // The media path is put before relative names, so "old.fev" is read as "Sound/old.fev".
    ASSERT_EQ(system->setMediaPath("Sound/"), FMOD_OK);
    FMOD::EventProject* project = nullptr;
    ASSERT_EQ(system->load("old.fev", nullptr, &project), FMOD_OK);
    char* name = nullptr;
    project->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "old") << "before 0x00190000 the file's name is the project's";
    // Its banks come from the media path it was loaded under.
    system->setMediaPath("");
    EXPECT_NE(system.event("old/group/sub/event"), nullptr);

    // A missing file gives FMOD_ERR_FILE_NOTFOUND, sets the out pointer to null, and writes a
    // report naming the file.
    EXPECT_EQ(system->load("missing.fev", nullptr, &project), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(project, nullptr);
    EXPECT_NE(reports.all().find("Cannot load the event project missing.fev: there is no such file"),
              std::string::npos)
        << reports.all();
    // With the drive reporting no disc, even a file that exists fails, with
    // FMOD_ERR_FILE_DISKEJECTED.
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    EXPECT_EQ(system->load("Sound/old.fev", nullptr, &project), FMOD_ERR_FILE_DISKEJECTED);
}

} // namespace
