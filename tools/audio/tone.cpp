/*
 * Makes 16-bit PCM test tones, gates a tone into the bursts of a syllable timing, and encodes PCM
 * to Ogg Vorbis through libvorbis and libogg. synthesiseSequence renders one tone as long as the
 * timing through synthesiseTone, then zeroes every frame outside the bursts. encodeVorbis writes
 * the three header packets on their own pages, feeds the audio in chunks and flushes the last
 * pages. Equal input gives equal bytes, because the stream serial and the noise seed are both
 * fixed.
 */
#include "tools/audio/tone.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace AudioTool
{
namespace
{

// The same serial every time: the stream's bytes depend on nothing else.
constexpr int kStreamSerial = 0x534E4431;

// The page points into the stream's buffers, so its header and body are copied out at once.
void appendPage(std::vector<uint8_t>& bytes, const ogg_page& page)
{
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

} // namespace

sPcm synthesiseTone(const sTone& tone)
{
    sPcm pcm;
    pcm.mRate = tone.mRate;
    pcm.mChannels = tone.mChannels;
    // The frame count is rounded: 1.0 s at 48000 Hz gives 48000 frames, and 0.01 s at 44100 Hz
    // gives 441.
    const uint64_t frames = static_cast<uint64_t>(std::llround(tone.mSeconds * tone.mRate));
    pcm.mSamples.resize(frames * tone.mChannels);
    // Amplitude 0.5 gives a scale of 16383.5, so a sine peak rounds to 16384.
    const double scale = 32767.0 * tone.mAmplitude;
    // The seed is reset on each call, so noise of the same length is identical every time.
    uint32_t seed = 1;
    for (uint64_t f = 0; f < frames; ++f)
    {
        double value = 0.0;
        // The phase from the frame number alone, so that long tones do not drift.
        const double phase = std::fmod(static_cast<double>(f) * tone.mFrequency / tone.mRate, 1.0);
        switch (tone.mShape)
        {
        case eToneShape::sine:
            value = std::sin(6.283185307179586 * phase);
            break;
        case eToneShape::square:
            // The first half of each cycle is +1 and the second half is -1.
            value = phase < 0.5 ? 1.0 : -1.0;
            break;
        case eToneShape::noise:
            seed = seed * 214013u + 2531011u;
            // The step keeps a 15-bit value from 0 to 32767, which is mapped onto -1 to +1 (0
            // gives -1, 32767 gives +1).
            value = (static_cast<double>((seed >> 16) & 0x7FFF) - 16383.5) / 16383.5;
            break;
        }
        const long sample = std::lround(value * scale);
        // With an amplitude above 1, values beyond the int16 range are clipped, so a square wave
        // stays at 32767 and -32768.
        const int16_t clamped = static_cast<int16_t>(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
        for (uint16_t c = 0; c < tone.mChannels; ++c)
            pcm.mSamples[f * tone.mChannels + c] = clamped;
    }
    return pcm;
}

sPcm synthesiseSequence(const sTone& tone, const Speech::sSyllableTiming& timing)
{
    sTone whole = tone;
    // The length comes from the timing's total, as a frame count from Speech::firstSampleAtOrAfter
    // turned back into seconds, so synthesiseTone's rounding returns that same count.
    whole.mSeconds = static_cast<double>(Speech::firstSampleAtOrAfter(timing.mSeconds, tone.mRate)) / tone.mRate;
    sPcm pcm = synthesiseTone(whole);
    const int64_t frames = pcm.frames();
    // silentFrom is the first frame after the last burst handled; silence() zeroes frames from it
    // up to end, clipped to the tone's length.
    int64_t silentFrom = 0;
    const auto silence = [&](int64_t end) {
        for (int64_t f = silentFrom; f < end && f < frames; ++f)
            for (uint16_t c = 0; c < pcm.mChannels; ++c)
                pcm.mSamples[f * pcm.mChannels + c] = 0;
    };
    // If the helper puts 0.1 s at frame 100 of a 1000 Hz timing, bursts of 0.1 to 0.2 s and 0.3 to
    // 0.4 s zero frames 0-99, keep 100-199, zero 200-299 and keep 300-399. Spans that are not
    // bursts are skipped.
    for (const Speech::sTimedSpan& span : timing.mSpans)
    {
        if (!span.mBurst)
            continue;
        silence(Speech::firstSampleAtOrAfter(span.mStart, tone.mRate));
        silentFrom = Speech::firstSampleAtOrAfter(span.mEnd, tone.mRate);
    }
    // Everything after the last burst is zeroed; with no bursts the whole tone is silent.
    silence(frames);
    return pcm;
}

bool encodeVorbis(const sPcm& pcm, float quality, std::vector<uint8_t>& bytes, std::string& error)
{
    // The output is cleared first, so it is empty when the function fails.
    bytes.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure only the info has been initialised, so it is the only thing cleared.
    if (vorbis_encode_init_vbr(&info, pcm.mChannels, static_cast<long>(pcm.mRate), quality) != 0)
    {
        vorbis_info_clear(&info);
        error = "libvorbis cannot encode " + std::to_string(pcm.mChannels) + " channels at " +
                std::to_string(pcm.mRate) + " Hz";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kStreamSerial);
    ogg_packet header, commentPacket, codebooks;
    // Flushing puts the three header packets on pages of their own, before any audio page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(bytes, page);

    const uint32_t frames = pcm.frames();
    constexpr uint32_t kChunk = 1024;
    for (uint32_t done = 0;; done += kChunk)
    {
        // For 2500 frames the passes take 1024, 1024, 452 and then 0.
        const uint32_t count = done < frames ? (frames - done < kChunk ? frames - done : kChunk) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (uint32_t f = 0; f < count; ++f)
                for (uint16_t c = 0; c < pcm.mChannels; ++c)
                    buffer[c][f] = pcm.mSamples[size_t(done + f) * pcm.mChannels + c] / 32768.0f;
        }
        // The final pass writes a count of 0, which tells libvorbis the stream has ended, so the
        // blockout loop drains the remaining blocks before the break.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(bytes, page);
            }
        }
        if (count == 0)
            break;
    }
    // pageout only emits full pages, so this flush writes whatever is still held, including the
    // last page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(bytes, page);
    // The libvorbis and libogg states are cleared in the reverse order of their setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

} // namespace AudioTool
