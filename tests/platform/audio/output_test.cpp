// The output: WAV files whole at every step, silence when nothing plays,
// sources joining and leaving the mix, and a device pulling frames.
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian 32-bit word at byte offset at, as WAV headers store them.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A mixing source that adds its level to each interleaved stereo value, frames × 2 floats; user
// points at a float the test can change between steps.
void addLevel(float* mix, uint32_t frames, void* user)
{
    const float level = *static_cast<float*>(user);
    for (uint32_t i = 0; i < frames * 2; ++i)
        mix[i] += level;
}

ENGINE_TEST_STARTS_THREADS(AudioOutputTest, AWavFileHoldsEveryStepAndIsWholeAfterEach);
TEST(AudioOutputTest, AWavFileHoldsEveryStepAndIsWholeAfterEach)
{
    cDisc folder; // a scratch folder
    const std::string path = folder.root() + "/out.wav";
    sAudioHostSettings settings;
    settings.sink = eAudioHostSink::wav;
    settings.wavPath = path.c_str();
    ASSERT_TRUE(AudioHostOpen(settings));
    for (uint32_t step = 1; step <= 3; ++step)
    {
        // Mixes 800 frames, which the WAV output writes before the step returns.
        AudioHostStep(800);
        // Read while the output is still open, as after a crash.
        const std::vector<uint8_t> bytes = readAll(path);
        // A 44-byte header plus 800 frames × 4 bytes (two 16-bit channels) per step; after step 2
        // that is 44 + 6400 = 6444.
        ASSERT_EQ(bytes.size(), 44u + step * 800 * 4);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        // The RIFF size counts everything after its first 8 bytes, so 36 + data size.
        EXPECT_EQ(le32(bytes, 4), 36u + step * 800 * 4);
        // Byte 24 holds the sample rate, byte 22 the channel count and byte 40 the data size.
        EXPECT_EQ(le32(bytes, 24), 48000u);
        EXPECT_EQ(bytes[22], 2);
        EXPECT_EQ(le32(bytes, 40), step * 800 * 4);
        EXPECT_TRUE(std::all_of(bytes.begin() + 44, bytes.end(), [](uint8_t b) { return b == 0; }))
            << "silent while nothing plays";
    }
    // Three steps of 800 frames.
    EXPECT_EQ(AudioHostFramesMixed(), 2400u);
    AudioHostClose();
    EXPECT_FALSE(AudioHostIsOpen());
    // With the output closed the step writes nothing, so the file keeps its 2400 frames.
    AudioHostStep(800); // nothing open: nothing happens
    EXPECT_EQ(readAll(path).size(), 44u + 2400 * 4);
}

TEST(AudioOutputTest, AWavFileThatCannotBeWrittenIsRefusedWithAMessage)
{
    cReports reports;
    sAudioHostSettings settings;
    settings.sink = eAudioHostSink::wav;
    settings.wavPath = "/nonexistent/folder/out.wav";
    EXPECT_FALSE(AudioHostOpen(settings));
    EXPECT_FALSE(AudioHostIsOpen());
    EXPECT_NE(reports.all().find("Cannot write /nonexistent/folder/out.wav"), std::string::npos) << reports.all();
}

ENGINE_TEST_STARTS_THREADS(AudioOutputTest, SourcesAreMixedFromAttachUntilDetachAndTheSumIsClipped);
TEST(AudioOutputTest, SourcesAreMixedFromAttachUntilDetachAndTheSumIsClipped)
{
    cCapture output;
    // 1000.5 rounds to 1000 (half to even); 40000 alone would exceed 16-bit range.
    float quiet = 1000.5f, loud = 40000.0f;
    const sAudioHostSource first{addLevel, &quiet}, second{addLevel, &loud};
    ASSERT_TRUE(AudioHostAttach(first));
    EXPECT_EQ(output.step(10)[0], 1000) << "rounded to the nearest even";
    ASSERT_TRUE(AudioHostAttach(second));
    // 1000.5 + 40000 clips to the largest 16-bit value.
    EXPECT_EQ(output.step(10)[0], 32767);
    quiet = -41000.0f;
    AudioHostDetach(second);
    // With second detached the sum is -41000, which clips to -32768; index 1 is the right channel
    // of the first frame.
    EXPECT_EQ(output.step(10)[1], -32768);
    AudioHostDetach(first);
    EXPECT_EQ(peak(output.step(10)), 0);
}

ENGINE_TEST_STARTS_THREADS(AudioOutputTest, ADevicePullsWhatTheMixerThreadHasReady);
TEST(AudioOutputTest, ADevicePullsWhatTheMixerThreadHasReady)
{
    float level = 1234.0f;
    const sAudioHostSource source{addLevel, &level};
    ASSERT_TRUE(AudioHostAttach(source));
    sAudioHostSettings settings;
    settings.sink = eAudioHostSink::device;
    ASSERT_TRUE(AudioHostOpen(settings));
    // Without deviceStepped, a step does not drive the device; the mixer thread runs on its own
    // clock.
    AudioHostStep(800); // the device's clock is not stepped
    // The mixer thread fills its buffer ahead of the device by itself.
    while (AudioHostFramesMixed() < 1024)
        sched_yield();
    // Filled with -1 so any value the pull left untouched would fail the check.
    std::vector<int16_t> pulled(2 * 512, -1);
    AudioHostPull(pulled.data(), 512, nullptr);
    EXPECT_TRUE(std::all_of(pulled.begin(), pulled.end(), [](int16_t v) { return v == 1234; }));
    AudioHostDetach(source);
    AudioHostClose();
    // With the output closed a pull gives silence.
    AudioHostPull(pulled.data(), 512, nullptr);
    EXPECT_EQ(peak(pulled), 0);
}

ENGINE_TEST_STARTS_THREADS(AudioOutputTest, AStepsDrivenDeviceHearsTheStepsAndDropsItsOldestWhenFull);
TEST(AudioOutputTest, AStepsDrivenDeviceHearsTheStepsAndDropsItsOldestWhenFull)
{
    float level = 1000.0f;
    const sAudioHostSource source{addLevel, &level};
    ASSERT_TRUE(AudioHostAttach(source));
    sAudioHostSettings settings;
    settings.sink = eAudioHostSink::device;
    // In stepped mode, mixing happens only inside AudioHostStep, so the frame count below is
    // exact.
    settings.deviceStepped = true;
    ASSERT_TRUE(AudioHostOpen(settings));
    // Audio time moves by the steps alone, each written when it returns.
    EXPECT_EQ(AudioHostFramesMixed(), 0u);
    AudioHostStep(800);
    EXPECT_EQ(AudioHostFramesMixed(), 800u);
    std::vector<int16_t> pulled(2 * 900, -1);
    // Pulls 100 frames more than were stepped, leaving the buffer empty.
    AudioHostPull(pulled.data(), 900, nullptr);
    EXPECT_TRUE(std::all_of(pulled.begin(), pulled.begin() + 2 * 800, [](int16_t v) { return v == 1000; }));
    EXPECT_TRUE(std::all_of(pulled.begin() + 2 * 800, pulled.end(), [](int16_t v) { return v == 0; }))
        << "a buffer run dry plays silence";
    EXPECT_EQ(AudioHostFramesMixed(), 800u) << "the pull mixed nothing";

    // 5,000 frames stepped into a buffer of 4,096 unheard: the oldest 904 go.
    AudioHostStep(4000);
    level = 2000.0f;
    AudioHostStep(1000);
    // 800 + 4000 + 1000 stepped frames.
    EXPECT_EQ(AudioHostFramesMixed(), 5800u);
    pulled.assign(2 * 4096, -1);
    AudioHostPull(pulled.data(), 4096, nullptr);
    // 4000 + 1000 = 5000 unheard frames in a 4096-frame buffer lose the oldest 904, leaving 3096
    // at level 1000 followed by 1000 at level 2000.
    EXPECT_TRUE(std::all_of(pulled.begin(), pulled.begin() + 2 * 3096, [](int16_t v) { return v == 1000; }));
    EXPECT_TRUE(std::all_of(pulled.begin() + 2 * 3096, pulled.end(), [](int16_t v) { return v == 2000; }));
    AudioHostDetach(source);
    AudioHostClose();
}

} // namespace
