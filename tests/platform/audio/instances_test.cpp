// Playing events on the stepped clock: callbacks and where they arrive,
// stopping, instance limits, entries the program chooses, categories,
// properties, the disc taken out, and the pool's figures.
#include <thread>

#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// One block of the host, the step size most tests use.
constexpr uint32_t kBlock = kAudioHostBlockFrames;

// master > fx > ui; sounds: a 10 ms burst, a 100 ms loop, and a choice of
// three looping levels the program picks from.
sProject playbackProject()
{
    // Bank b holds, by index, short (480 frames at 16000), loop (4800 looping frames at 8000), and
    // three 480-frame loops at 1000, 2000 and 3000. The definitions short, loop and choose take
    // indices 0, 1 and 2, which the events below name.
    sProject p;
    p.mName = "p";
    p.mBanks.push_back(bank("b", {pcmSample("short", 480, 48000, 16000), pcmSample("loop", 4800, 48000, 8000, true),
                                  pcmSample("one", 480, 48000, 1000, true), pcmSample("two", 480, 48000, 2000, true),
                                  pcmSample("three", 480, 48000, 3000, true)}));
    // fx goes under the root category and ui under fx; the events' category numbers count in that
    // order.
    p.mRoot.mChildren.push_back(sCategory{"fx", 1.0f, 0.0f, 0, 1, {sCategory{"ui", 1.0f, 0.0f, 0, 1, {}}}});
    p.mDefinitions.push_back(waveSound("short", "b", 0));
    p.mDefinitions.push_back(waveSound("loop", "b", 1));
    sDefinition choose = waveSound("choose", "b", 2);
    // choose starts with sample 2 and gets samples 3 and 4 as further entries, three in all, which
    // is the count the choose-entry callback reports.
    choose.mPlayMode = 2;
    choose.mEntries.push_back(waveSound("", "b", 3).mEntries[0]);
    choose.mEntries.push_back(waveSound("", "b", 4).mEntries[0]);
    p.mDefinitions.push_back(choose);
    sGroup g;
    g.mName = "g";
    g.mEvents.push_back(event("short", {0}, 1));
    sEvent loop = event("loop", {1}, 2);
    // Two instances of loop may exist at once; a third request takes one of them back.
    loop.mMaxInstances = 2;
    g.mEvents.push_back(loop);
    sEvent limited = event("limited", {1});
    limited.mMaxInstances = 1;
    // limited allows one instance and, with this behaviour, refuses a second request instead of
    // taking the first.
    limited.mLimitBehaviour = 1;
    g.mEvents.push_back(limited);
    g.mEvents.push_back(event("choose", {2}));
    sEvent spatial = event("spatial", {1});
    spatial.m3D = true;
    // 3D with distances 2 to 20, which the property test changes to 3 to 30.
    spatial.mMinDistance = 2.0f;
    spatial.mMaxDistance = 20.0f;
    g.mEvents.push_back(spatial);
    p.mGroups.push_back(g);
    return p;
}

class AudioInstancesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const sProject project = playbackProject();
        mDisc.writeBanks(project);
        // The banks are written before the project loads, so the bank files are there when an
        // event's data is read.
        ASSERT_EQ(mSystem.load(writeProject(project)), FMOD_OK);
    }

    // Members are built in this order and destroyed in reverse. The event system is released
    // first, then the output closes, then the disc root goes back, and the report function is
    // unset last, so messages during teardown are still kept.
    cReports mReports;
    cDisc mDisc;
    cCapture mOutput;
    cSystem mSystem;
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioInstancesTest);
TEST_F(AudioInstancesTest, StartAndEndCallbacksArriveOnlyInsideUpdateOnTheInitThread)
{
    sCallbackLog log;
    FMOD::Event* event = mSystem.event("p/g/short");
    ASSERT_EQ(event->setCallback(sCallbackLog::record, &log), FMOD_OK);
    ASSERT_EQ(event->start(), FMOD_OK);
    // The short sample's level of 16000 is heard in the first block, so playback does not wait for
    // an update.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 16000);
    mOutput.step(2 * kBlock); // the 480 frames have played
    EXPECT_TRUE(log.mTypes.empty()) << "nothing arrives between updates";
    // update succeeds on another thread but delivers nothing there.
    std::thread other([&] { EXPECT_EQ(mSystem->update(), FMOD_OK); });
    other.join();
    EXPECT_TRUE(log.mTypes.empty()) << "nor in an update on another thread";
    mSystem->update();
    // At the update on this thread both callbacks arrive in order: 9 for the start, then 4 for the
    // end.
    EXPECT_EQ(log.mTypes, (std::vector<int>{9, 4}));

    // A released instance hears nothing more, even what was already queued.
    log.mTypes.clear();
    event->start();
    // The instance is released right after start and before any update, so its queued start
    // callback is dropped along with it.
    event->release();
    mOutput.step(kBlock);
    mSystem->update();
    EXPECT_TRUE(log.mTypes.empty());
}

TEST_F(AudioInstancesTest, StopLetsTheEventPlayOutOrEndsItNow)
{
    sCallbackLog log;
    FMOD::Event* event = mSystem.event("p/g/loop");
    event->setCallback(sCallbackLog::record, &log);
    event->start();
    mOutput.step(kBlock);
    ASSERT_EQ(event->stop(false), FMOD_OK);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 8000) << "the loop plays on to the sample's end";
    FMOD_EVENT_STATE state = 0;
    event->getState(&state);
    EXPECT_NE(state & FMOD_EVENT_STATE_PLAYING, 0u);
    // 4800 frames are the whole loop sample, so after this step nothing of it is left, wherever it
    // had reached.
    mOutput.step(4800); // past the end of the sample
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    mSystem->update();
    EXPECT_EQ(log.mTypes, (std::vector<int>{9, 4}));

    log.mTypes.clear();
    event->start();
    mOutput.step(kBlock);
    // stop(true) ends playback at once: the event is not playing and the next block is silent, and
    // the same two callbacks arrive at the next update.
    ASSERT_EQ(event->stop(true), FMOD_OK);
    event->getState(&state);
    EXPECT_EQ(state & FMOD_EVENT_STATE_PLAYING, 0u);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    mSystem->update();
    EXPECT_EQ(log.mTypes, (std::vector<int>{9, 4}));
}

TEST_F(AudioInstancesTest, AnInstanceLimitTakesTheOldestAwayOrFails)
{
    sCallbackLog first, second;
    FMOD::Event* a = mSystem.event("p/g/loop");
    a->setCallback(sCallbackLog::record, &first);
    a->start();
    FMOD::Event* b = mSystem.event("p/g/loop");
    b->setCallback(sCallbackLog::record, &second);
    b->start();
    EXPECT_NE(a, b);
    // This update delivers both start callbacks, which are then cleared so that only what the
    // limit causes is looked at.
    mSystem->update();
    first.mTypes.clear();
    second.mTypes.clear();
    // A third request while two instances are alive hands back the one started first, a.
    FMOD::Event* c = mSystem.event("p/g/loop");
    EXPECT_EQ(c, a) << "the instance started longest ago";
    mSystem->update();
    // a's log gets one callback, type 3, at the next update, and b's gets none.
    EXPECT_EQ(first.mTypes, (std::vector<int>{3}));
    EXPECT_TRUE(second.mTypes.empty());
    EXPECT_EQ(peak(mOutput.step(kBlock)), 8000) << "the other one plays on";

    FMOD::Event* only = mSystem.event("p/g/limited");
    only->start();
    FMOD::Event* refused = nullptr;
    // limited refuses a second request while its one instance plays, and leaves the out pointer
    // null.
    EXPECT_EQ(mSystem->getEvent("p/g/limited", FMOD_EVENT_DEFAULT, &refused), FMOD_ERR_EVENT_FAILED);
    EXPECT_EQ(refused, nullptr);
    // Once it has ended its instance is handed out again.
    only->stop(true);
    EXPECT_EQ(mSystem->getEvent("p/g/limited", FMOD_EVENT_DEFAULT, &refused), FMOD_OK);
}

TEST_F(AudioInstancesTest, TheProgramChoosesAnEntryBelowTheCountItIsGiven)
{
    // Answers 0 to 2 pick the entry at that index; the out-of-range answers 3, 100 and -1 all play
    // the 3000 level, the last of the three entries.
    const struct
    {
        int answer;
        int16_t level;
    } cases[] = {{0, 1000}, {1, 2000}, {2, 3000}, {3, 3000}, {100, 3000}, {-1, 3000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        sCallbackLog log;
        log.mAnswer = c.answer;
        FMOD::Event* event = mSystem.event("p/g/choose");
        event->setCallback(sCallbackLog::record, &log);
        event->start();
        // The event waits in the starting state until update runs the choose-entry callback.
        EXPECT_EQ(peak(mOutput.step(kBlock)), 0) << "nothing sounds before the program has chosen";
        FMOD_EVENT_STATE state = 0;
        event->getState(&state);
        EXPECT_NE(state & FMOD_EVENT_STATE_STARTING, 0u);
        mSystem->update();
        // 9 for the start, then 10, called with a count of three entries.
        EXPECT_EQ(log.mTypes, (std::vector<int>{9, 10}));
        EXPECT_EQ(log.mCounts, (std::vector<int>{3}));
        EXPECT_EQ(peak(mOutput.step(kBlock)), c.level);
        // Released each round so that instances do not pile up against the limit of four across
        // the six cases.
        event->release();
    }
}

TEST_F(AudioInstancesTest, CategoriesPauseScaleAndStopTheirEvents)
{
    sCallbackLog log;
    FMOD::Event* event = mSystem.event("p/g/loop"); // in ui, under fx
    event->setCallback(sCallbackLog::record, &log);
    event->start();
    FMOD::EventCategory* fx = mSystem.category("fx");
    EXPECT_EQ(peak(mOutput.step(kBlock)), 8000);
    // Pausing fx silences the event two levels down in ui.
    fx->setPaused(true);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    fx->setPaused(false);
    fx->setVolume(0.5f);
    // 8000 × 0.5 from fx.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 4000);
    mSystem.category("ui")->setVolume(0.5f);
    // 8000 × 0.5 × 0.5, with ui also at half.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 2000) << "volumes multiply along the chain";
    // master at 0 silences everything beneath it, and it is set back to 1 before the update so
    // that only the stop's callback is looked at afterwards.
    mSystem.category("master")->setVolume(0.0f);
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    mSystem.category("master")->setVolume(1.0f);
    mSystem->update();
    log.mTypes.clear();
    mSystem.category("ui")->stopAllEvents();
    EXPECT_EQ(peak(mOutput.step(kBlock)), 0);
    mSystem->update();
    // Only the end callback arrives, since the start had already been delivered.
    EXPECT_EQ(log.mTypes, (std::vector<int>{4}));
    // Stopping another branch leaves the event alone.
    event->start();
    mSystem.category("music")->stopAllEvents();
    // Restarted, the event plays at 2000 because fx and ui are still at half volume.
    EXPECT_EQ(peak(mOutput.step(kBlock)), 2000);
}

TEST_F(AudioInstancesTest, PropertiesAndThe3DAttributes)
{
    FMOD::Event* spatial = mSystem.event("p/g/spatial");
    int mode = 16;
    // Properties are set through the named indices and read back through the raw indices 14, 16
    // and 17, which must name the same three properties.
    EXPECT_EQ(spatial->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MODE, &mode, true), FMOD_OK);
    float minimum = 3.0f, maximum = 30.0f;
    EXPECT_EQ(spatial->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &minimum, true), FMOD_OK);
    EXPECT_EQ(spatial->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &maximum, true), FMOD_OK);
    int readMode = 0;
    float readMinimum = 0, readMaximum = 0;
    spatial->getPropertyByIndex(14, &readMode);
    spatial->getPropertyByIndex(16, &readMinimum);
    spatial->getPropertyByIndex(17, &readMaximum);
    EXPECT_EQ(readMode, 16);
    EXPECT_EQ(readMinimum, 3.0f);
    EXPECT_EQ(readMaximum, 30.0f);
    EXPECT_EQ(spatial->setPropertyByIndex(15, &mode, true), FMOD_ERR_INVALID_PARAM);
    const FMOD_VECTOR at = {1, 2, 3};
    // A position with null velocity and orientation is accepted.
    EXPECT_EQ(spatial->set3DAttributes(&at, nullptr, nullptr), FMOD_OK);
    // A 2D event refuses 3D attributes with 11, as the game expects.
    FMOD::Event* flat = mSystem.event("p/g/loop");
    EXPECT_EQ(flat->set3DAttributes(&at, nullptr, nullptr), 11);
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(11)), "The event is not a 3D event.");
}

TEST_F(AudioInstancesTest, TheDiscTakenOutGives21UntilItIsBack)
{
    // Each of these four statuses counts as the disc being taken out.
    const struct
    {
        int32_t status;
        bool ejected;
    } statuses[] = {{kDvdStatusNoDisc, true}, {kDvdStatusWrongDisc, true}, {kDvdStatusRetry, true},
                    {kDvdStatusFatalError, true}};
    FMOD::EventProject* project = nullptr;
    mSystem->getProject("p", &project);
    FMOD::EventGroup* group = nullptr;
    // The project's first group, used to load and free event data directly.
    project->getGroupByIndex(0, false, &group);
    EXPECT_EQ(FMOD_Wii_GetDriveStatus(), kDvdStatusReady);
    for (const auto& s : statuses)
    {
        SCOPED_TRACE(s.status);
        // Forces the drive status that FMOD_Wii_GetDriveStatus then reports; it is cleared below
        // and again by cDisc.
        DVDTestForceDriveStatus(s.status);
        EXPECT_EQ(FMOD_Wii_GetDriveStatus(), s.status);
        FMOD::Event* event = nullptr;
        EXPECT_EQ(mSystem->getEvent("p/g/short", FMOD_EVENT_DEFAULT, &event), FMOD_ERR_FILE_DISKEJECTED);
        EXPECT_EQ(event, nullptr);
        // A non-blocking load is accepted, and the failure shows up in the group's state instead.
        EXPECT_EQ(group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_NONBLOCKING), FMOD_OK);
        FMOD_EVENT_STATE state = 0;
        EXPECT_EQ(group->getState(&state), FMOD_ERR_FILE_DISKEJECTED);
        EXPECT_EQ(state, FMOD_EVENT_STATE_ERROR);
        // The way the game retries: free, load again, read the disc.
        group->freeEventData(nullptr, true);
        // A blocking load fails while the status is still forced.
        EXPECT_EQ(group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT), FMOD_ERR_FILE_DISKEJECTED);
        DVDTestClearDriveStatus();
        // With the status cleared, the same load succeeds and the group becomes ready.
        EXPECT_EQ(group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_DEFAULT), FMOD_OK);
        EXPECT_EQ(group->getState(&state), FMOD_OK);
        EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
        EXPECT_EQ(mSystem->getEvent("p/g/short", FMOD_EVENT_DEFAULT, &event), FMOD_OK);
        // The data are freed at the end of each round, so the next status starts from an unloaded
        // group.
        group->freeEventData(nullptr, true);
    }
    EXPECT_TRUE(mReports.all().empty()) << "an ejected disc is no fault of the files: " << mReports.all();
}

// The pool's figures, with an event system living in a pool of its own.
ENGINE_TEST_SUITE_STARTS_THREADS(AudioPoolTest);
TEST(AudioPoolTest, FiguresRiseOnLoadAndFallOnReleaseAndATooSmallPoolFailsCleanly)
{
    static uint8_t pool[1 << 20];
    cReports reports;
    cDisc disc;
    cCapture output;
    // The pool is set before the event system is created inside the block below, so the system's
    // allocations are counted in it.
    ASSERT_EQ(FMOD_Memory_Initialize(pool, sizeof pool, nullptr, nullptr, nullptr, 0x100000), FMOD_OK);
    int current = -1, most = -1;
    FMOD_Memory_GetStats(&current, &most);
    EXPECT_EQ(current, 0);
    {
        sProject project = playbackProject();
        disc.writeBanks(project);
        cSystem system;
        int started = 0;
        FMOD_Memory_GetStats(&started, nullptr);
        // Creating the system on its own already takes some of the pool.
        EXPECT_GT(started, 0);
        FMOD::EventProject* loaded = nullptr;
        ASSERT_EQ(system.load(writeProject(project), &loaded), FMOD_OK);
        int afterLoad = 0;
        FMOD_Memory_GetStats(&afterLoad, nullptr);
        EXPECT_GT(afterLoad, started);
        // Fetching an event reads the bank, whose bytes count for at least the bank's written
        // size.
        system.event("p/g/short");
        int afterData = 0;
        FMOD_Memory_GetStats(&afterData, nullptr);
        EXPECT_GE(afterData - afterLoad, static_cast<int>(writeBank(project.mBanks[0]).size()))
            << "the bank is in the pool";
        loaded->release();
        int afterRelease = 0;
        FMOD_Memory_GetStats(&afterRelease, &most);
        // most is the high-water mark, so it still covers the figure reached while the bank was
        // loaded.
        EXPECT_LT(afterRelease, afterLoad);
        EXPECT_GE(most, afterData);

        // A project asking for more than is left fails and leaves the figure as it was.
        project.mInstanceMemory = sizeof pool;
        FMOD::EventProject* refused = nullptr;
        EXPECT_EQ(system.load(writeProject(project), &refused), FMOD_ERR_MEMORY);
        EXPECT_EQ(refused, nullptr);
        int afterRefusal = 0;
        FMOD_Memory_GetStats(&afterRefusal, nullptr);
        EXPECT_EQ(afterRefusal, afterRelease);
        EXPECT_NE(reports.all().find("the pool has no room for it"), std::string::npos) << reports.all();
        // So does a bank too large for what is left; the project stays usable.
        project.mInstanceMemory = 0;
        // 600000 frames at two bytes each are 1200000 bytes, more than the 1048576-byte pool.
        project.mBanks[0].mSamples.push_back(pcmSample("huge", 600000));
        disc.writeBanks(project);
        ASSERT_EQ(system.load(writeProject(project), &loaded), FMOD_OK);
        FMOD::Event* event = nullptr;
        // The bank cannot be read into the pool, so a playable instance fails, while an info-only
        // one needs no bank data and still succeeds.
        EXPECT_EQ(system->getEvent("p/g/short", FMOD_EVENT_DEFAULT, &event), FMOD_ERR_MEMORY);
        FMOD::Event* described = nullptr;
        EXPECT_EQ(system->getEvent("p/g/short", FMOD_EVENT_INFOONLY, &described), FMOD_OK);
    }
    FMOD_Memory_GetStats(&current, nullptr);
    EXPECT_EQ(current, 0) << "everything is given back with the system";
    EXPECT_EQ(FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), FMOD_OK);
}

} // namespace
