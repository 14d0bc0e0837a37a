// The event system used from three threads at once, as the game uses it: a
// loader that loads projects and polls their groups (the worker), the init
// thread that updates, plays and steps the output, and the mixer thread.
// Meant for the thread sanitizer build.
#include <sched.h>

#include <atomic>
#include <thread>

#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

sProject roundProject(int round)
{
    sProject p;
    p.mName = "p" + std::to_string(round);
    const std::string bankName = "bank" + std::to_string(round % 2);
    p.mBanks.push_back(bank(bankName, {pcmSample("loop", 2400, 24000, 3000, true), pcmSample("short", 300)}));
    p.mDefinitions.push_back(waveSound("loop", bankName, 0));
    p.mDefinitions.push_back(waveSound("short", bankName, 1));
    sGroup a{"a", {}, {}, {event("loop", {0})}};
    sGroup b{"b", {}, {sGroup{"c", {}, {}, {event("short", {1})}}}, {}};
    p.mGroups = {a, b};
    return p;
}

ENGINE_TEST_SUITE_STARTS_THREADS(AudioThreadsTest);
TEST(AudioThreadsTest, ALoaderPollsGroupsWhileTheInitThreadUpdatesAndTheMixerRuns)
{
    constexpr int kRounds = 6;
    cDisc disc;
    for (int round = 0; round < 2; ++round)
        disc.writeBanks(roundProject(round));
    cCapture output;
    cSystem system;
    std::atomic<int> ready{-1};    // the last round whose data is loaded
    std::atomic<int> played{-1};   // the last round the init thread has played
    std::atomic<bool> failed{false};

    std::thread loader([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            const std::vector<uint8_t> bytes = writeProject(roundProject(round));
            FMOD::EventProject* project = nullptr;
            if (system.load(bytes, &project) != FMOD_OK)
            {
                failed = true;
                break;
            }
            int groups = 0;
            project->getNumGroups(&groups);
            for (int g = 0; g < groups; ++g)
            {
                FMOD::EventGroup* group = nullptr;
                project->getGroupByIndex(g, false, &group);
                group->loadEventData(FMOD_EVENT_RESOURCE_ALL, FMOD_EVENT_NONBLOCKING);
                FMOD_EVENT_STATE state = FMOD_EVENT_STATE_LOADING;
                while (group->getState(&state) == FMOD_OK && state == FMOD_EVENT_STATE_LOADING)
                    sched_yield();
                if (state != FMOD_EVENT_STATE_READY)
                    failed = true;
            }
            ready = round;
            while (played.load() < round && !failed)
                sched_yield();
            // Released while its events may still sound.
            project->release();
        }
    });

    int round = -1;
    sCallbackLog log;
    while (round < kRounds - 1 && !failed)
    {
        system->update();
        AudioHostStep(kAudioHostBlockFrames);
        const int loaded = ready.load();
        if (loaded == round)
            continue;
        round = loaded;
        const std::string name = "p" + std::to_string(round);
        FMOD::Event* loop = nullptr;
        FMOD::Event* shot = nullptr;
        if (system->getEvent((name + "/a/loop").c_str(), FMOD_EVENT_DEFAULT, &loop) != FMOD_OK ||
            system->getEvent((name + "/b/c/short").c_str(), FMOD_EVENT_DEFAULT, &shot) != FMOD_OK)
        {
            failed = true;
            break;
        }
        loop->setCallback(sCallbackLog::record, &log);
        loop->start();
        shot->start();
        AudioHostStep(kAudioHostBlockFrames);
        system->update();
        played = round;
    }
    loader.join();
    system->update();
    EXPECT_FALSE(failed);
    EXPECT_EQ(round, kRounds - 1);
    EXPECT_EQ(std::count(log.mTypes.begin(), log.mTypes.end(), 9), kRounds) << "a start for every round";
}

} // namespace
