// Host only: where the mixed sound goes and which clock drives it.
//
// The output runs one mixer thread. Each block (at most 256 frames of 48 kHz
// stereo) it asks every attached source (the event system) to add its voices
// into a float buffer, converts the sum to 16-bit and hands it to the sink.
//
// Two clocks. Stepped: audio time moves only when AudioHostStep asks for
// frames, which the mixer thread mixes and writes before the call returns,
// so the same steps give the same samples on every run (tests, headless
// runs, the authoring tool). Device: the host's sound device pulls frames
// through AudioHostPull from its own thread, and the mixer thread keeps a
// short buffer ahead of it; or, stepped (`deviceStepped`), the device plays
// what the steps mix, so that a run that repeats frame for frame also
// repeats its sound while it is heard.
#pragma once

#include <cstdint>

constexpr uint32_t kAudioHostRate = 48000;
constexpr uint32_t kAudioHostChannels = 2;
constexpr uint32_t kAudioHostBlockFrames = 256;

enum class eAudioHostSink
{
    silence, // stepped; the frames are dropped
    wav,     // stepped; a 48 kHz stereo 16-bit WAV file
    capture, // stepped; the frames are handed to a function (tests, tools)
    device,  // the device clock: frames wait for AudioHostPull
};

// Receives mixed frames (interleaved left, right) on the mixer thread.
using AudioHostCaptureFunction = void (*)(const int16_t* frames, uint32_t count, void* user);

struct sAudioHostSettings
{
    eAudioHostSink sink = eAudioHostSink::silence;
    const char* wavPath = nullptr;
    AudioHostCaptureFunction capture = nullptr;
    void* captureUser = nullptr;
    // Device sink only: audio time moves by AudioHostStep, as with the other
    // sinks, never by the device's pulls; the steps' frames go to the
    // device's buffer, which drops its oldest frames when it is full (the
    // device pulling slower than the steps come) and plays silence when it
    // runs dry.
    bool deviceStepped = false;
};

// Opens the output and starts the mixer thread (closing one already open).
// False, after one message, when the WAV file cannot be created.
bool AudioHostOpen(const sAudioHostSettings& settings);
// Stops the mixer thread; a WAV file is complete at every step, and closed.
void AudioHostClose();
bool AudioHostIsOpen();

// Stepped clocks: mixes and writes `frames` frames, returning when they are
// written (a stepped device's, when they are in its buffer). Does nothing
// when no stepped output is open.
void AudioHostStep(uint32_t frames);
// Frames mixed since the output opened.
uint64_t AudioHostFramesMixed();

// The device clock: fills `frames` frames (interleaved stereo) with what the
// mixer has ready, silence for the rest. Called from the device's thread.
void AudioHostPull(int16_t* out, uint32_t frames, void* user);

// A source of sound: adds `frames` stereo frames into `mix` (sample units,
// full scale 32767). Called on the mixer thread, never at the same time as
// its own detach returns.
struct sAudioHostSource
{
    void (*mix)(float* mix, uint32_t frames, void* user);
    void* user;
};
bool AudioHostAttach(const sAudioHostSource& source);
void AudioHostDetach(const sAudioHostSource& source);

// Messages about files that cannot be used (one line each, ending in a
// newline) go here; null returns them to the debug report channel
// (OSReport), which prefixes and deduplicates them as the program set it.
using AudioHostReportFunction = void (*)(const char* line);
void AudioHostSetReportFunction(AudioHostReportFunction report);
void AudioHostReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file whose bytes the projects loaded from memory on this thread are,
// for the messages about them (the file's name as the disc spells it); null,
// the default, leaves them "given from memory".
void AudioHostNameMemoryProject(const char* fileName);

// The 44-byte header of a 16-bit PCM WAV file holding dataBytes of samples.
void AudioHostWavHeader(uint8_t header[44], uint32_t channels, uint32_t rate, uint32_t dataBytes);

// What the program handed the middleware at start-up, for its tests: the
// pool's length (0 without a pool) and memory type flags of the last
// FMOD_Memory_Initialize, and the event system's init arguments and media
// path. False when no event system is initialised.
void AudioHostGetMemorySetup(int* poolLength, unsigned int* memoryTypeFlags);
struct sAudioHostEventSystemSetup
{
    int channels = 0;
    unsigned int initFlags = 0;
    unsigned int eventInitFlags = 0;
    void* extraDriverData = nullptr;
    char mediaPath[256] = {};
};
bool AudioHostGetEventSystemSetup(sAudioHostEventSystemSetup& setup);
