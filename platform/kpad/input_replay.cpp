#include "platform/kpad/input_replay.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/wpad/wpad_host.h"

namespace
{

struct sNamed
{
    const char* name;
    uint32_t value;
};

constexpr sNamed kDevices[] = {
    {"none", WPAD_DEV_NONE},       {"remote", WPAD_DEV_REMOTE}, {"nunchuk", WPAD_DEV_NUNCHUK},
    {"classic", WPAD_DEV_CLASSIC}, {"board", WPAD_DEV_BOARD},
};

// In the order the recorder writes them.
constexpr sNamed kButtons[] = {
    {"left", 0x0001}, {"right", 0x0002}, {"down", 0x0004}, {"up", 0x0008},   {"plus", 0x0010},
    {"2", 0x0100},    {"1", 0x0200},     {"b", 0x0400},    {"a", 0x0800},    {"minus", 0x1000},
    {"z", 0x2000},    {"c", 0x4000},     {"home", 0x8000},
};

constexpr const char* kFieldList = "device, records, buttons, pointer, acc, speed, horizon, error, nunchuk, "
                                   "weights, average, total, weightstatus, totalstatus";

constexpr size_t kMaxFileBytes = 64u << 20;

bool parseFloat(const std::string& token, float& value)
{
    if (token.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(token.c_str(), &end);
    if (errno != 0 || end != token.c_str() + token.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInteger(const std::string& token, long long low, long long high, long long& value)
{
    if (token.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(token.c_str(), &end, 10);
    if (errno != 0 || end != token.c_str() + token.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

std::string floatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Reads the fields of one line into state; the reason in error otherwise.
class cLineReader
{
public:
    cLineReader(const std::vector<std::string>& tokens, size_t first) : mTokens(tokens), mAt(first) {}

    bool read(sInputReplayState& state, std::string& error)
    {
        if (mAt == mTokens.size())
            return fail(error, "no field after the remote");
        while (mAt < mTokens.size())
        {
            const std::string field = mTokens[mAt++];
            if (!readField(field, state, error))
                return false;
        }
        return true;
    }

private:
    bool fail(std::string& error, const std::string& why)
    {
        error = why;
        return false;
    }

    bool take(std::string& token)
    {
        if (mAt == mTokens.size())
            return false;
        token = mTokens[mAt++];
        return true;
    }

    bool floats(const std::string& field, float* values, int count, std::string& error)
    {
        for (int i = 0; i < count; ++i)
        {
            std::string token;
            if (!take(token) || !parseFloat(token, values[i]))
                return fail(error, "\"" + field + "\" needs " + std::to_string(count) + " finite number" +
                                       (count > 1 ? "s" : "") +
                                       (token.empty() ? std::string() : ", not \"" + token + "\""));
        }
        return true;
    }

    bool integer(const std::string& field, long long low, long long high, long long& value, std::string& error)
    {
        std::string token;
        if (!take(token) || !parseInteger(token, low, high, value))
            return fail(error, "\"" + field + "\" needs a whole number from " + std::to_string(low) + " to " +
                                   std::to_string(high) +
                                   (token.empty() ? std::string() : ", not \"" + token + "\""));
        return true;
    }

    bool readField(const std::string& field, sInputReplayState& state, std::string& error)
    {
        KPADStatus& live = state.live;
        long long number = 0;
        if (field == "device")
        {
            std::string token;
            take(token);
            for (const sNamed& device : kDevices)
                if (token == device.name)
                {
                    state.deviceType = device.value;
                    return true;
                }
            return fail(error, "\"device\" needs none, remote, nunchuk, classic or board" +
                                   (token.empty() ? std::string() : ", not \"" + token + "\""));
        }
        if (field == "records")
        {
            if (!integer(field, 1, KPAD_MAX_RECORDS, number, error))
                return false;
            state.records = static_cast<uint32_t>(number);
            return true;
        }
        if (field == "buttons")
            return readButtons(live, error);
        if (field == "pointer")
        {
            if (mAt < mTokens.size() && mTokens[mAt] == "off")
            {
                ++mAt;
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
            if (!integer(field, INT32_MIN, INT32_MAX, number, error))
                return false;
            (field == "weightstatus" ? live.boardWeightStatus : live.boardTotalWeightStatus) =
                static_cast<int32_t>(number);
            return true;
        }
        return fail(error, "unknown field \"" + field + "\" (fields: " + kFieldList + ")");
    }

    bool readButtons(KPADStatus& live, std::string& error)
    {
        std::string token;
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
            const std::string name = token.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            bool known = false;
            for (const sNamed& button : kButtons)
                if (name == button.name)
                {
                    bits |= button.value;
                    known = true;
                }
            if (!known)
                return fail(error, "unknown button \"" + name +
                                       "\" (buttons: left, right, down, up, plus, 2, 1, b, a, minus, z, c, home)");
            if (plus == std::string::npos)
                break;
            start = plus + 1;
        }
        live.buttons = bits;
        return true;
    }

    const std::vector<std::string>& mTokens;
    size_t mAt;
};

std::vector<std::string> splitTokens(const char* begin, const char* end)
{
    std::vector<std::string> tokens;
    const char* at = begin;
    while (at < end)
    {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r'))
            ++at;
        if (at == end || *at == '#')
            break;
        const char* start = at;
        while (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '#')
            ++at;
        tokens.emplace_back(start, at);
    }
    return tokens;
}

} // namespace

bool sInputReplayState::operator==(const sInputReplayState& other) const
{
    return deviceType == other.deviceType && records == other.records &&
           std::memcmp(&live, &other.live, sizeof live) == 0;
}

sInputReplayState inputReplayDefaultState(int32_t channel)
{
    sInputReplayState state;
    state.live = WPADHostRestingRecord();
    state.deviceType = channel == 0 ? WPAD_DEV_REMOTE : WPAD_DEV_NONE;
    return state;
}

sInputReplayState inputReplayHostState(int32_t channel)
{
    sInputReplayState state;
    state.deviceType = WPADHostIsConnected(channel) ? WPADHostGetDeviceType(channel) : WPAD_DEV_NONE;
    state.records = WPADHostGetRecordsPerFrame(channel);
    state.live = WPADHostGetLive(channel);
    return state;
}

void inputReplayApply(int32_t channel, const sInputReplayState& state)
{
    WPADHostSetLive(channel, state.live);
    WPADHostSetRecordsPerFrame(channel, state.records);
    const bool connected = WPADHostIsConnected(channel);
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

bool cInputReplay::parse(const char* text, size_t size, std::string& error)
{
    mSteps.clear();
    mNext = 0;
    sInputReplayState states[WPAD_CHANNELS];
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
        states[channel] = inputReplayDefaultState(channel);
    std::vector<sStep> steps;
    uint32_t lastFrame = 0;
    size_t lineNumber = 0;
    const char* at = text;
    const char* end = text + size;
    while (at < end)
    {
        ++lineNumber;
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (lineEnd == nullptr)
            lineEnd = end;
        const std::vector<std::string> tokens = splitTokens(at, lineEnd);
        at = lineEnd + (lineEnd < end ? 1 : 0);
        if (tokens.empty())
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        long long frame = 0;
        if (!parseInteger(tokens[0], 0, UINT32_MAX, frame))
        {
            error = where + "a line starts with a frame number from 0 to 4294967295, not \"" + tokens[0] + "\"";
            return false;
        }
        if (!steps.empty() && frame < lastFrame)
        {
            error = where + "frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame);
            return false;
        }
        long long remote = 0;
        if (tokens.size() < 2 || !parseInteger(tokens[1], 1, WPAD_CHANNELS, remote))
        {
            error = where + "the frame is followed by a remote from 1 to 4" +
                    (tokens.size() < 2 ? std::string() : ", not \"" + tokens[1] + "\"");
            return false;
        }
        const int32_t channel = static_cast<int32_t>(remote - 1);
        sInputReplayState state = states[channel];
        std::string why;
        if (!cLineReader(tokens, 2).read(state, why))
        {
            error = where + why;
            return false;
        }
        states[channel] = state;
        lastFrame = static_cast<uint32_t>(frame);
        steps.push_back({lastFrame, channel, state});
    }
    mSteps = std::move(steps);
    return true;
}

bool cInputReplay::load(const char* path, std::string& error)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        error = std::string("cannot read the input file ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t read = 0;
    bool tooLarge = false;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        if (text.size() + read > kMaxFileBytes)
        {
            tooLarge = true;
            break;
        }
        text.append(buffer, read);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge)
    {
        error = std::string("cannot read the input file ") + path +
                (tooLarge ? ": larger than 64 MiB" : ": read error");
        return false;
    }
    std::string why;
    if (!parse(text.data(), text.size(), why))
    {
        // "line N: ..." becomes "PATH:N: ...".
        error = std::string(path) + ":" + why.substr(5);
        return false;
    }
    return true;
}

void cInputReplay::applyFrame(uint32_t frame)
{
    while (mNext < mSteps.size() && mSteps[mNext].frame <= frame)
    {
        inputReplayApply(mSteps[mNext].channel, mSteps[mNext].state);
        ++mNext;
    }
}

cInputRecorder::~cInputRecorder()
{
    close();
}

bool cInputRecorder::open(const char* path, std::string& error)
{
    close();
    mFile = std::fopen(path, "w");
    if (mFile == nullptr)
    {
        error = std::string("cannot write the input file ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(mFile, "# frame remote field values... (recorded from a window run)\n");
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
        mWritten[channel] = inputReplayDefaultState(channel);
    return true;
}

void cInputRecorder::recordFrame(uint32_t frame)
{
    if (mFile == nullptr)
        return;
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
    {
        const sInputReplayState now = inputReplayHostState(channel);
        const std::string line = formatLine(frame, channel, mWritten[channel], now);
        if (line.empty())
            continue;
        std::fprintf(mFile, "%s\n", line.c_str());
        // Written as it happens: a window run may end by a signal.
        std::fflush(mFile);
        mWritten[channel] = now;
    }
}

void cInputRecorder::close()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
}

std::string cInputRecorder::formatLine(uint32_t frame, int32_t channel, const sInputReplayState& before,
                                       const sInputReplayState& after)
{
    if (before == after)
        return std::string();
    const KPADStatus& a = before.live;
    const KPADStatus& b = after.live;
    const std::string start = std::to_string(frame) + " " + std::to_string(channel + 1);
    std::string line = start;
    const auto add = [&line](const char* field, std::initializer_list<float> values) {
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
        for (const sNamed& button : kButtons)
            if ((b.buttons & button.value) != 0)
                names += (names.empty() ? "" : "+") + std::string(button.name);
        line += " buttons " + (names.empty() ? std::string("none") : names);
    }
    if ((a.pointerValid > 0) != (b.pointerValid > 0) ||
        (b.pointerValid > 0 && (a.pointer.x != b.pointer.x || a.pointer.y != b.pointer.y)))
    {
        if (b.pointerValid > 0)
            add("pointer", {b.pointer.x, b.pointer.y});
        else
            line += " pointer off";
    }
    if (std::memcmp(&a.acceleration, &b.acceleration, sizeof a.acceleration) != 0)
        add("acc", {b.acceleration.x, b.acceleration.y, b.acceleration.z});
    if (a.accelerationSpeed != b.accelerationSpeed)
        add("speed", {b.accelerationSpeed});
    if (a.horizon.x != b.horizon.x || a.horizon.y != b.horizon.y)
        add("horizon", {b.horizon.x, b.horizon.y});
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
