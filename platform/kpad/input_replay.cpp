/*
 * Turns a text replay of remote input into per-frame steps, feeds those steps to the host remote
 * layer, and writes the same kind of text back from a running session. Each line is split into
 * words by cTokens. cLineReader reads its fields onto that remote's last state, and cStepBuilder
 * appends the resulting full state as a step in realloc'ed memory. cInputReplay owns those steps
 * and applies them in frame order through inputReplayApply, optionally passing each one to
 * cInputRecorder. The recorder keeps the last state written for each channel and writes only the
 * fields that differ, in the line format the parser reads.
 */
#include "platform/kpad/input_replay.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <sys/types.h>

#include "platform/wpad/wpad_host.h"

namespace
{

// Pairs a word used in the text with its numeric value, so that parsing can go by name and
// formatting by value.
struct sNamed
{
    const char* name;
    uint32_t value;
};

// Names for the "device" field. formatLine looks a type up by value, so a device type missing here
// gets no device field in a written line.
constexpr sNamed kDevices[] = {
    {"none", WPAD_DEV_NONE},       {"remote", WPAD_DEV_REMOTE}, {"nunchuk", WPAD_DEV_NUNCHUK},
    {"classic", WPAD_DEV_CLASSIC}, {"board", WPAD_DEV_BOARD},
};

// In the order the recorder writes them.
constexpr sNamed kButtons[] = {
    {"left", 0x0001}, {"right", 0x0002}, {"down", 0x0004}, {"up", 0x0008}, {"plus", 0x0010},
    {"2", 0x0100},    {"1", 0x0200},     {"b", 0x0400},    {"a", 0x0800},  {"minus", 0x1000},
    {"z", 0x2000},    {"c", 0x4000},     {"home", 0x8000},
};

// Lists the same names readField accepts, for the unknown-field message.
constexpr const char* kFieldList = "device, records, buttons, pointer, acc, speed, horizon, error, nunchuk, "
                                   "weights, average, total, weightstatus, totalstatus";

// Numbers longer than this are not numbers a recording writes.
constexpr size_t kMaxNumberLength = 63;
// A token quoted in a message is cut to this length: the message is one line.
constexpr size_t kMaxQuotedLength = 40;

// The token as the C library's number readers take it, ended by a zero;
// false for none or one too long to be a number.
bool terminated(std::string_view token, char (&text)[kMaxNumberLength + 1])
{
    // Rejects the empty token and any token over 63 characters, so the copy below always fits the
    // 64-byte buffer with its zero.
    if (token.empty() || token.size() > kMaxNumberLength)
        return false;
    std::memcpy(text, token.data(), token.size());
    text[token.size()] = '\0';
    return true;
}

bool parseFloat(std::string_view token, float& value)
{
    char text[kMaxNumberLength + 1];
    if (!terminated(token, text))
        return false;
    // errno is cleared first because strtof reports overflow only by setting it; a value left over
    // from an earlier call would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    // The whole token must be consumed and the result finite. "1.5x" stops early and "1e50"
    // overflows a float. "inf" and "nan" parse but are not finite. All three are rejected.
    if (errno != 0 || end != text + token.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInteger(std::string_view token, long long low, long long high, long long& value)
{
    char text[kMaxNumberLength + 1];
    if (!terminated(token, text))
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 10 only, so "010" reads as ten, while "0x10" stops at the x and fails. The range test
    // treats low and high as inclusive: with 1 and 4, "0" and "5" fail.
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end != text + token.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

std::string quoted(std::string_view token)
{
    // A 45-character token is quoted as its first 40 characters followed by "..." inside the
    // quotes.
    if (token.size() <= kMaxQuotedLength)
        return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kMaxQuotedLength)) + "...\"";
}

// ", not "TOKEN"" after a want, or nothing when the line ended.
std::string notToken(std::string_view token)
{
    // An empty token means take found nothing because the line ended or reached a comment, so the
    // message quotes no token.
    return token.empty() ? std::string() : ", not " + quoted(token);
}

std::string floatText(float value)
{
    char text[32];
    // Nine significant digits print any float so that strtof reads back exactly the same value,
    // which keeps a recorded run and its replay identical.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The words of one line, up to its comment, in place: a line may be as long
// as the file, and none of it is copied.
class cTokens
{
public:
    // begin and end bound one line without its newline. Only pointers into the text are kept, so
    // the text must outlive the tokens.
    cTokens(const char* begin, const char* end) : mAt(begin), mEnd(end) {}

    // Looks at the next word without consuming it by scanning from a copy of the position;
    // "pointer" uses this to test for "off" before reading numbers.
    bool peek(std::string_view& token) const
    {
        const char* at = mAt;
        return scan(at, token);
    }

    bool take(std::string_view& token) { return scan(mAt, token); }

private:
    // '\r' counts as a space, so lines ending in "\r\n" read the same as lines ending in "\n".
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    bool scan(const char*& at, std::string_view& token) const
    {
        while (at < mEnd && isSpace(*at))
            ++at;
        // A '#' where a word would start makes the rest of the line a comment. Both at the end and
        // at a comment, scan returns false with an empty token.
        if (at == mEnd || *at == '#')
        {
            token = std::string_view();
            return false;
        }
        const char* start = at;
        // A '#' inside a word also ends it, so "12#note" yields "12" and the rest is treated as
        // comment on the next scan.
        while (at < mEnd && !isSpace(*at) && *at != '#')
            ++at;
        token = std::string_view(start, static_cast<size_t>(at - start));
        return true;
    }

    const char* mAt;
    const char* mEnd;
};

// Reads the fields of one line into state; the reason in error otherwise.
class cLineReader
{
public:
    explicit cLineReader(cTokens& tokens) : mTokens(tokens) {}

    // At least one field must follow the remote. Fields are then read one after another until the
    // line ends, each consuming its own values. A field given twice is applied twice, so the later
    // value wins. The first failing field stops reading and leaves state partly changed, which is
    // why the caller works on a copy.
    bool read(sInputReplayState& state, std::string& error)
    {
        std::string_view field;
        if (!mTokens.take(field))
            return fail(error, "no field after the remote");
        do
        {
            if (!readField(field, state, error))
                return false;
        } while (mTokens.take(field));
        return true;
    }

private:
    bool fail(std::string& error, const std::string& why)
    {
        error = why;
        return false;
    }

    bool take(std::string_view& token) { return mTokens.take(token); }

    // Reads exactly count numbers into values, in order; values read before a failure stay
    // written. The message uses the plural only above one, e.g. "acc" needs 3 finite numbers, not
    // "x".
    bool floats(std::string_view field, float* values, int count, std::string& error)
    {
        for (int i = 0; i < count; ++i)
        {
            std::string_view token;
            if (!take(token) || !parseFloat(token, values[i]))
                return fail(error, quoted(field) + " needs " + std::to_string(count) + " finite number" +
                                       (count > 1 ? "s" : "") + notToken(token));
        }
        return true;
    }

    bool integer(std::string_view field, long long low, long long high, long long& value, std::string& error)
    {
        std::string_view token;
        if (!take(token) || !parseInteger(token, low, high, value))
            return fail(error, quoted(field) + " needs a whole number from " + std::to_string(low) + " to " +
                                   std::to_string(high) + notToken(token));
        return true;
    }

    bool readField(std::string_view field, sInputReplayState& state, std::string& error)
    {
        KPADStatus& live = state.live;
        long long number = 0;
        if (field == "device")
        {
            std::string_view token;
            // If the line has ended, token is empty, matches no device name and leads to the
            // message below with nothing quoted.
            take(token);
            for (const sNamed& device : kDevices)
                if (token == device.name)
                {
                    state.deviceType = device.value;
                    return true;
                }
            return fail(error, "\"device\" needs none, remote, nunchuk, classic or board" + notToken(token));
        }
        if (field == "records")
        {
            // Records per read range from 1 to KPAD_MAX_RECORDS; zero is refused.
            if (!integer(field, 1, KPAD_MAX_RECORDS, number, error))
                return false;
            state.records = static_cast<uint32_t>(number);
            return true;
        }
        if (field == "buttons")
            return readButtons(live, error);
        if (field == "pointer")
        {
            std::string_view next;
            // "off" clears pointerValid and leaves the stored coordinates as they were; formatLine
            // ignores coordinates while the pointer is invalid.
            if (mTokens.peek(next) && next == "off")
            {
                take(next);
                live.pointerValid = 0;
                return true;
            }
            float xy[2];
            if (!floats(field, xy, 2, error))
                return fail(error, "\"pointer\" needs \"off\" or two finite numbers");
            live.pointer = {xy[0], xy[1]};
            live.pointerValid = 1;
            return true;
        }
        if (field == "acc")
        {
            float v[3];
            if (!floats(field, v, 3, error))
                return false;
            live.acceleration = {v[0], v[1], v[2]};
            // The magnitude is not a field of its own but is derived from the three components;
            // acc 3 4 0 gives 5.
            live.accelerationMagnitude = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            return true;
        }
        if (field == "speed")
            return floats(field, &live.accelerationSpeed, 1, error);
        if (field == "horizon")
        {
            float v[2];
            if (!floats(field, v, 2, error))
                return false;
            live.horizon = {v[0], v[1]};
            return true;
        }
        if (field == "error")
        {
            // The range -128 to 127 keeps the value unchanged through the int8_t cast.
            if (!integer(field, -128, 127, number, error))
                return false;
            live.errorCode = static_cast<int8_t>(number);
            return true;
        }
        if (field == "nunchuk")
        {
            float v[3];
            if (!floats(field, v, 3, error))
                return false;
            live.nunchukAcceleration = {v[0], v[1], v[2]};
            return true;
        }
        if (field == "weights")
            return floats(field, live.boardWeights, 4, error);
        if (field == "average")
            return floats(field, live.boardAverageWeights, 4, error);
        if (field == "total")
            return floats(field, &live.boardTotalWeight, 1, error);
        if (field == "weightstatus" || field == "totalstatus")
        {
            // Both statuses share one range and one parse; the field name picks which member
            // receives the value.
            if (!integer(field, INT32_MIN, INT32_MAX, number, error))
                return false;
            (field == "weightstatus" ? live.boardWeightStatus : live.boardTotalWeightStatus) =
                static_cast<int32_t>(number);
            return true;
        }
        return fail(error, "unknown field " + quoted(field) + " (fields: " + kFieldList + ")");
    }

    // The token is split at each '+', every part must name a button in kButtons, and their bits
    // are ORed together. "b+a" gives 0x0400 | 0x0800 = 0x0C00. A repeated name sets the same bit
    // again. An empty part, as in "a+" or "a++b", is reported as the unknown button "".
    bool readButtons(KPADStatus& live, std::string& error)
    {
        std::string_view token;
        if (!take(token))
            return fail(error, "\"buttons\" needs button names joined by \"+\", or \"none\"");
        if (token == "none")
        {
            live.buttons = 0;
            return true;
        }
        uint32_t bits = 0;
        size_t start = 0;
        while (start <= token.size())
        {
            const size_t plus = token.find('+', start);
            const std::string_view name =
                token.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
            bool known = false;
            for (const sNamed& button : kButtons)
                if (name == button.name)
                {
                    bits |= button.value;
                    known = true;
                }
            if (!known)
                return fail(error,
                            "unknown button " + quoted(name) +
                                " (buttons: left, right, down, up, plus, 2, 1, b, a, minus, z, c, home)");
            // With no '+' left, the last name has just been read; otherwise reading resumes just
            // past the '+'.
            if (plus == std::string_view::npos)
                break;
            start = plus + 1;
        }
        // Buttons are replaced, not added to, so a line lists every button held.
        live.buttons = bits;
        return true;
    }

    cTokens& mTokens;
};

using sStep = cInputReplay::sStep;
// grow and release move steps with realloc, which copies bytes and runs no constructors, so sStep
// must stay trivially copyable.
static_assert(std::is_trivially_copyable_v<sStep>, "steps are moved by realloc");

// Reads a replay a line at a time into steps held in the C library's memory.
class cStepBuilder
{
public:
    enum class eResult
    {
        ok,
        bad,      // the line cannot be understood; error says why
        noMemory, // the machine has no room for another step
    };

    // Each remote starts from its default, the same state a recorder assumes before its first
    // line, so a line needs only the fields that differ from that remote's previous state.
    cStepBuilder()
    {
        for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
            mStates[channel] = inputReplayDefaultState(channel);
    }
    cStepBuilder(const cStepBuilder&) = delete;
    cStepBuilder& operator=(const cStepBuilder&) = delete;
    // Frees any steps not yet released, for example when reading stops at a bad line.
    ~cStepBuilder() { std::free(mSteps); }

    size_t getLineNumber() const { return mLineNumber; }

    // One line, without its line end.
    eResult addLine(const char* begin, const char* end, std::string& error)
    {
        // The line is counted before anything else, so blank and comment-only lines still count in
        // the numbers that messages quote.
        ++mLineNumber;
        cTokens tokens(begin, end);
        std::string_view token;
        // A line with no words, or with only a comment, adds no step.
        if (!tokens.take(token))
            return eResult::ok;
        long long frame = 0;
        if (!parseInteger(token, 0, UINT32_MAX, frame))
            return bad(error, "a line starts with a frame number from 0 to 4294967295, not " + quoted(token));
        // Frames may repeat but not go back: 5 after 5 is accepted, 4 after 5 is refused. The
        // first step may start at any frame.
        if (mCount != 0 && frame < mLastFrame)
            return bad(error,
                       "frame " + std::to_string(frame) + " comes after frame " + std::to_string(mLastFrame));
        long long remote = 0;
        const bool hasRemote = tokens.take(token);
        if (!hasRemote || !parseInteger(token, 1, WPAD_CHANNELS, remote))
            return bad(error, "the frame is followed by a remote from 1 to 4" + notToken(token));
        // Remote N in the text is channel N-1, so remote 1 is channel 0.
        const int32_t channel = static_cast<int32_t>(remote - 1);
        // Fields apply to a copy of the remote's last state. The copy is stored back only after
        // the whole line reads and memory is found, so a failing line changes nothing.
        sInputReplayState state = mStates[channel];
        std::string why;
        if (!cLineReader(tokens).read(state, why))
            return bad(error, why);
        if (mCount == mCapacity && !grow())
            return eResult::noMemory;
        mStates[channel] = state;
        mLastFrame = static_cast<uint32_t>(frame);
        // Each step holds the remote's complete state, not just the fields on its line, so
        // applying it needs no earlier step.
        mSteps[mCount++] = {mLastFrame, channel, state};
        return eResult::ok;
    }

    // Hands the steps over, trimmed to their count; the builder is empty.
    sStep* release(size_t& count)
    {
        count = mCount;
        sStep* steps = mSteps;
        // Trims the block to the count; if realloc fails, the untrimmed block is handed over
        // instead. grow runs only just before a step is appended, so with no steps nothing was
        // allocated and null is returned.
        if (mCount != 0 && mCount < mCapacity)
            if (auto* trimmed = static_cast<sStep*>(std::realloc(mSteps, mCount * sizeof(sStep))))
                steps = trimmed;
        // The builder forgets the block so that its destructor does not free what the caller now
        // owns.
        mSteps = nullptr;
        mCount = mCapacity = 0;
        return steps;
    }

private:
    eResult bad(std::string& error, const std::string& why)
    {
        error = "line " + std::to_string(mLineNumber) + ": " + why;
        return eResult::bad;
    }

    bool grow()
    {
        // Capacity starts at 256 steps and doubles: 256, 512, 1024 and so on.
        const size_t capacity = mCapacity == 0 ? 256 : mCapacity * 2;
        // Refuses a capacity whose byte size would overflow size_t, checked before multiplying.
        if (capacity > SIZE_MAX / sizeof(sStep))
            return false;
        auto* steps = static_cast<sStep*>(std::realloc(mSteps, capacity * sizeof(sStep)));
        // On failure the old block and its count stay as they were and the caller reports
        // noMemory.
        if (steps == nullptr)
            return false;
        mSteps = steps;
        mCapacity = capacity;
        return true;
    }

    // Each remote's state after the lines read so far.
    sInputReplayState mStates[WPAD_CHANNELS];
    sStep* mSteps = nullptr;
    size_t mCount = 0;
    size_t mCapacity = 0;
    // Frame of the latest step; it is compared only once a step exists.
    uint32_t mLastFrame = 0;
    size_t mLineNumber = 0;
};

} // namespace

// live is compared byte for byte, so floats that are equal but differ in bits, such as 0.0 and
// -0.0, count as different.
bool sInputReplayState::operator==(const sInputReplayState& other) const
{
    return deviceType == other.deviceType && records == other.records &&
           std::memcmp(&live, &other.live, sizeof live) == 0;
}

sInputReplayState inputReplayDefaultState(int32_t channel)
{
    sInputReplayState state;
    // records keeps the default from sInputReplayState. Only channel 0 starts connected, as a
    // remote at the host's resting record.
    state.live = WPADHostRestingRecord();
    state.deviceType = channel == 0 ? WPAD_DEV_REMOTE : WPAD_DEV_NONE;
    return state;
}

sInputReplayState inputReplayHostState(int32_t channel)
{
    sInputReplayState state;
    // A channel that is not connected is reported as WPAD_DEV_NONE without asking the host for its
    // type.
    state.deviceType = WPADHostIsConnected(channel) ? WPADHostGetDeviceType(channel) : WPAD_DEV_NONE;
    state.records = WPADHostGetRecordsPerFrame(channel);
    state.live = WPADHostGetLive(channel);
    return state;
}

void inputReplayApply(int32_t channel, const sInputReplayState& state)
{
    // Live input and records are set before any connect or disconnect, so the channel already
    // holds them when that happens.
    WPADHostSetLive(channel, state.live);
    WPADHostSetRecordsPerFrame(channel, state.records);
    const bool connected = WPADHostIsConnected(channel);
    // The channel is connected only when it is empty or holds another device type; applying the
    // same type again does not reconnect it.
    if (state.deviceType == WPAD_DEV_NONE)
    {
        if (connected)
            WPADHostDisconnect(channel);
    }
    else if (!connected || WPADHostGetDeviceType(channel) != state.deviceType)
    {
        WPADHostConnect(channel, state.deviceType);
    }
}

cInputReplay::~cInputReplay()
{
    std::free(mSteps);
}

// Frees any steps held before, takes ownership of the new ones and rewinds playback to the first
// step.
void cInputReplay::take(sStep* steps, size_t count)
{
    std::free(mSteps);
    mSteps = steps;
    mStepCount = count;
    mNext = 0;
}

bool cInputReplay::parse(const char* text, size_t size, std::string& error)
{
    // Clears first, so that after a failure no steps from an earlier replay remain.
    take(nullptr, 0);
    cStepBuilder builder;
    const char* at = text;
    const char* end = text + size;
    while (at < end)
    {
        // Lines end at '\n'; a last line without one runs to the end of the text.
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (lineEnd == nullptr)
            lineEnd = end;
        switch (builder.addLine(at, lineEnd, error))
        {
        case cStepBuilder::eResult::ok:
            break;
        case cStepBuilder::eResult::bad:
            return false;
        case cStepBuilder::eResult::noMemory:
            error = "line " + std::to_string(builder.getLineNumber()) + ": no memory left for the replay";
            return false;
        }
        // Steps past the '\n'. "5 1 buttons a\n" is one line, after which the loop ends without
        // reading an empty line.
        at = lineEnd + (lineEnd < end ? 1 : 0);
    }
    size_t count = 0;
    sStep* steps = builder.release(count);
    take(steps, count);
    return true;
}

bool cInputReplay::load(const char* path, std::string& error)
{
    take(nullptr, 0);
    const std::string cannot = std::string("cannot read the input file ") + path + ": ";
    // Binary mode keeps any '\r' characters, which the tokenizer treats as spaces.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        error = cannot + std::strerror(errno);
        return false;
    }
    // getline's buffer is the C library's too, however long a line is.
    char* line = nullptr;
    size_t lineCapacity = 0;
    cStepBuilder builder;
    bool good = true;
    for (;;)
    {
        // errno is cleared so that the error branch below reports only what this getline set, or
        // EIO when it set nothing.
        errno = 0;
        const ssize_t length = getline(&line, &lineCapacity, file);
        // A negative length means end of file or a read error. ferror tells them apart, and a
        // plain end of file leaves good true.
        if (length < 0)
        {
            if (std::ferror(file) != 0)
            {
                // A directory reads as EISDIR; a line with no room as ENOMEM.
                error = cannot + (errno == ENOMEM ? std::string("too large for the memory")
                                                  : std::string(std::strerror(errno != 0 ? errno : EIO)));
                good = false;
            }
            break;
        }
        const char* end = line + length;
        // The last line may have no '\n'. The length, not a terminating zero, marks where each
        // line ends.
        if (length > 0 && end[-1] == '\n')
            --end;
        const cStepBuilder::eResult result = builder.addLine(line, end, error);
        if (result == cStepBuilder::eResult::bad)
        {
            // "line N: ..." becomes "PATH:N: ...".
            error = std::string(path) + ":" + error.substr(5);
            good = false;
            break;
        }
        if (result == cStepBuilder::eResult::noMemory)
        {
            error =
                cannot + "too large for the memory (at line " + std::to_string(builder.getLineNumber()) + ")";
            good = false;
            break;
        }
    }
    // The line buffer and the file are released on every path out of the loop.
    std::free(line);
    std::fclose(file);
    if (!good)
        return false;
    size_t count = 0;
    sStep* steps = builder.release(count);
    take(steps, count);
    return true;
}

void cInputReplay::applyFrame(uint32_t frame, cInputRecorder* recorder)
{
    // Applies, in file order, every step whose frame is at or before the frame asked for, and
    // leaves the cursor at the first step still ahead. With steps at frames 3 and 5, applyFrame(4)
    // applies frame 3, and a later applyFrame(10) applies frame 5.
    while (mNext < mStepCount && mSteps[mNext].frame <= frame)
    {
        const sStep& step = mSteps[mNext];
        inputReplayApply(step.channel, step.state);
        if (recorder != nullptr)
            recorder->recordChange(frame, step.channel, step.state);
        ++mNext;
    }
}

cInputRecorder::~cInputRecorder()
{
    close();
}

bool cInputRecorder::open(const char* path, std::string& error)
{
    // Any file already open is closed first.
    close();
    // Mode "w" truncates an existing file.
    mFile = std::fopen(path, "w");
    if (mFile == nullptr)
    {
        error = std::string("cannot write the input file ") + path + ": " + std::strerror(errno);
        return false;
    }
    // A run whose remotes never leave the defaults writes these lines alone.
    std::fprintf(mFile, "# frame remote field values... (recorded from a run)\n"
                        "# before the first line: remote 1 connected at rest, remotes 2 to 4 empty\n");
    // These are the same defaults the builder starts each remote from, so the first lines written
    // need only the fields that differ from them.
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
        mWritten[channel] = inputReplayDefaultState(channel);
    return true;
}

void cInputRecorder::recordFrame(uint32_t frame)
{
    if (mFile == nullptr)
        return;
    // Compares each remote's present host state with the last state written for it; a remote that
    // has not changed writes nothing.
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
        recordChange(frame, channel, inputReplayHostState(channel));
}

void cInputRecorder::recordChange(uint32_t frame, int32_t channel, const sInputReplayState& state)
{
    if (mFile == nullptr)
        return;
    const std::string line = formatLine(frame, channel, mWritten[channel], state);
    // When no line is written, mWritten keeps its old value, so the next line is still computed
    // from the last state actually written.
    if (line.empty())
        return;
    std::fprintf(mFile, "%s\n", line.c_str());
    // Written as it happens: a run may end by a signal.
    std::fflush(mFile);
    mWritten[channel] = state;
}

void cInputRecorder::close()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    // Calling it again with no file open does nothing.
    mFile = nullptr;
}

std::string cInputRecorder::formatLine(uint32_t frame, int32_t channel, const sInputReplayState& before,
                                       const sInputReplayState& after)
{
    if (before == after)
        return std::string();
    const KPADStatus& a = before.live;
    const KPADStatus& b = after.live;
    // The line starts with the frame and the remote number from 1; frame 120 on channel 0 gives
    // "120 1".
    const std::string start = std::to_string(frame) + " " + std::to_string(channel + 1);
    std::string line = start;
    const auto add = [&line](const char* field, std::initializer_list<float> values)
    {
        line += std::string(" ") + field;
        for (float value : values)
            line += " " + floatText(value);
    };
    if (before.deviceType != after.deviceType)
        for (const sNamed& device : kDevices)
            if (device.value == after.deviceType)
                line += std::string(" device ") + device.name;
    if (before.records != after.records)
        line += " records " + std::to_string(after.records);
    if (a.buttons != b.buttons)
    {
        std::string names;
        // Button names are written in kButtons order, joined by '+', so holding a and b writes
        // "buttons b+a"; with no bits held it writes "buttons none".
        for (const sNamed& button : kButtons)
            if ((b.buttons & button.value) != 0)
                names += (names.empty() ? "" : "+") + std::string(button.name);
        line += " buttons " + (names.empty() ? std::string("none") : names);
    }
    // Coordinates are compared only while the new pointer is valid. Going invalid writes "pointer
    // off", and changing the coordinates of an invalid pointer writes nothing.
    if ((a.pointerValid > 0) != (b.pointerValid > 0) ||
        (b.pointerValid > 0 && (a.pointer.x != b.pointer.x || a.pointer.y != b.pointer.y)))
    {
        if (b.pointerValid > 0)
            add("pointer", {b.pointer.x, b.pointer.y});
        else
            line += " pointer off";
    }
    // accelerationMagnitude is not written, because the reader derives it from the three
    // components.
    if (std::memcmp(&a.acceleration, &b.acceleration, sizeof a.acceleration) != 0)
        add("acc", {b.acceleration.x, b.acceleration.y, b.acceleration.z});
    if (a.accelerationSpeed != b.accelerationSpeed)
        add("speed", {b.accelerationSpeed});
    if (a.horizon.x != b.horizon.x || a.horizon.y != b.horizon.y)
        add("horizon", {b.horizon.x, b.horizon.y});
    // errorCode is promoted to int, so it is written as a number and not as a character.
    if (a.errorCode != b.errorCode)
        line += " error " + std::to_string(b.errorCode);
    if (std::memcmp(&a.nunchukAcceleration, &b.nunchukAcceleration, sizeof a.nunchukAcceleration) != 0)
        add("nunchuk", {b.nunchukAcceleration.x, b.nunchukAcceleration.y, b.nunchukAcceleration.z});
    if (std::memcmp(a.boardWeights, b.boardWeights, sizeof a.boardWeights) != 0)
        add("weights", {b.boardWeights[0], b.boardWeights[1], b.boardWeights[2], b.boardWeights[3]});
    if (std::memcmp(a.boardAverageWeights, b.boardAverageWeights, sizeof a.boardAverageWeights) != 0)
        add("average", {b.boardAverageWeights[0], b.boardAverageWeights[1], b.boardAverageWeights[2],
                        b.boardAverageWeights[3]});
    if (a.boardTotalWeight != b.boardTotalWeight)
        add("total", {b.boardTotalWeight});
    if (a.boardWeightStatus != b.boardWeightStatus)
        line += " weightstatus " + std::to_string(b.boardWeightStatus);
    if (a.boardTotalWeightStatus != b.boardTotalWeightStatus)
        line += " totalstatus " + std::to_string(b.boardTotalWeightStatus);
    // A difference in a value the format does not carry writes no line.
    return line.size() > start.size() ? line : std::string();
}
