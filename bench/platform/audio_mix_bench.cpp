// The audio stand-in's mixer: 32 voices (16-bit samples at 22,050 Hz,
// resampled to 48 kHz) mixed for 10 s of audio time on the mixer thread,
// reported as voice-seconds mixed per second, beside a naive loop summing the
// same samples without resampling and a memcpy of the mixed output, in the
// same run; and a Vorbis stream decoded as a music voice decodes it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/fmod.h"
#include "platform/audio/format/bank_format.h"
#include "platform/audio/mix/vorbis_stream.h"
#include "platform/dvd/dvd.h"
#include "tools/audio/sound_model.h"
#include "tools/audio/tone.h"

namespace
{

constexpr int kVoices = 32;
constexpr double kSeconds = 10.0;
// One AudioHostStep(kFrames) covers kSeconds of output at the host rate, so each iteration of the
// mix loop is 10 s of audio.
constexpr uint32_t kFrames = static_cast<uint32_t>(kSeconds * kAudioHostRate);
// The rate of the tone that feeds both the bank sample and the Vorbis stream; the decode check
// expects 10 × 22,050 = 220,500 frames.
constexpr uint32_t kSampleRate = 22050;

// 22,050 / 441 = 50, so each cycle is exactly 50 samples and a 1 s tone holds 441 whole cycles,
// letting the looped sample repeat without a step at the seam.
AudioTool::sPcm toneOf(double seconds)
{
    AudioTool::sTone tone;
    tone.mFrequency = 441;
    tone.mSeconds = seconds;
    tone.mRate = kSampleRate;
    return AudioTool::synthesiseTone(tone);
}

// A disc folder with one bank of a looping tone and an event that may play
// 32 times at once.
struct sMixSetUp
{
    std::string mRoot;
    FMOD::EventSystem* mSystem = nullptr;

    sMixSetUp()
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template has to be a writable
        // array and not a string literal; mRoot keeps the resulting folder name.
        char path[] = "/tmp/audio_bench_XXXXXX";
        mRoot = mkdtemp(path);
        const AudioTool::sPcm pcm = toneOf(1.0);
        AudioTool::sBankSample sample;
        sample.mName = "tone";
        sample.mMode = snd::kSamplePcm16 | snd::kSampleLoop;
        sample.mFrequency = kSampleRate;
        sample.mLengthSamples = pcm.frames();
        // The loop end is the index of the last frame, so the loop spans the whole sample.
        sample.mLoopEnd = pcm.frames() - 1;
        // Two bytes per sample, matching the 16-bit PCM mode set above; the memcpy copies exactly
        // that many bytes from the synthesised samples.
        sample.mData.resize(pcm.mSamples.size() * 2);
        std::memcpy(sample.mData.data(), pcm.mSamples.data(), sample.mData.size());
        AudioTool::sProject project;
        project.mName = "bench";
        AudioTool::sBank bank;
        bank.mName = "tones";
        bank.mSamples.push_back(sample);
        project.mBanks.push_back(bank);
        AudioTool::sDefinition definition;
        definition.mName = "tone";
        AudioTool::sEntry entry;
        entry.mBankName = "tones";
        definition.mEntries.push_back(entry);
        project.mDefinitions.push_back(definition);
        AudioTool::sEvent event;
        event.mName = "tone";
        // Allowing kVoices instances lets each of the 32 getEvent and start calls below become a
        // separate playing voice.
        event.mMaxInstances = kVoices;
        event.mLayers.push_back({0});
        project.mGroups.push_back(AudioTool::sGroup{"g", {}, {}, {event}});
        // The bank is written as a file in the disc folder, while the project that names it is
        // handed to load from memory further down.
        const std::vector<uint8_t> bankBytes = AudioTool::writeBank(bank);
        std::ofstream(mRoot + "/tones.fsb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bankBytes.data()), static_cast<std::streamsize>(bankBytes.size()));
        DVDSetDiscRoot(mRoot.c_str());

        sAudioHostSettings settings;
        settings.sink = eAudioHostSink::silence;
        AudioHostOpen(settings);
        FMOD_EventSystem_Create(&mSystem);
        mSystem->init(kVoices, 0, nullptr);
        mSystem->setMediaPath("");
        const std::vector<uint8_t> bytes = AudioTool::writeProject(project);
        FMOD_EVENT_LOADINFO info = {};
        // A nonzero length makes load read its first argument as the project bytes rather than as
        // a file name.
        info.loadFromMemoryLength = static_cast<unsigned int>(bytes.size());
        mSystem->load(reinterpret_cast<const char*>(bytes.data()), &info, nullptr);
        for (int i = 0; i < kVoices; ++i)
        {
            FMOD::Event* voice = nullptr;
            mSystem->getEvent("bench/g/tone", FMOD_EVENT_DEFAULT, &voice);
            // Each voice plays at 1/32, so the sum of all 32 stays within one voice's full scale.
            voice->setVolume(1.0f / kVoices);
            voice->start();
        }
    }
    ~sMixSetUp()
    {
        // Teardown runs in reverse order of setup: the event system goes before the host, and the
        // disc root is cleared before its folder is removed.
        mSystem->release();
        AudioHostClose();
        DVDSetDiscRoot(nullptr);
        std::filesystem::remove_all(mRoot);
    }
};

void BM_Mix32Voices(benchmark::State& state)
{
    sMixSetUp setUp;
    int channels = 0;
    FMOD::System* lowLevel = nullptr;
    setUp.mSystem->getSystemObject(&lowLevel);
    // A count other than 32 skips the benchmark before the timed loop runs.
    lowLevel->getChannelsPlaying(&channels);
    if (channels != kVoices)
        state.SkipWithError("the voices did not start");
    for (auto _ : state)
        AudioHostStep(kFrames);
    // kIsRate divides by elapsed time; real time is used because the mixing runs on the mixer
    // thread, whose CPU time the benchmark thread would not see.
    state.counters["voice_s_per_s"] =
        benchmark::Counter(kVoices * kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same 32 voices summed frame by frame at the sample's own
// rate, no resampling, gains or conversion.
void BM_NaiveSum32Voices(benchmark::State& state)
{
    const AudioTool::sPcm pcm = toneOf(1.0);
    std::vector<float> out(kFrames * 2);
    const uint32_t length = pcm.frames();
    for (auto _ : state)
    {
        for (uint32_t f = 0; f < kFrames; ++f)
        {
            float sum = 0;
            for (int v = 0; v < kVoices; ++v)
                sum += pcm.mSamples[(f + 37 * v) % length];
            // The mono sum is written to both slots of an interleaved stereo frame.
            out[2 * f] = out[2 * f + 1] = sum;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["voice_s_per_s"] =
        benchmark::Counter(kVoices * kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveSum32Voices)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: copying 10 s of the mixed output.
void BM_MemcpyOutput(benchmark::State& state)
{
    std::vector<int16_t> from(kFrames * 2, 1), to(kFrames * 2);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size() * sizeof(int16_t)));
}
BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

// One voice's Vorbis stream decoded for 10 s of its audio, as a streamed
// music voice decodes it.
void BM_VorbisDecodeOneVoice(benchmark::State& state)
{
    std::vector<uint8_t> ogg;
    std::string error;
    AudioTool::encodeVorbis(toneOf(kSeconds), 0.6f, ogg, error);
    std::vector<int16_t> window(1024);
    for (auto _ : state)
    {
        // A fresh stream in each iteration puts the open and the whole 10 s decode inside the
        // timing.
        snd::cVorbisStream stream;
        stream.open(ogg.data(), ogg.size());
        uint64_t frames = 0;
        // read returns the number of frames decoded, and its zero at the end of the stream ends
        // the loop.
        while (uint32_t got = stream.read(window.data(), 1024))
            frames += got;
        if (frames != uint64_t(kSeconds * kSampleRate))
            state.SkipWithError("the stream decoded short");
        benchmark::DoNotOptimize(window.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisDecodeOneVoice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
