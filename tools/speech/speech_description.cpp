/*
 * Parses a plain-text speech description into lip-sync lines and packs them into a binary file.
 * eachStatement splits the text into numbered lines of words. parseSpeechDescription starts a
 * cLineBuilder at each line statement and passes every later statement to the newest builder,
 * which turns frame, segment, burst, silence and timing statements into phoneme entries per key
 * frame. Burst and silence advance a clock that a builder shares with any timing files it
 * includes. Only after the whole text parses does finish settle each line's key-frame count, and
 * writeSpeechData then emits each line's name, count and entries.
 */
#include "tools/speech/speech_description.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "entities/anims/comp_lipsync.h"

namespace Speech
{
namespace
{

// Longer spans than an hour are taken for typing mistakes.
constexpr double kMaxSeconds = 3600.0;
// How near a frame's own time a time may fall and still count as it.
constexpr double kFrameTolerance = 1e-6;

struct sPlace
{
    std::string mPath;
    int mLine = 0;
};

// Always returns false, so that callers can write return fail(...). The message starts with
// path:line.
bool fail(const sPlace& place, const std::string& what, std::string& error)
{
    error = place.mPath + ":" + std::to_string(place.mLine) + ": " + what;
    return false;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string seconds(double value)
{
    char text[32];
    // %g prints 0.5 as "0.5 s" and 3600 as "3600 s".
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

// The statement's words: blanks separate, '#' starts a comment.
std::vector<std::string> wordsOf(const std::string& statement)
{
    std::vector<std::string> words;
    std::string word;
    // Everything from the first '#' on is dropped before splitting, so a comment-only line yields
    // no words. Only space, tab and CR separate words.
    for (char c : statement.substr(0, statement.find('#')))
    {
        if (c == ' ' || c == '\t' || c == '\r')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
        {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool parseSeconds(const std::string& word, double& value)
{
    // An embedded NUL would make strtod stop early and hide the text after it, so such a word is
    // refused.
    if (word.empty() || word.find('\0') != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The whole word must be consumed, so "1.5s" fails at the 's'. "inf" and "nan" fail isfinite.
    // The accepted range is 0 to 3600.
    return *end == '\0' && std::isfinite(value) && value >= 0.0 && value <= kMaxSeconds;
}

bool parseWhole(const std::string& word, int low, int high, int& value)
{
    // Only digits are allowed, at most nine of them, so atoi cannot overflow an int; signs are
    // refused.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(word.c_str());
    return value >= low && value <= high;
}

bool parsePhoneme(const std::string& word, const sPlace& place, int& index, std::string& error)
{
    // A negative index means that the name matched no phoneme.
    index = phonemeIndex(word);
    if (index < 0)
        return fail(place, "\"" + word + "\" is not one of the 40 phonemes", error);
    return true;
}

bool parseStrength(const std::string& word, const sPlace& place, int& strength, std::string& error)
{
    if (!parseWhole(word, 0, 255, strength))
        return fail(place, "a strength is a whole number from 0 to 255, not \"" + word + "\"", error);
    return true;
}

enum class eStatement
{
    handled,
    other,
    failed,
};

// "burst SECONDS [PHONEME [STRENGTH]]" and "silence SECONDS", which follow
// one another from time 0.
eStatement timingStatement(const std::vector<std::string>& words, const sPlace& place,
                           sSyllableTiming& timing, std::string& error)
{
    // Any first word except burst or silence returns other, so the caller can try its own
    // statements.
    const bool burst = words[0] == "burst";
    if (!burst && words[0] != "silence")
        return eStatement::other;
    // A burst takes 2 to 4 words; a silence takes exactly 2.
    if (words.size() < 2 || words.size() > (burst ? 4u : 2u))
    {
        fail(place, burst ? "burst SECONDS [PHONEME [STRENGTH]]" : "silence SECONDS", error);
        return eStatement::failed;
    }
    double length = 0.0;
    // A burst must last more than 0 seconds, while a silence may be 0 long.
    if (!parseSeconds(words[1], length) || (burst && length == 0.0))
    {
        fail(place,
             std::string("a ") + words[0] + " lasts " + (burst ? "more than 0" : "0 or more") +
                 " seconds, not \"" + words[1] + "\"",
             error);
        return eStatement::failed;
    }
    sTimedSpan span;
    // Spans are laid end to end from the running clock. For example, burst 0.2, silence 0.1, burst
    // 0.3 give the spans 0–0.2, 0.2–0.3 and 0.3–0.6.
    span.mStart = timing.mSeconds;
    span.mEnd = timing.mSeconds + length;
    span.mBurst = burst;
    // Without a phoneme or strength word, the values that sTimedSpan starts with are kept.
    if (words.size() > 2 && !parsePhoneme(words[2], place, span.mPhoneme, error))
        return eStatement::failed;
    if (words.size() > 3 && !parseStrength(words[3], place, span.mStrength, error))
        return eStatement::failed;
    // Each length is at most 3600, but the running end can pass that. On any failure the clock is
    // left where it was.
    if (span.mEnd > kMaxSeconds)
    {
        fail(place, "the timing runs past " + seconds(kMaxSeconds), error);
        return eStatement::failed;
    }
    timing.mSpans.push_back(span);
    timing.mSeconds = span.mEnd;
    return eStatement::handled;
}

bool readText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // The trailing slash is kept so that a name can be appended. With no slash the folder is empty
    // and the name is used as given.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Calls `statement` with each statement's words and place; stops at the
// first false.
template <class F> bool eachStatement(const std::string& text, const std::string& path, F statement)
{
    sPlace place{path, 0};
    size_t at = 0;
    // The <= lets the last line be visited when the text has no final newline. A text ending in
    // '\n', or an empty text, yields one extra empty line, which has no words.
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // Line numbers count from 1.
        ++place.mLine;
        const std::vector<std::string> words = wordsOf(text.substr(at, end - at));
        if (!words.empty() && !statement(words, place))
            return false;
        at = end + 1;
    }
    return true;
}

// One line of the description while it is read.
class cLineBuilder
{
public:
    cLineBuilder(std::string name, const sPlace& place) : mPlace(place) { mLine.mName = std::move(name); }

    // Adds the entry to the key frames from `start` (included) to `end`
    // (excluded).
    bool addSpan(double start, double end, int phoneme, int strength, const sPlace& place, std::string& error)
    {
        // A key frame k gets the entry when start ≤ k/30 < end. At the 1/30 s spacing, 0.1 to 0.2
        // gives first 3 and last 6, so frames 3, 4 and 5.
        if (end <= start)
            return fail(place, "a span must end after it starts", error);
        const int first = firstKeyFrameAtOrAfter(start);
        const int last = firstKeyFrameAtOrAfter(end);
        // A span shorter than a frame can fall between frames: 0.01 to 0.02 gives first = last = 1
        // and is refused.
        if (first >= last)
            return fail(place,
                        "the span from " + seconds(start) + " to " + seconds(end) +
                            " holds no key frame time (a multiple of 1/30 s)",
                        error);
        for (int k = first; k < last; ++k)
        {
            if (!addEntry(k, phoneme, strength, place, error))
                return false;
        }
        return true;
    }

    bool addEntry(int keyFrame, int phoneme, int strength, const sPlace& place, std::string& error)
    {
        // A frame at index kMaxKeyFrames or above is refused before the vector grows.
        if (keyFrame >= kMaxKeyFrames)
            return fail(place, "key frame " + std::to_string(keyFrame) + " is past the 65,280 a line holds",
                        error);
        if (static_cast<int>(mLine.mKeyFrames.size()) <= keyFrame)
            mLine.mKeyFrames.resize(keyFrame + 1);
        std::vector<sSpeechEntry>& entries = mLine.mKeyFrames[keyFrame];
        // This cap keeps the entry count within the single byte that writeSpeechData writes for
        // it.
        if (static_cast<int>(entries.size()) == kMaxEntriesPerKeyFrame)
            return fail(place, "key frame " + std::to_string(keyFrame) + " would hold more than 255 entries",
                        error);
        entries.push_back({static_cast<int8_t>(phoneme), static_cast<uint8_t>(strength)});
        return true;
    }

    bool statement(const std::vector<std::string>& words, const sPlace& place, std::string& error)
    {
        // Burst and silence are tried first; only an other result goes on to this builder's own
        // statements.
        const eStatement timed = timingStatement(words, place, mTiming, error);
        if (timed == eStatement::failed)
            return false;
        if (timed == eStatement::handled)
            return addTimed(mTiming.mSpans.back(), place, error);
        const std::string& what = words[0];
        if (what == "frame")
        {
            int keyFrame = 0;
            // After K, the words must come in phoneme and strength pairs.
            if (words.size() < 2 || words.size() % 2 != 0)
                return fail(place, "frame K PHONEME STRENGTH [PHONEME STRENGTH ...]", error);
            if (!parseWhole(words[1], 0, 999999999, keyFrame))
                return fail(place, "a key frame is a whole number, not \"" + words[1] + "\"", error);
            for (size_t w = 2; w < words.size(); w += 2)
            {
                int phoneme = 0, strength = 0;
                if (!parsePhoneme(words[w], place, phoneme, error) ||
                    !parseStrength(words[w + 1], place, strength, error) ||
                    !addEntry(keyFrame, phoneme, strength, place, error))
                    return false;
            }
            return true;
        }
        if (what == "segment")
        {
            if (words.size() != 5)
                return fail(place, "segment PHONEME START END STRENGTH", error);
            int phoneme = 0, strength = 0;
            double start = 0.0, end = 0.0;
            if (!parsePhoneme(words[1], place, phoneme, error))
                return false;
            // Segment times are absolute seconds and do not touch the burst and silence clock.
            if (!parseSeconds(words[2], start) || !parseSeconds(words[3], end))
                return fail(place, "a segment's start and end are seconds from 0 to 3600", error);
            return parseStrength(words[4], place, strength, error) &&
                   addSpan(start, end, phoneme, strength, place, error);
        }
        if (what == "seconds")
        {
            double length = 0.0;
            if (words.size() != 2 || !parseSeconds(words[1], length))
                return fail(place, "seconds LENGTH (0 to 3600)", error);
            // Rounds up to whole key frames, so 1.01 s gives 31. A later seconds statement
            // replaces an earlier one.
            mGivenKeyFrames = firstKeyFrameAtOrAfter(length);
            mGivenAt = place;
            return true;
        }
        if (what == "timing")
        {
            if (words.size() != 2)
                return fail(place, "timing FILE", error);
            // A name that starts with '/' is used as it stands; any other name is taken relative
            // to the folder of the file that holds the statement.
            const std::string file = words[1][0] == '/' ? words[1] : folderOf(place.mPath) + words[1];
            std::string text;
            if (!readText(file, text))
                return fail(place, "cannot read the timing " + file, error);
            // The included timing continues the same clock as the inline burst and silence
            // statements. Its errors name the timing file and its own line.
            return eachStatement(
                text, file,
                [&](const std::vector<std::string>& timingWords, const sPlace& at)
                {
                    const eStatement result = timingStatement(timingWords, at, mTiming, error);
                    if (result == eStatement::other)
                        return fail(at, "a timing holds only burst and silence statements", error);
                    return result == eStatement::handled && addTimed(mTiming.mSpans.back(), at, error);
                });
        }
        return fail(place, "unknown statement \"" + what + "\"", error);
    }

    // The line with its key-frame count settled.
    bool finish(sSpeechLine& line, std::string& error)
    {
        // The count is the larger of the key frames filled and the frames the clock reaches,
        // unless a seconds statement fixes it.
        int count = static_cast<int>(mLine.mKeyFrames.size());
        const int timed = firstKeyFrameAtOrAfter(mTiming.mSeconds);
        if (timed > count)
            count = timed;
        if (mGivenKeyFrames >= 0)
        {
            // A fixed length shorter than the filled frames is refused rather than cutting
            // entries. For example, seconds 1 gives 30 frames, so an entry at frame 30 fails.
            if (static_cast<int>(mLine.mKeyFrames.size()) > mGivenKeyFrames)
                return fail(mGivenAt,
                            "the line lasts " + std::to_string(mGivenKeyFrames) +
                                " key frames but names key frame " +
                                std::to_string(mLine.mKeyFrames.size() - 1),
                            error);
            count = mGivenKeyFrames;
        }
        // This error points at the line statement that opened the builder.
        if (count > kMaxKeyFrames)
            return fail(mPlace, "the line holds " + std::to_string(count) + " key frames, above 65,280",
                        error);
        // Pads the list with empty key frames up to the count.
        mLine.mKeyFrames.resize(count);
        line = std::move(mLine);
        return true;
    }

private:
    bool addTimed(const sTimedSpan& span, const sPlace& place, std::string& error)
    {
        return !span.mBurst || addSpan(span.mStart, span.mEnd, span.mPhoneme, span.mStrength, place, error);
    }

    sPlace mPlace;
    sSpeechLine mLine;
    sSyllableTiming mTiming;
    int mGivenKeyFrames = -1;
    sPlace mGivenAt;
};

} // namespace

int phonemeIndex(const std::string& name)
{
    const std::string wanted = lower(name);
    for (int i = 0; i < Entity::cCompLipsync::kPhonemeCount; ++i)
    {
        // Case is ignored on both sides, and the first match gives the index.
        if (lower(Entity::cCompLipsync::mPhonemes[i]) == wanted)
            return i;
    }
    return -1;
}

int firstKeyFrameAtOrAfter(double seconds)
{
    // A time within 1e-6 frames of a key frame lands on it rather than on the next one: 0.1 s
    // gives 3, while 0.10001 s gives 4.
    return static_cast<int>(std::ceil(seconds * kKeyFramesPerSecond - kFrameTolerance));
}

int64_t firstSampleAtOrAfter(double seconds, uint32_t rate)
{
    // The same tolerance is expressed in samples, as kFrameTolerance × rate / kKeyFramesPerSecond.
    return static_cast<int64_t>(std::ceil(seconds * rate - kFrameTolerance * rate / kKeyFramesPerSecond));
}

bool parseSpeechDescription(const std::string& text, const std::string& path, std::vector<sSpeechLine>& lines,
                            std::string& error)
{
    lines.clear();
    std::vector<cLineBuilder> builders;
    std::vector<std::string> names;
    const bool read = eachStatement(
        text, path,
        [&](const std::vector<std::string>& words, const sPlace& place)
        {
            if (words[0] == "line")
            {
                if (words.size() != 2)
                    return fail(place, "line NAME (one word)", error);
                const std::string& name = words[1];
                // In the written file each name ends at a 0 byte, so a NUL inside it would end the
                // name early.
                if (name.find('\0') != std::string::npos)
                    return fail(place, "a NUL in the line's name", error);
                for (const std::string& earlier : names)
                {
                    // Names are compared lowercased, so "Hello" after "hello" is refused.
                    if (lower(earlier) == lower(name))
                        return fail(place,
                                    "a second line named \"" + name + "\" (names are matched ignoring case)",
                                    error);
                }
                names.push_back(name);
                builders.emplace_back(name, place);
                return true;
            }
            // A statement before any line statement has no builder to go to.
            if (builders.empty())
                return fail(place, "\"" + words[0] + "\" before the first line statement", error);
            return builders.back().statement(words, place, error);
        });
    if (!read)
        return false;
    // Lines are finished only once the whole text has parsed.
    lines.resize(builders.size());
    for (size_t i = 0; i < builders.size(); ++i)
    {
        if (!builders[i].finish(lines[i], error))
            return false;
    }
    return true;
}

bool parseSyllableTiming(const std::string& text, const std::string& path, sSyllableTiming& timing,
                         std::string& error)
{
    // The reset starts the clock again from 0 and empties the spans.
    timing = sSyllableTiming();
    return eachStatement(text, path,
                         [&](const std::vector<std::string>& words, const sPlace& place)
                         {
                             const eStatement result = timingStatement(words, place, timing, error);
                             if (result == eStatement::other)
                                 return fail(place, "a timing holds only burst and silence statements",
                                             error);
                             // A standalone timing only records spans; no key frames are made from
                             // them.
                             return result == eStatement::handled;
                         });
}

std::vector<uint8_t> writeSpeechData(const std::vector<sSpeechLine>& lines)
{
    std::vector<uint8_t> bytes;
    for (const sSpeechLine& line : lines)
    {
        // The name bytes come first, ended by a 0 byte.
        bytes.insert(bytes.end(), line.mName.begin(), line.mName.end());
        bytes.push_back(0);
        const int count = static_cast<int>(line.mKeyFrames.size());
        // count mod 255 and count / 255, but for the largest count, 255 ×
        // 256, whose second byte would not fit: it is 255 + 255 × 255.
        const int high = count / 255 < 255 ? count / 255 : 255;
        // For example, 600 frames give high 2 and low 90, and 65,280 frames give high 255 and low
        // 255.
        bytes.push_back(static_cast<uint8_t>(count - 255 * high));
        bytes.push_back(static_cast<uint8_t>(high));
        for (const std::vector<sSpeechEntry>& entries : line.mKeyFrames)
        {
            // A one-byte entry count, then a phoneme and strength byte for each entry.
            bytes.push_back(static_cast<uint8_t>(entries.size()));
            for (const sSpeechEntry& entry : entries)
            {
                bytes.push_back(static_cast<uint8_t>(entry.mPhoneme));
                bytes.push_back(entry.mStrength);
            }
        }
    }
    return bytes;
}

int runSpeechCommand(int argc, char** argv)
{
    std::string input;
    std::string output;
    // Arguments are read from index 2, so argv[1] is not examined.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // -o is taken once; a second -o or a second input is an unexpected argument.
        if (arg == "-o" && i + 1 < argc && output.empty())
            output = argv[++i];
        else if (input.empty() && !arg.empty() && arg[0] != '-')
            input = arg;
        else
        {
            std::fprintf(stderr, "asset_tool speech: unexpected argument \"%s\"\n", arg.c_str());
            return 2;
        }
    }
    if (input.empty() || output.empty())
    {
        std::fprintf(stderr, "usage: asset_tool speech DESCRIPTION -o speech.bin\n");
        return 2;
    }
    std::string text;
    if (!readText(input, text))
    {
        std::fprintf(stderr, "asset_tool speech: cannot read %s\n", input.c_str());
        return 1;
    }
    std::vector<sSpeechLine> lines;
    std::string error;
    if (!parseSpeechDescription(text, input, lines, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = writeSpeechData(lines);
    // Written aside first, so a failed write leaves no file under the name.
    const std::string partial = output + ".partial";
    {
        std::ofstream written(partial, std::ios::binary | std::ios::trunc);
        written.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        written.close();
        // The stream state after close reflects both write and close failures. The partial file is
        // removed whichever step failed.
        if (!written || std::rename(partial.c_str(), output.c_str()) != 0)
        {
            std::remove(partial.c_str());
            std::fprintf(stderr, "asset_tool speech: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    // The summary totals the key frames over all lines, counting empty ones too.
    size_t keyFrames = 0;
    for (const sSpeechLine& line : lines)
        keyFrames += line.mKeyFrames.size();
    std::printf("%s: %zu lines, %zu key frames, %zu bytes\n", output.c_str(), lines.size(), keyFrames,
                bytes.size());
    return 0;
}

} // namespace Speech
