// Lip-sync data ("speech.bin") from readable descriptions, and the syllable
// timings (bursts and silences) that the same description shares with the
// audio tool's tone sequences. FORMAT.md beside this file gives both
// languages and the file's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Speech
{

constexpr int kKeyFramesPerSecond = 30;
constexpr int kMaxEntriesPerKeyFrame = 255;
// The most the two count bytes hold: 255 + 255 × 255.
constexpr int kMaxKeyFrames = 65280;

struct sSpeechEntry
{
    int8_t mPhoneme = 0;
    uint8_t mStrength = 0;
};

struct sSpeechLine
{
    std::string mName;
    // One per 1/30 s of the line.
    std::vector<std::vector<sSpeechEntry>> mKeyFrames;
};

// A span of sound (a syllable) or of silence, in seconds from the start.
struct sTimedSpan
{
    double mStart = 0.0;
    double mEnd = 0.0;
    bool mBurst = false;
    int mPhoneme = 0;
    int mStrength = 255;
};

struct sSyllableTiming
{
    std::vector<sTimedSpan> mSpans;
    double mSeconds = 0.0; // where the last span ends
};

// The index of a phoneme name (ignoring case) in the lip-sync's table, or -1.
int phonemeIndex(const std::string& name);

// The first key frame at or after a time, and so the frames from `start`
// (included) to `end` (excluded): k with start <= k / 30 < end. A time within
// a millionth of a frame of a frame's own time counts as that frame's.
int firstKeyFrameAtOrAfter(double seconds);
// The same at another rate (a sample rate), for the sound of a timing.
int64_t firstSampleAtOrAfter(double seconds, uint32_t rate);

// `path` names the description in messages ("PATH:LINE: what") and is the
// folder that `timing FILE` statements are relative to. False with the
// first mistake in `error`.
bool parseSpeechDescription(const std::string& text, const std::string& path, std::vector<sSpeechLine>& lines,
                            std::string& error);
// A file of burst and silence statements only.
bool parseSyllableTiming(const std::string& text, const std::string& path, sSyllableTiming& timing,
                         std::string& error);

// The bytes of "speech.bin": the lines in order, each its name, a NUL, the
// count bytes (count mod 255, count / 255; 255, 255 for 65,280) and its
// key frames. The same lines always give the same bytes.
std::vector<uint8_t> writeSpeechData(const std::vector<sSpeechLine>& lines);

// asset_tool speech DESCRIPTION -o speech.bin
int runSpeechCommand(int argc, char** argv);

} // namespace Speech
