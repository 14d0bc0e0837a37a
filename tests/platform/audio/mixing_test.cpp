// The mix: volumes, pausing, distance, linear resampling, and Vorbis samples
// against the tones they were made from.
#include <cmath>
#include <cstring>

#include "platform/audio/format/bank_reader.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tools/audio/tone.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// One host block of frames; stepping the capture by this many frames mixes exactly one block, so a
// frame number in a sample maps to a known index in the output.
constexpr uint32_t kMixingBlock = kAudioHostBlockFrames;

// A sample whose frame f holds values[f % values.size()].
sBankSample samplesOf(const std::string& name, const std::vector<int16_t>& values, uint32_t rate, bool loop)
{
    // The level argument is 0 here because the memcpy below overwrites the frames; frame count and
    // rate come straight from the values and the caller.
    sBankSample sample = pcmSample(name, static_cast<uint32_t>(values.size()), rate, 0, loop);
    // Copies two bytes per value, so the sample's frame f holds values[f] in host byte order; this
    // relies on mData holding 16-bit mono frames of values.size() frames.
    std::memcpy(sample.mData.data(), values.data(), values.size() * 2);
    return sample;
}

class AudioMixingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sProject p;
        p.mName = "m";
        // Frame i of the ramp holds i, so any value heard names the frame that produced it; 20000
        // frames stays below 32768, so no value wraps.
        std::vector<int16_t> ramp(20000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<int16_t>(i);
        // Each step is 100 above the last; the tests only read the first few hundred frames.
        std::vector<int16_t> steps(1000);
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = static_cast<int16_t>(100 * i);
        // Sample order in the bank matters: definition s<i> plays sample i, and the events below
        // name definitions 0 to 3 by index. "level" is a constant 16000 that loops, so the spatial
        // event never runs out while the distance cases step.
        p.mBanks.push_back(bank("b", {sineSample("tone", 48000, 1000.0, 1.0), samplesOf("ramp", ramp, 48000, false),
                                      pcmSample("level", 480, 48000, 16000, true), samplesOf("steps", steps, 24000, false)}));
        for (uint32_t i = 0; i < 4; ++i)
            p.mDefinitions.push_back(waveSound("s" + std::to_string(i), "b", i));
        sGroup g;
        g.mName = "g";
        g.mEvents.push_back(event("tone", {0}));
        g.mEvents.push_back(event("ramp", {1}));
        sEvent spatial = event("spatial", {2});
        spatial.m3D = true;
        spatial.mMinDistance = 2.0f;
        spatial.mMaxDistance = 20.0f;
        g.mEvents.push_back(spatial);
        g.mEvents.push_back(event("steps", {3}));
        p.mGroups.push_back(g);
        mDisc.writeBanks(p);
        // An ASSERT in SetUp stops the test before its body runs, so no test uses a system that
        // failed to load.
        ASSERT_EQ(mSystem.load(writeProject(p)), FMOD_OK);
    }

    cDisc mDisc;
    cCapture mOutput;
    cSystem mSystem;
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioMixingTest);
TEST_F(AudioMixingTest, AFullScaleToneAtHalfVolumePeaksAtHalfAndCategoryVolumeZeroIsSilent)
{
    FMOD::Event* event = mSystem.event("m/g/tone");
    event->setVolume(0.5f);
    event->start();
    // 4800 frames at 48 kHz is 0.1 s; the result is interleaved stereo, so even indices are left
    // and odd ones right.
    const std::vector<int16_t> mixed = mOutput.step(4800);
    // A full-scale sine peaks at 32767; at half volume that is 16383, with 1 of slack for
    // rounding.
    EXPECT_NEAR(peak(mixed), 32767 / 2, 1);
    for (size_t i = 0; i < mixed.size(); i += 2)
        ASSERT_EQ(mixed[i], mixed[i + 1]) << "a mono sample sounds the same on both sides";
    // The event's own volume stays 0.5; the category's 0 multiplies it down to silence.
    mSystem.category("master")->setVolume(0.0f);
    EXPECT_EQ(peak(mOutput.step(4800)), 0);
}

TEST_F(AudioMixingTest, APausedEventResumesWhereItStopped)
{
    FMOD::Event* event = mSystem.event("m/g/ramp");
    event->start();
    std::vector<int16_t> mixed = mOutput.step(kMixingBlock);
    EXPECT_EQ(mixed[0], 0);
    // Left value of the last frame of the first block: the ramp's frame kMixingBlock - 1,
    // unscaled.
    EXPECT_EQ(mixed[2 * (kMixingBlock - 1)], static_cast<int16_t>(kMixingBlock - 1));
    event->setPaused(true);
    // Three silent blocks; if pausing still advanced the ramp, the check after resuming would see
    // frame 4 × kMixingBlock instead.
    EXPECT_EQ(peak(mOutput.step(3 * kMixingBlock)), 0);
    event->setPaused(false);
    mixed = mOutput.step(kMixingBlock);
    EXPECT_EQ(mixed[0], static_cast<int16_t>(kMixingBlock)) << "the next frame after the last one heard";
    // Pausing its category holds it the same way.
    mSystem.category("master")->setPaused(true);
    EXPECT_EQ(peak(mOutput.step(kMixingBlock)), 0);
    mSystem.category("master")->setPaused(false);
    mixed = mOutput.step(kMixingBlock);
    // Two blocks have been heard in all, so the ramp resumes at frame 2 × kMixingBlock.
    EXPECT_EQ(mixed[0], static_cast<int16_t>(2 * kMixingBlock));
}

TEST_F(AudioMixingTest, DistanceGivesFullWithinTheMinimumThenMinimumOverDistanceThenConstant)
{
    FMOD::Event* event = mSystem.event("m/g/spatial");
    event->start();
    // The listener sits away from the origin, so the cases measure distance from the listener and
    // not from the origin.
    const FMOD_VECTOR listener = {10, 0, 5};
    mSystem->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
    const struct
    {
        float distance;
        int level; // of 16000
    } cases[] = {{0, 16000}, {1, 16000}, {2, 16000}, {4, 8000}, {10, 3200}, {20, 1600}, {50, 1600}};
    for (const auto& c : cases)
    {
        // Offsetting only y makes the distance exactly c.distance.
        const FMOD_VECTOR at = {listener.x, listener.y + c.distance, listener.z};
        ASSERT_EQ(event->set3DAttributes(&at, nullptr, nullptr), FMOD_OK);
        EXPECT_NEAR(peak(mOutput.step(kMixingBlock)), c.level, 1) << c.distance;
    }
    // The distances are the instance's properties 16 and 17.
    float minimum = 4.0f;
    event->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &minimum, true);
    const FMOD_VECTOR at = {listener.x + 8, listener.y, listener.z};
    event->set3DAttributes(&at, nullptr, nullptr);
    // With minimum 4, distance 8 gives 16000 × 4 / 8 = 8000.
    EXPECT_NEAR(peak(mOutput.step(kMixingBlock)), 8000, 1);
}

TEST_F(AudioMixingTest, SamplesAtOtherRatesAreResampledLinearly)
{
    // A 24 kHz sample in the 48 kHz mix moves half a source frame per output frame, so output
    // frame f lies at source position f/2 and interpolates to 50 × f; frame 3, for example, lies
    // between 100 and 200 and gives 150.
    mSystem.event("m/g/steps")->start(); // 100 per frame at 24 kHz
    const std::vector<int16_t> mixed = mOutput.step(kMixingBlock);
    for (uint32_t f = 0; f < kMixingBlock; ++f)
        ASSERT_EQ(mixed[2 * f], static_cast<int16_t>(50 * f)) << f;
}

TEST(AudioVorbisTest, AVorbisToneDecodesWithinOnePercentOfItsSource)
{
    sTone tone;
    tone.mFrequency = 440;
    tone.mSeconds = 1.0;
    tone.mRate = 22050;
    tone.mAmplitude = 0.5;
    const sPcm source = synthesiseTone(tone);
    std::vector<uint8_t> ogg;
    std::string error;
    // Encodes the synthesised tone at quality 0.4; on failure the encoder's message is printed.
    ASSERT_TRUE(encodeVorbis(source, 0.4f, ogg, error)) << error;
    sBankSample sample;
    sample.mName = "tone";
    sample.mMode = snd::kSampleVorbis;
    sample.mFrequency = 22050;
    // Frame count comes from the source, so the decoder's frame count can be compared with it
    // exactly.
    sample.mLengthSamples = source.frames();
    sample.mData = ogg;
    std::vector<uint8_t> bytes = writeBank(bank("v", {sample}));
    snd::sBankContents contents = {};
    char why[256];
    // readBank decodes the Vorbis bytes into 16-bit PCM; why receives the reason if it refuses the
    // bank.
    ASSERT_EQ(snd::readBank(bytes.data(), bytes.size(), false, contents, why, sizeof why), FMOD_OK) << why;
    const snd::sSample& decoded = contents.samples[0];
    ASSERT_EQ(decoded.frames, source.frames());
    double sourceSquares = 0, decodedSquares = 0, errorSquares = 0;
    for (uint32_t f = 0; f < decoded.frames; ++f)
    {
        int16_t v;
        // Copied out byte by byte, two bytes per frame, so the loop does not depend on how pcm is
        // aligned.
        std::memcpy(&v, decoded.pcm + 2 * f, 2);
        const double s = source.mSamples[f];
        sourceSquares += s * s;
        decodedSquares += double(v) * v;
        errorSquares += (v - s) * (v - s);
    }
    const double sourceRms = std::sqrt(sourceSquares / decoded.frames);
    // The decoded level must be within 1% of the source level in RMS terms.
    EXPECT_NEAR(std::sqrt(decodedSquares / decoded.frames), sourceRms, 0.01 * sourceRms);
    // A tighter check than matching levels: the RMS of the per-frame difference must be under 1%
    // of the source RMS.
    EXPECT_LT(std::sqrt(errorSquares / decoded.frames), 0.01 * sourceRms) << "and sample by sample";
    snd::freeBankContents(contents);
}

} // namespace
