// The speakers: SDL's audio device pulling frames, or a refusal with one
// message. SDL's disk driver stands in for a sound card, so that the test
// needs none.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/tv/tv.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/threaded_tests.h"

namespace
{

std::atomic<uint32_t> sFramesPulled{0};

void pull(int16_t* frames, uint32_t count, void* user)
{
    for (uint32_t i = 0; i < count * 2; ++i)
        frames[i] = *static_cast<int16_t*>(user);
    sFramesPulled += count;
}

ENGINE_TEST_SUITE_STARTS_THREADS(TVSpeakersTest);
TEST(TVSpeakersTest, TheDevicePullsFramesOrIsRefusedWithAMessage)
{
    const enginetest::cScratchFolder folder("speakers_test");
    const std::string file = folder.file("out.raw");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    int16_t level = 1000;

    setenv("SDL_AUDIODRIVER", "disk", 1);
    testing::internal::CaptureStderr();
    const bool opened = TVOpenSpeakers(pull, &level);
    const std::string message = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << message;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sFramesPulled.load() < 2048 && std::chrono::steady_clock::now() < until)
        sched_yield();
    TVCloseSpeakers();
    EXPECT_GE(sFramesPulled.load(), 2048u);

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TVOpenSpeakers(pull, &level));
    const std::string refusal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal.rfind("cannot open the speakers: ", 0), 0u) << refusal;
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
    TVCloseSpeakers();

    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

// No sound device: ALSA asked for a device that does not exist (on any
// machine, with or without a card). SDL's one reason is the only line; ALSA's
// own lines about its failed look-up stay off standard error.
TEST(TVSpeakersTest, WithoutASoundDeviceTheRefusalIsTheOnlyLine)
{
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "engine_speakers_test_no_such_device", 1);
    int16_t level = 0;
    testing::internal::CaptureStderr();
    const bool opened = TVOpenSpeakers(pull, &level);
    const std::string output = testing::internal::GetCapturedStderr();
    TVCloseSpeakers();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("AUDIODEV");
    EXPECT_FALSE(opened);
    EXPECT_EQ(output.rfind("cannot open the speakers: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

} // namespace
