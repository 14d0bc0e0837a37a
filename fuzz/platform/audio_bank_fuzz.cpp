// libFuzzer target: arbitrary bytes read as a sound bank (decoded, or
// streamed when the last byte is odd), and every sample the bank accepts
// played for a while through a voice. A damaged bank must be refused with a
// reason, never a read outside the bytes, a crash or a leak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/format/bank_reader.h"
#include "platform/audio/mix/voice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const bool streamed = size > 0 && (data[size - 1] & 1) != 0;
    snd::sBankContents contents = {};
    char why[256];
    if (snd::readBank(bytes.data(), bytes.size(), streamed, contents, why, sizeof why) != FMOD_OK)
        return 0;
    float mix[2 * 512];
    for (std::uint32_t i = 0; i < contents.sampleCount && i < 8; ++i)
    {
        const snd::sSample& sample = contents.samples[i];
        snd::sVoice voice = {};
        if (sample.pcm != nullptr)
            snd::voiceStartSample(voice, sample, 48000);
        else if (!snd::voiceStartStream(voice, sample, sample.looping, 48000))
            continue;
        for (int block = 0; block < 4 && !voice.ended; ++block)
            snd::voiceRender(voice, mix, 512, 1.0f, 1.0f);
        snd::voiceStop(voice);
    }
    snd::freeBankContents(contents);
    return 0;
}
