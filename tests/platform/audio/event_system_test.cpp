// The event system's own settings, reverb zones, and objects kept by the
// game after their project is gone.
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

ENGINE_TEST_SUITE_STARTS_THREADS(AudioEventSystemTest);
TEST(AudioEventSystemTest, SettingsAreStoredAndReported)
{
    // The output is opened before any event system is made and closed after it is released.
    cCapture output;
    FMOD::EventSystem* system = nullptr;
    ASSERT_EQ(FMOD_EventSystem_Create(&system), FMOD_OK);
    FMOD::EventSystem* second = nullptr;
    EXPECT_EQ(FMOD_EventSystem_Create(&second), FMOD_ERR_INITIALIZED) << "one event system at a time";
    // update is refused until init has run.
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    FMOD::System* lowLevel = nullptr;
    // The low-level object can be had before init, so the speaker mode and stream buffer are set
    // first.
    ASSERT_EQ(system->getSystemObject(&lowLevel), FMOD_OK);
    for (const FMOD_SPEAKERMODE mode : {FMOD_SPEAKERMODE_MONO, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_SURROUND})
    {
        EXPECT_EQ(lowLevel->setSpeakerMode(mode), FMOD_OK);
        FMOD_SPEAKERMODE read = 0;
        lowLevel->getSpeakerMode(&read);
        EXPECT_EQ(read, mode);
    }
    EXPECT_EQ(lowLevel->setSpeakerMode(8), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(lowLevel->setStreamBufferSize(65536, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
    unsigned int size = 0;
    FMOD_TIMEUNIT unit = 0;
    // The size and the unit are stored as given and read back unchanged.
    lowLevel->getStreamBufferSize(&size, &unit);
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(unit, FMOD_TIMEUNIT_PCMBYTES);
    int zero = 0;
    EXPECT_EQ(system->init(16, 0x80, &zero, 0), FMOD_OK);
    // init succeeds once; a second call on the same system reports FMOD_ERR_INITIALIZED.
    EXPECT_EQ(system->init(16, 0x80, &zero, 0), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->update(), FMOD_OK);
    // This system comes from the plain create call rather than from cSystem, so it is released by
    // hand.
    EXPECT_EQ(system->release(), FMOD_OK);
    // Released, another may be made.
    ASSERT_EQ(FMOD_EventSystem_Create(&second), FMOD_OK);
    EXPECT_EQ(second->release(), FMOD_OK);
}

TEST(AudioEventSystemTest, ReverbZonesAreStored)
{
    cCapture output;
    cSystem system;
    FMOD::EventReverb* reverb = nullptr;
    ASSERT_EQ(system->createReverb(&reverb), FMOD_OK);
    // Zero-initialised so that every field is defined; only room and one pan value are checked
    // after the round trip.
    FMOD_REVERB_PROPERTIES properties = {};
    properties.room = -123;
    properties.reverbPan[2] = 0.5f;
    reverb->setProperties(&properties);
    const FMOD_VECTOR at = {1, 2, 3};
    // The position, the minimum distance of 4 and the maximum of 40 are each read back by
    // get3DAttributes.
    reverb->set3DAttributes(&at, 4.0f, 40.0f);
    reverb->setActive(true);
    FMOD_REVERB_PROPERTIES read = {};
    reverb->getProperties(&read);
    EXPECT_EQ(read.room, -123);
    EXPECT_EQ(read.reverbPan[2], 0.5f);
    FMOD_VECTOR where = {};
    float minimum = 0, maximum = 0;
    reverb->get3DAttributes(&where, &minimum, &maximum);
    EXPECT_EQ(where.z, 3.0f);
    EXPECT_EQ(minimum, 4.0f);
    EXPECT_EQ(maximum, 40.0f);
    bool active = false;
    reverb->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(reverb->release(), FMOD_OK);
}

TEST(AudioEventSystemTest, AnEventKeptAfterItsProjectIsReleasedAnswersButDoesNothing)
{
    cDisc disc;
    cCapture output;
    cSystem system;
    sProject p;
    p.mName = "p";
    p.mBanks.push_back(bank("b", {pcmSample("loop", 480, 48000, 5000, true)}));
    p.mDefinitions.push_back(waveSound("loop", "b", 0));
    p.mGroups.push_back(sGroup{"g", {}, {}, {event("loop", {0})}});
    disc.writeBanks(p);
    FMOD::EventProject* project = nullptr;
    ASSERT_EQ(system.load(writeProject(p), &project), FMOD_OK);
    sCallbackLog log;
    FMOD::Event* event = system.event("p/g/loop");
    // An info-only handle is taken alongside the playable one, so that it too can be checked after
    // the release.
    FMOD::Event* described = system.event("p/g/loop", FMOD_EVENT_INFOONLY);
    event->setCallback(sCallbackLog::record, &log);
    event->start();
    EXPECT_EQ(peak(output.step(256)), 5000);
    ASSERT_EQ(project->release(), FMOD_OK);
    // Releasing the project silences the playing instance at once.
    EXPECT_EQ(peak(output.step(256)), 0);
    // Handles the game kept now return FMOD_ERR_INVALID_HANDLE for every call tried, including
    // getInfo on the info-only handle.
    EXPECT_EQ(event->start(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(event->stop(true), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(event->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(described->getInfo(nullptr, nullptr, nullptr), FMOD_ERR_INVALID_HANDLE);
    system->update();
    EXPECT_TRUE(log.mTypes.empty()) << "not even the start queued before the release";
    // Loaded again, the event is handed out afresh.
    ASSERT_EQ(system.load(writeProject(p), &project), FMOD_OK);
    FMOD::Event* again = system.event("p/g/loop");
    EXPECT_EQ(again->start(), FMOD_OK);
    EXPECT_EQ(peak(output.step(256)), 5000);
}

} // namespace
