/*
 * Turns a line-based text description of a skeletal clip into the bytes of an animation file, and
 * runs the tool's "ban" command. runAnimationCommand reads the input file.
 * parseAnimationDescription fills an sAnimationDescription, and writeAnimation checks it and emits
 * little-endian bytes through cOut: a header, one record per bone, then each bone's keys in the
 * same bone order. The per-bone quantisation worked out in the record pass is kept in a vector and
 * reused in the key pass, so packed translations match the scale and offset stored in the record.
 * Version 0.3 writes raw floats; the other versions pack translations into 32-bit words and
 * rotations into 16-bit words.
 */
#include "tools/asset/animation_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Asset
{

namespace
{

constexpr uint32_t kHeaderNameField = 64;
// Quantisation levels of the packed translation's x, y and z.
constexpr float kLevels[3] = {2047.0f, 2047.0f, 1023.0f};

// Appends to a vector the caller owns, which must outlive this object. Values go low byte first:
// u32(0x11223344) writes 44 33 22 11.
class cOut
{
public:
    explicit cOut(std::vector<uint8_t>& bytes) : mBytes(bytes) {}
    void u8(uint8_t v) { mBytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    // Writes exactly field bytes, cutting longer strings and padding shorter ones with zeros; a
    // string of exactly field characters leaves no zero byte.
    void text(const std::string& s, std::size_t field)
    {
        for (std::size_t i = 0; i < field; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }

private:
    std::vector<uint8_t>& mBytes;
};

// NaN is the only value not equal to itself and maps to low. The pre-clamp to ±1e9 keeps lround
// inside long range before the final clamp; for example, 2047.6 rounds to 2048 and is clamped to
// 2047 when high is 2047.
long clampRound(float v, long low, long high)
{
    if (!(v == v))
        return low;
    return std::clamp(std::lround(std::clamp(v, -1.0e9f, 1.0e9f)), low, high);
}

// Per axis: the offset is the smallest value and the scale spreads the
// range over the axis's levels (0 when every key has the same value).
struct sQuantisation
{
    float scale[3] = {0.0f, 0.0f, 0.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
};

// Needs at least one translation key, which writeAnimation checks before calling. For example, x
// keys from -1 to 3 give an offset of -1 and a scale of 4/2047, so -1 maps to level 0 and 3 to
// level 2047.
sQuantisation quantisationOf(const sAnimationBoneDescription& bone)
{
    sQuantisation q;
    for (int axis = 0; axis < 3; ++axis)
    {
        float low = bone.translations[0][axis];
        float high = low;
        for (const auto& t : bone.translations)
        {
            low = std::min(low, t[axis]);
            high = std::max(high, t[axis]);
        }
        q.offset[axis] = low;
        q.scale[axis] = high > low ? (high - low) / kLevels[axis] : 0.0f;
    }
    return q;
}

// x fills bits 21 to 31, y bits 10 to 20 and z bits 0 to 9; levels 2047, 0 and 1023 pack to
// 0xFFE003FF. A zero scale gives level 0, which stands for the offset itself.
uint32_t packTranslation(const std::array<float, 3>& t, const sQuantisation& q)
{
    uint32_t levels[3];
    for (int axis = 0; axis < 3; ++axis)
        levels[axis] = q.scale[axis] == 0.0f
                           ? 0
                           : static_cast<uint32_t>(clampRound((t[axis] - q.offset[axis]) / q.scale[axis], 0,
                                                               static_cast<long>(kLevels[axis])));
    return (levels[0] << 21) | (levels[1] << 10) | levels[2];
}

// Components in [-1, 1] map to unsigned words. Version 0.5 uses four full 16-bit words, and w is
// capped at 65534 so that clearing its low bit keeps room for the negate flag. The other versions
// drop w's magnitude and keep only its sign, storing x and y at 15 bits (x = 0 gives 16384).
void writeRotation(cOut& out, const sAnimationRotationKey& key, float version)
{
    if (version == 0.5f)
    {
        out.u16(static_cast<uint16_t>(clampRound(key.x * 32768.0f + 32768.0f, 0, 65535)));
        out.u16(static_cast<uint16_t>(clampRound(key.y * 32768.0f + 32768.0f, 0, 65535)));
        out.u16(static_cast<uint16_t>(clampRound(key.z * 32768.0f + 32768.0f, 0, 65535)));
        // Bit 0 of w is the negate flag.
        const long w = clampRound(key.w * 32768.0f + 32768.0f, 0, 65534) & ~1L;
        out.u16(static_cast<uint16_t>(w | (key.negate ? 1 : 0)));
        return;
    }
    // a: x and the sign of w; b: y and the negate flag; c: z.
    const long a = clampRound(key.x * 16384.0f + 16384.0f, 0, 32767) | (key.w < 0.0f ? 0x8000 : 0);
    const long b = clampRound(key.y * 16384.0f + 16384.0f, 0, 32767) | (key.negate ? 0x8000 : 0);
    const long c = clampRound(key.z * 32768.0f + 32768.0f, 0, 65535);
    out.u16(static_cast<uint16_t>(a));
    out.u16(static_cast<uint16_t>(b));
    out.u16(static_cast<uint16_t>(c));
}

// Takes the next whitespace-separated word, which must convert completely to a finite value;
// "1.5x", "inf" and "nan" all fail.
bool parseFloat(std::istringstream& in, float& v)
{
    std::string word;
    if (!(in >> word))
        return false;
    char* end = nullptr;
    v = std::strtof(word.c_str(), &end);
    return end != nullptr && *end == 0 && std::isfinite(v);
}

// Base 0 accepts "0x10" as 16 and "010" as octal 8. A leading '-' is refused because strtoul would
// wrap it, and values above 32 bits are refused.
bool parseUnsigned(std::istringstream& in, uint32_t& v)
{
    std::string word;
    if (!(in >> word) || word.empty() || word[0] == '-')
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (end == nullptr || *end != 0 || value > 0xFFFFFFFFul)
        return false;
    v = static_cast<uint32_t>(value);
    return true;
}

} // namespace

// Resets out, then handles one keyword per line after dropping everything from '#' onward and
// skipping blank lines. Repeated header keywords overwrite earlier values. The first unreadable
// line stops parsing, and the error quotes that line without its comment.
bool parseAnimationDescription(const std::string& text, sAnimationDescription& out, std::string& error)
{
    out = sAnimationDescription();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        // Read before the "bone" branch may grow the vector, and used only by branches that add no
        // bone, so reallocation cannot leave it dangling. rate, mirror, t and r fail on any line
        // that comes before the first "bone".
        sAnimationBoneDescription* bone = out.bones.empty() ? nullptr : &out.bones.back();
        bool ok = true;
        if (word == "name")
            ok = static_cast<bool>(in >> out.name);
        else if (word == "duration")
            ok = parseFloat(in, out.duration);
        else if (word == "flags")
            ok = parseUnsigned(in, out.flags);
        else if (word == "keyrate")
            ok = parseFloat(in, out.keyRate);
        else if (word == "bone")
        {
            out.bones.emplace_back();
            ok = static_cast<bool>(in >> out.bones.back().name);
        }
        else if (bone == nullptr)
            ok = false;
        else if (word == "rate")
            ok = parseUnsigned(in, bone->rate);
        else if (word == "mirror")
        {
            uint32_t mirror = 0;
            ok = parseUnsigned(in, mirror) && mirror <= 1;
            bone->mirror = mirror == 1;
        }
        else if (word == "t")
        {
            std::array<float, 3> t;
            ok = parseFloat(in, t[0]) && parseFloat(in, t[1]) && parseFloat(in, t[2]);
            bone->translations.push_back(t);
        }
        else if (word == "r")
        {
            sAnimationRotationKey r;
            ok = parseFloat(in, r.x) && parseFloat(in, r.y) && parseFloat(in, r.z) && parseFloat(in, r.w);
            std::string flag;
            // A word after the four floats must be "negate"; any other word fails the line.
            if (ok && in >> flag)
            {
                ok = flag == "negate";
                r.negate = true;
            }
            bone->rotations.push_back(r);
        }
        else
            ok = false;
        std::string extra;
        // A word left over after a keyword's values also fails the line, so "t 1 2 3 4" is
        // refused.
        if (!ok || in >> extra)
        {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

// The version is compared exactly against float literals, so callers must pass those same
// literals; runAnimationCommand maps its text to them. All checks run before bytes is cleared, so
// a refused description leaves bytes untouched. The 63-character clip limit keeps a zero byte in
// the 64-byte name field.
bool writeAnimation(const sAnimationDescription& description, float version, std::vector<uint8_t>& bytes,
                    std::string& error)
{
    const bool v02 = version == 0.2f;
    const bool v03 = version == 0.3f;
    const bool v06 = version == 0.6f;
    if (!v02 && !v03 && !v06 && version != 0.4f && version != 0.5f)
    {
        error = "the version must be 0.2, 0.3, 0.4, 0.5 or 0.6";
        return false;
    }
    if (description.name.size() >= kHeaderNameField)
    {
        error = "the name \"" + description.name + "\" is longer than 63 characters";
        return false;
    }
    const std::size_t boneNameField = v02 ? 16 : 32;
    for (const sAnimationBoneDescription& bone : description.bones)
    {
        if (bone.name.size() > boneNameField)
        {
            error = "the bone name \"" + bone.name + "\" is longer than " + std::to_string(boneNameField) +
                    " characters";
            return false;
        }
        if (bone.translations.empty() || bone.rotations.empty())
        {
            error = "the bone \"" + bone.name + "\" has a track without keys";
            return false;
        }
    }

    // Header: version, zero trigger slot, 64-byte name, duration, bone count, zero bone-array slot
    // and flags, followed by the key rate only in 0.3.
    bytes.clear();
    cOut out(bytes);
    out.f32(version);
    out.u32(0); // trigger slot
    out.text(description.name, kHeaderNameField);
    out.f32(description.duration);
    out.u32(static_cast<uint32_t>(description.bones.size()));
    out.u32(0); // bone-array slot
    out.u32(description.flags);
    if (v03)
        out.f32(description.keyRate);

    // Record pass. For 0.3 the quantisation is all zeros and the stored scale is 1, since that
    // version's keys are raw floats.
    std::vector<sQuantisation> quantisations;
    for (const sAnimationBoneDescription& bone : description.bones)
    {
        const sQuantisation q = v03 ? sQuantisation() : quantisationOf(bone);
        quantisations.push_back(q);
        out.text(bone.name, boneNameField);
        if (v06)
            out.u32(bone.rate);
        out.u32(static_cast<uint32_t>(bone.translations.size()));
        out.u32(static_cast<uint32_t>(bone.rotations.size()));
        out.u32(0); // key slots
        out.u32(0);
        for (float s : q.scale)
            out.f32(v03 ? 1.0f : s);
        for (float o : q.offset)
            out.f32(o);
        // The flags word is stored big-endian: the mirror flag is the low
        // bit of its last byte.
        out.u8(0);
        out.u8(0);
        out.u8(0);
        out.u8(bone.mirror ? 1 : 0);
    }

    // Key pass, in record order. In 0.3 each translation takes 12 bytes and each rotation 20 (four
    // floats, the negate byte and three zero bytes). The other versions use 4 bytes per
    // translation and 8 (0.5) or 6 bytes per rotation.
    for (std::size_t b = 0; b < description.bones.size(); ++b)
    {
        const sAnimationBoneDescription& bone = description.bones[b];
        if (v03)
        {
            for (const auto& t : bone.translations)
                for (float v : t)
                    out.f32(v);
            for (const sAnimationRotationKey& r : bone.rotations)
            {
                out.f32(r.x);
                out.f32(r.y);
                out.f32(r.z);
                out.f32(r.w);
                out.u8(r.negate ? 1 : 0);
                out.u8(0);
                out.u8(0);
                out.u8(0);
            }
            continue;
        }
        for (const auto& t : bone.translations)
            out.u32(packTranslation(t, quantisations[b]));
        for (const sAnimationRotationKey& r : bone.rotations)
            writeRotation(out, r, version);
        // Pads a zero 16-bit word after an odd rotation count; with 6-byte keys, three rotations
        // take 18 bytes and the pad brings them to 20.
        if (bone.rotations.size() % 2 != 0)
            out.u16(0);
    }
    return true;
}

// argv[1] is the subcommand, so options start at index 2. A trailing "-o" or "--version" with no
// value, or a second input word, counts as unexpected. The command exits with 2 for a bad command
// line, 1 when reading, parsing, encoding or writing fails, and 0 on success.
int runAnimationCommand(int argc, char** argv)
{
    std::string input;
    std::string output;
    std::string versionText;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "--version" && i + 1 < argc)
            versionText = argv[++i];
        else if (input.empty() && !arg.empty() && arg[0] != '-')
            input = arg;
        else
        {
            std::fprintf(stderr, "asset_tool ban: unexpected argument \"%s\"\n", arg.c_str());
            return 2;
        }
    }
    // The text must match one of these strings exactly; "0.50" or "1" leaves the version at 0 and
    // brings up the usage.
    const char* versions[] = {"0.2", "0.3", "0.4", "0.5", "0.6"};
    const float values[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    float version = 0.0f;
    for (int v = 0; v < 5; ++v)
        if (versionText == versions[v])
            version = values[v];
    if (input.empty() || output.empty() || version == 0.0f)
    {
        std::fprintf(stderr, "usage: asset_tool ban DESCRIPTION -o OUT --version 0.2|0.3|0.4|0.5|0.6\n");
        return 2;
    }

    std::ifstream file(input, std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "asset_tool ban: cannot read %s\n", input.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    sAnimationDescription description;
    std::string error;
    std::vector<uint8_t> bytes;
    // An error from either the parser or the writer is reported with the input file's name.
    if (!parseAnimationDescription(text, description, error) || !writeAnimation(description, version, bytes, error))
    {
        std::fprintf(stderr, "asset_tool ban: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    // The output is opened only after encoding succeeds; a failure to open or write ends with exit
    // status 1.
    std::ofstream written(output, std::ios::binary);
    written.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!written)
    {
        std::fprintf(stderr, "asset_tool ban: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: version %s, %zu bones, %zu bytes\n", output.c_str(), versionText.c_str(),
                description.bones.size(), bytes.size());
    return 0;
}

} // namespace Asset
