// No C-library allocation while a streamed Vorbis sample plays once its bank
// is read: a voice playing it looped (read to its end and rewound, again and
// again), stopped and started again; and, after a second voice playing it at
// the same time has set one more decoder up, the two started again. For
// streams of each shape: stereo noise at high quality, a square at the
// lowest, a short sine, a stream shorter than a block. Counted by
// tests/game/malloc_count.c, linked into this program. Exit status 0 when
// nothing was counted.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/format/bank_format.h"
#include "platform/audio/format/bank_reader.h"
#include "platform/audio/mix/voice.h"
#include "platform/audio/mix/vorbis_stream.h"
#include "tools/audio/sound_model.h"
#include "tools/audio/tone.h"

extern "C" unsigned long mallocCountNow(void);

namespace
{

using namespace AudioTool;

constexpr uint32_t kOutputRate = 48000;

struct sStreamCase
{
    const char* name;
    eToneShape shape;
    double seconds;
    uint32_t rate;
    uint16_t channels;
    float quality;
};

// Three seconds of output, in the mixer's blocks.
void render(snd::sVoice& voice, std::vector<float>& mix)
{
    for (uint32_t block = 0; block < 3 * kOutputRate / 256; ++block)
        snd::voiceRender(voice, mix.data(), 256, 0.5f, 0.5f);
}

// The allocations while the case's stream plays, or -1 when it cannot be
// played (or the second voice found no decoder of its own).
long playsAllocating(const sStreamCase& c)
{
    sTone tone;
    tone.mShape = c.shape;
    tone.mSeconds = c.seconds;
    tone.mRate = c.rate;
    tone.mChannels = c.channels;
    sBankSample sample;
    sample.mName = "stream";
    sample.mMode = snd::kSampleVorbis | snd::kSampleLoop;
    sample.mFrequency = c.rate;
    sample.mChannels = c.channels;
    sample.mLengthSamples = static_cast<uint32_t>(c.seconds * c.rate);
    sample.mLoopEnd = sample.mLengthSamples - 1;
    std::string error;
    if (!encodeVorbis(synthesiseTone(tone), c.quality, sample.mData, error))
        return -1;
    sBank bank;
    bank.mName = "b";
    bank.mSamples.push_back(sample);
    const std::vector<uint8_t> bytes = writeBank(bank);
    snd::sBankContents contents = {};
    char why[256];
    if (snd::readBank(bytes.data(), bytes.size(), true, contents, why, sizeof why) != FMOD_OK)
        return -1;
    const snd::sSample& streamed = contents.samples[0];
    std::vector<float> mix(2 * 256);
    snd::sVoice first{}, second{};

    const unsigned long before = mallocCountNow();
    bool started = snd::voiceStartStream(first, streamed, true, kOutputRate);
    render(first, mix);
    snd::voiceStop(first);
    started &= snd::voiceStartStream(first, streamed, true, kOutputRate);
    render(first, mix);
    long made = static_cast<long>(mallocCountNow() - before);

    // A second voice at once sets a decoder up; then both play on theirs.
    started &= snd::voiceStartStream(second, streamed, true, kOutputRate);
    snd::voiceStop(first);
    snd::voiceStop(second);
    const unsigned long again = mallocCountNow();
    started &= snd::voiceStartStream(first, streamed, true, kOutputRate);
    started &= snd::voiceStartStream(second, streamed, true, kOutputRate);
    render(first, mix);
    render(second, mix);
    snd::voiceStop(first);
    snd::voiceStop(second);
    made += static_cast<long>(mallocCountNow() - again);
    int players = 0;
    for (const snd::sStreamPlayer* p = streamed.players; p != nullptr; p = p->next)
        ++players;
    snd::freeBankContents(contents);
    return started && players == 2 ? made : -1;
}

} // namespace

int main()
{
    const sStreamCase cases[] = {
        {"stereo noise at quality 0.9", eToneShape::noise, 1.5, 48000, 2, 0.9f},
        {"a stereo square at the lowest quality", eToneShape::square, 2.0, 44100, 2, -0.1f},
        {"a mono sine", eToneShape::sine, 0.5, 22050, 1, 0.4f},
        {"a stream shorter than a block", eToneShape::noise, 0.004, 32000, 1, 0.5f},
    };
    int failures = 0;
    for (const sStreamCase& c : cases)
    {
        const long made = playsAllocating(c);
        std::printf("%s: %s\n", c.name,
                    made < 0 ? "FAIL: cannot be played" : (std::to_string(made) + " allocations").c_str());
        failures += made != 0 ? 1 : 0;
    }
    std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
