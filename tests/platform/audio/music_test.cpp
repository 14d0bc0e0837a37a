// The music system: prompts owned by the system, themes of segments in
// order, its volume and pause with the "music" category's, streamed Vorbis
// segments, and a music project going away.
#include <cmath>

#include "tests/platform/audio/audio_test_support.h"
#include "tools/audio/tone.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

constexpr uint32_t kMusicBlock = kAudioHostBlockFrames;

class AudioMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sProject p;
        p.mName = "music";
        // Two segments of 512 frames at levels 1000 and 2000, and a streamed tone.
        p.mBanks.push_back(bank("levels", {pcmSample("one", 2 * kMusicBlock, 48000, 1000),
                                           pcmSample("two", 2 * kMusicBlock, 48000, 2000)}));
        sTone tone;
        tone.mFrequency = 300;
        tone.mSeconds = 0.5;
        tone.mRate = 24000;
        tone.mAmplitude = 0.5;
        sBankSample streamed;
        streamed.mName = "tone";
        streamed.mMode = snd::kSampleVorbis;
        streamed.mFrequency = 24000;
        // 0.5 s at 24000 Hz is 12000 frames, matching what the tone synthesises.
        streamed.mLengthSamples = 12000;
        std::string error;
        EXPECT_TRUE(encodeVorbis(synthesiseTone(tone), 0.4f, streamed.mData, error)) << error;
        p.mBanks.push_back(bank("stream", {streamed}));
        // Marks the bank holding the Vorbis tone as streamed, so its segment is decoded as it
        // plays.
        p.mBanks.back().mStreamed = true;
        // Each segment names a bank and a sample index in it.
        p.mSegments = {sSegment{1, "levels", 0}, sSegment{2, "levels", 1}, sSegment{3, "stream", 0}};
        // Theme 10 plays segments 1 then 2 and loops, 11 plays segment 1 once, and 12 loops the
        // streamed tone.
        p.mThemes = {sTheme{10, true, {1, 2}}, sTheme{11, false, {1}}, sTheme{12, true, {3}}};
        p.mCues = {sCue{1, "alternate", 10}, sCue{2, "once", 11}, sCue{3, "tone", 12}};
        mDisc.writeBanks(p);
        // The project handle is kept for the test that releases the project.
        ASSERT_EQ(mSystem.load(writeProject(p), &mProject), FMOD_OK);
        mSystem->getMusicSystem(&mMusic);
    }

    // Prepares the cue and checks the call succeeded; preparing the same cue again gives the same
    // prompt.
    FMOD::MusicPrompt* prompt(FMOD_MUSIC_CUE_ID id)
    {
        FMOD::MusicPrompt* p = nullptr;
        EXPECT_EQ(mMusic->prepareCue(id, &p), FMOD_OK);
        return p;
    }

    cDisc mDisc;
    cCapture mOutput;
    cSystem mSystem;
    FMOD::EventProject* mProject = nullptr;
    FMOD::MusicSystem* mMusic = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(AudioMusicTest);
TEST_F(AudioMusicTest, PromptsBelongToTheMusicSystem)
{
    FMOD::MusicPrompt* first = prompt(1);
    EXPECT_EQ(prompt(1), first) << "preparing a cue twice gives its one prompt";
    EXPECT_EQ(first->release(), FMOD_OK);
    // Released by the caller, the prompt is still held by the music system, so it can begin.
    EXPECT_EQ(first->begin(), FMOD_OK) << "a released prompt still works";
    bool active = false;
    first->isActive(&active);
    EXPECT_TRUE(active);
    // 1000 is the level of segment one, the first in theme 10.
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 1000);
    FMOD::MusicPrompt* missing = nullptr;
    EXPECT_EQ(mMusic->prepareCue(99, &missing), FMOD_ERR_NOTFOUND);
    // A failed prepare leaves the out pointer null.
    EXPECT_EQ(missing, nullptr);
}

TEST_F(AudioMusicTest, AThemePlaysItsSegmentsInOrderAndALoopingOneStartsAgain)
{
    ASSERT_EQ(mMusic->promptCue(1), FMOD_OK);
    std::vector<int> levels;
    for (int i = 0; i < 8; ++i)
        levels.push_back(peak(mOutput.step(kMusicBlock)));
    // Two blocks per segment, then the looping theme starts again at segment one.
    EXPECT_EQ(levels, (std::vector<int>{1000, 1000, 2000, 2000, 1000, 1000, 2000, 2000}));

    // Another prompt takes over; a theme that does not loop ends.
    FMOD::MusicPrompt* once = prompt(2);
    once->begin();
    bool active = false;
    // Beginning the prompt for cue 2 made cue 1's prompt inactive.
    prompt(1)->isActive(&active);
    EXPECT_FALSE(active);
    // Theme 11 holds only segment one: two blocks at 1000, then silence once it ends.
    EXPECT_EQ(peak(mOutput.step(2 * kMusicBlock)), 1000);
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 0);
    once->isActive(&active);
    EXPECT_FALSE(active);
}

TEST_F(AudioMusicTest, VolumePauseAndTheMusicCategory)
{
    prompt(1)->begin();
    mMusic->setVolume(0.25f);
    // 1000 × 0.25 = 250.
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 250);
    mSystem.category("music")->setVolume(0.5f);
    // The music category's volume multiplies the music system's: 1000 × 0.25 × 0.5 = 125.
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 125);
    mMusic->setPaused(true);
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 0);
    mMusic->setPaused(false);
    mSystem.category("master")->setPaused(true);
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 0);
    mSystem.category("master")->setPaused(false);
    // Two blocks of segment one were heard before the pauses, so this block is segment two: 2000 ×
    // 0.25 × 0.5 = 250.
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 250) << "paused music goes on where it stopped: the second segment";
    prompt(1)->end();
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 0);
}

TEST_F(AudioMusicTest, AStreamedVorbisSegmentIsDecodedAsItPlaysAndLoops)
{
    prompt(3)->begin();
    // Three seconds: the 0.5 s tone six times over.
    std::vector<int16_t> mixed = mOutput.step(3 * 48000);
    double squares = 0;
    for (size_t i = 0; i < mixed.size(); i += 2)
        squares += double(mixed[i]) * mixed[i];
    const double rms = std::sqrt(squares / (mixed.size() / 2));
    // A sine of amplitude 0.5 has RMS 0.5 × 32767 / √2, about 11585; the slack is 2% of the
    // amplitude, about 328.
    EXPECT_NEAR(rms, 0.5 * 32767 / std::sqrt(2.0), 0.02 * 0.5 * 32767);
    // The last 4800 values are 2400 stereo frames; a peak above 15000 there shows the tone still
    // sounding after looping.
    const std::vector<int16_t> last(mixed.end() - 4800, mixed.end());
    EXPECT_GT(peak(last), 15000);
}

TEST_F(AudioMusicTest, ReleasingTheMusicProjectSilencesItsPrompts)
{
    FMOD::MusicPrompt* alternate = prompt(1);
    alternate->begin();
    mOutput.step(kMusicBlock);
    mProject->release();
    EXPECT_EQ(peak(mOutput.step(kMusicBlock)), 0);
    bool active = true;
    // After the release the handle is refused, and the out value is still set to false.
    EXPECT_EQ(alternate->isActive(&active), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(active);
    EXPECT_EQ(alternate->begin(), FMOD_ERR_INVALID_HANDLE);
    FMOD_MUSIC_ITERATOR cues = {};
    mMusic->getCues(&cues);
    // No cue remains to iterate once the project that held them is gone.
    EXPECT_EQ(cues.value, nullptr);
}

} // namespace
