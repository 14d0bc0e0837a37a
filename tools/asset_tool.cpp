// asset_tool: makes the engine's asset data from source files.
//
//   asset_tool texture IN.png --format FORMAT [--mips N | --min-mip-size S]
//              [--palette-format IA8|RGB565|RGB5A3] [--quantise]
//              -o OUT [--palette-out FILE]
//
// Writes the texels of the whole mip chain, in the console's tiled layout, to
// OUT, the palette of a colour-index format to FILE (OUT.pal by default), and
// a summary to standard output. Exit status: 0 done, 1 the input cannot be
// made into the texture asked for (or an output cannot be written), 2 bad
// arguments.
//
//   asset_tool group OUT --texture NAME=IN.png[:FORMAT[:MIPS]] ... [--binary]
//
// Writes a texture group holding each image as a texture named NAME (RGBA8
// with one level unless FORMAT and MIPS say otherwise; colour-index formats
// get an RGB5A3 palette) to OUT, as an XML object stream or, with --binary,
// a binary one. Same exit statuses.
//
//   asset_tool particles IN.par [-o OUT]
//
// Reads a particle definition file and writes it back in the canonical form
// (every field of every descriptor, in the writer's order) to OUT, or over
// IN without -o. A file the game would refuse is refused (status 1) with the
// library's warnings, and nothing is written. A body line with an unknown
// token, which the game skips, is a warning naming its line and token, and
// the file written leaves it out.
//   asset_tool ban DESCRIPTION -o OUT --version 0.2|0.3|0.4|0.5|0.6
//
// Writes a skeletal animation file of the description
// (tools/asset/ANIMATION_FORMAT.md) in the version. Same exit statuses.
//
//   asset_tool speech DESCRIPTION -o speech.bin
//
// Writes the lip-sync data of the description (tools/speech/FORMAT.md).
// Same exit statuses; a mistake is reported as "FILE:LINE: what".
//
//   asset_tool palette OUT --image IN.png:FORMAT ...
//
// Writes a texture-palette file (platform/tpl/FORMAT.md) of the images in
// order, each in its direct texel format with one level. Same exit statuses.
//
//   asset_tool movie OUT (--frame IN.png ... | --pattern N [--size WxH]) [--rate FPS]
//
// Writes a movie (platform/thp/FORMAT.md) of the PNG frames in order, or of
// N frames of the generated test pattern (640 x 448 unless --size says
// otherwise), at FPS frames a second (60). Same exit statuses.
//
//   asset_tool --help | -h
//
// Prints the usage on standard output; exit status 0.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/report.h"
#include "tools/asset/animation_writer.h"
#include "tools/asset/description_commands.h"
#include "platform/thp/thp_container.h"
#include "tools/asset/encoded_texture.h"
#include "tools/asset/movie_pattern.h"
#include "tools/asset/png_reader.h"
#include "tools/asset/texel_encoder.h"
#include "tools/asset/texel_format.h"
#include "tools/asset/texture_group_writer.h"
#include "particles/format/particle_set.h"
#include "tools/particles/particle_file_host.h"
#include "tools/particles/particle_file_writer.h"
#include "tools/speech/speech_description.h"

namespace
{

// The parsers return kDone to mean the arguments are good and the caller goes on; any other value
// is the exit status, passed straight back to main.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Everything the texture command gathers from its arguments before the image is read.
struct sTextureCommand
{
    std::string mInput;
    std::string mOutput;
    std::string mPaletteOutput;
    Asset::sTextureOptions mOptions;
    uint32_t mMinMipSide = 0; // 0: mOptions.mLevelCount levels
};

// Printed to standard error after every usage error, and to standard output alone for --help.
constexpr char kUsageText[] =
    "usage: asset_tool texture IN.png --format FORMAT [--mips N | --min-mip-size S]\n"
    "                  [--palette-format IA8|RGB565|RGB5A3] [--quantise] -o OUT [--palette-out FILE]\n"
    "       asset_tool group OUT --texture NAME=IN.png[:FORMAT[:MIPS]] ... [--binary]\n"
    "       asset_tool palette OUT --image IN.png:FORMAT ...   (direct formats only)\n"
    "       asset_tool shaders DESCRIPTION -o OUT [--binary]\n"
    "       asset_tool model DESCRIPTION -o OUT [--binary]\n"
    "       asset_tool ban DESCRIPTION -o OUT --version 0.2|0.3|0.4|0.5|0.6\n"
    "       asset_tool speech DESCRIPTION -o speech.bin\n"
    "       asset_tool particles IN.par [-o OUT]\n"
    "       asset_tool movie OUT (--frame IN.png ... | --pattern N [--size WxH]) [--rate FPS]\n"
    "       asset_tool --help\n"
    "formats: I4 I8 IA4 IA8 RGB565 RGB5A3 RGBA8 C4 C8 C14X2 CMPR\n";

// Returns kUsage, so each argument check can report and exit in one statement, as in return
// usage(...). The message goes through OSHostQuoteControls before it is printed.
int usage(const std::string& message)
{
    std::fprintf(stderr, "asset_tool: %s\n%s", OSHostQuoteControls(message).c_str(), kUsageText);
    return kUsage;
}

// Accepts only a decimal number that fills the whole text. Empty text, a sign, a trailing
// character or a value beyond uint32_t all fail: "12" passes, while "12x" and "-1" do not. Zero
// passes, so callers needing a positive count test it themselves.
bool parseCount(std::string_view text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Writes beside the destination first, so that a failed write leaves no
// half-written file under the final name.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    // The temporary name is path + ".part", and an existing file of that name is truncated.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the data, so a failed flush shows in the stream state tested next.
        out.close();
        if (!out)
        {
            std::remove(partial.c_str());
            error = path + ": cannot write";
            return false;
        }
    }
    // Only a complete temporary file is renamed. On failure the temporary is removed, and the
    // destination name is left as rename left it.
    if (std::rename(partial.c_str(), path.c_str()) != 0)
    {
        std::remove(partial.c_str());
        error = path + ": cannot write";
        return false;
    }
    return true;
}

// Where an encoded texture goes: the raw texel (and palette) blocks and a
// summary. A texture-group writer takes the same encoded texture.
bool emitTexture(const Asset::sEncodedTexture& texture, const sTextureCommand& command, std::string& error)
{
    // The texels are written before the palette, so a failed palette write can leave a new texel
    // file beside an older or missing palette.
    if (!writeFile(command.mOutput, texture.mTexels, error))
        return false;
    if (texture.mHasPalette && !writeFile(command.mPaletteOutput, texture.mPaletteBytes, error))
        return false;
    // The summary is printed only after both files are in place.
    std::printf("%s: %s", command.mInput.c_str(), Asset::describeTexture(texture).c_str());
    std::printf("texels: %s\n", command.mOutput.c_str());
    if (texture.mHasPalette)
        std::printf("palette: %s\n", command.mPaletteOutput.c_str());
    return true;
}

int parseTextureCommand(int argc, char** argv, sTextureCommand& command)
{
    bool levelsGiven = false;
    // Index 0 is the program and index 1 the command word, so options start at 2.
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        // --quantise is the only option without a value, so it is matched before the missing-value
        // test. Any other argument starting with '-' that comes last is reported as missing its
        // value, whether the option is known or not.
        if (argument == "--quantise")
            command.mOptions.mQuantise = true;
        else if (argument.rfind("-", 0) == 0 && !hasValue)
            return usage("missing value after " + std::string(argument));
        else if (argument == "--format")
        {
            // argv[++i] consumes the value, whose presence the test above has guaranteed.
            command.mOptions.mFormat = Asset::findTexelFormat(argv[++i]);
            if (command.mOptions.mFormat == nullptr)
                return usage(std::string("unknown texel format \"") + argv[i] + "\"");
        }
        else if (argument == "--palette-format")
        {
            command.mOptions.mPaletteFormat = Asset::findPaletteFormat(argv[++i]);
            if (command.mOptions.mPaletteFormat == nullptr)
                return usage(std::string("unknown palette format \"") + argv[i] + "\"");
        }
        else if (argument == "--mips" || argument == "--min-mip-size")
        {
            // levelsGiven makes the two options exclusive and lets each be given only once.
            if (levelsGiven)
                return usage("give either --mips or --min-mip-size, once");
            levelsGiven = true;
            uint32_t value = 0;
            // Zero is refused for both options. For --min-mip-size it would read as not given,
            // since an mMinMipSide of 0 selects mLevelCount.
            if (!parseCount(argv[++i], value) || value == 0)
                return usage(std::string(argument) + " needs a positive whole number, not \"" + argv[i] +
                             "\"");
            (argument == "--mips" ? command.mOptions.mLevelCount : command.mMinMipSide) = value;
        }
        else if (argument == "-o")
            command.mOutput = argv[++i];
        else if (argument == "--palette-out")
            command.mPaletteOutput = argv[++i];
        else if (argument.rfind("-", 0) == 0)
            return usage("unknown option " + std::string(argument));
        else if (command.mInput.empty())
            command.mInput = argument;
        else
            return usage("more than one input image");
    }
    // Required arguments are checked after the loop, so they may come in any order.
    if (command.mInput.empty())
        return usage("no input image");
    if (command.mOptions.mFormat == nullptr)
        return usage("no --format");
    if (command.mOutput.empty())
        return usage("no output file (-o)");
    // A palette limit above zero marks a colour-index format. The palette options, --quantise
    // included, are refused for any other format.
    const bool indexed = command.mOptions.mFormat->mPaletteLimit > 0;
    if (!indexed && (command.mOptions.mPaletteFormat != nullptr || !command.mPaletteOutput.empty() ||
                     command.mOptions.mQuantise))
        return usage(std::string("palette options need a colour-index format, not ") +
                     command.mOptions.mFormat->mName);
    // The default palette path appends ".pal" to OUT, so "tex.bin" gives "tex.bin.pal".
    if (indexed && command.mPaletteOutput.empty())
        command.mPaletteOutput = command.mOutput + ".pal";
    // Equal paths would make the palette write replace the texel file.
    if (indexed && command.mPaletteOutput == command.mOutput)
        return usage("the texels and the palette need different files");
    return kDone;
}

int runTexture(int argc, char** argv)
{
    sTextureCommand command;
    if (const int status = parseTextureCommand(argc, argv, command); status != kDone)
        return status;
    std::string error;
    Asset::sRgbaImage image;
    if (!Asset::readPngFile(command.mInput, image, error))
    {
        std::fprintf(stderr, "asset_tool: %s\n", OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    // The level count for --min-mip-size depends on the image's sides, so it is resolved only
    // after the image is read. For example, 256 x 64 with S = 8 keeps 64, 32, 16 and 8 as the
    // smaller side, which gives four levels.
    if (command.mMinMipSide > 0)
        command.mOptions.mLevelCount =
            Asset::mipLevelsDownTo(image.mWidth, image.mHeight, command.mMinMipSide);
    Asset::sEncodedTexture texture;
    // Encoding and writing share one error report, prefixed with the input path.
    if (!Asset::encodeTexture(image, command.mOptions, texture, error) ||
        !emitTexture(texture, command, error))
    {
        std::fprintf(stderr, "asset_tool: %s: %s\n", OSHostQuoteControls(command.mInput).c_str(),
                     OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    return kDone;
}

// --- group -----------------------------------------------------------------

struct sGroupEntry
{
    // The texture's name in the group: the text before the '='.
    std::string mName;
    std::string mInput;
    // The format is RGBA8 unless the value names another one. The level count stays at the
    // sTextureOptions default unless MIPS is given.
    Asset::sTextureOptions mOptions;
};

// The entries keep the order of the --texture options, which becomes the order of the textures in
// the group.
struct sGroupCommand
{
    std::string mOutput;
    std::vector<sGroupEntry> mEntries;
    bool mBinary = false;
};

// NAME=IN.png[:FORMAT[:MIPS]]; the optional parts are taken from the right,
// so an input path may hold a colon as long as what follows it is not a
// format name.
bool parseGroupTexture(std::string_view text, sGroupEntry& entry, std::string& error)
{
    // The first '=' ends the name, so a path may contain '=' but a name cannot. A leading '='
    // leaves no name and is refused.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
    {
        error = "--texture needs NAME=IN.png[:FORMAT[:MIPS]], not \"" + std::string(text) + "\"";
        return false;
    }
    entry.mName = text.substr(0, equals);
    std::string_view rest = text.substr(equals + 1);
    entry.mOptions.mFormat = Asset::findTexelFormat("RGBA8");
    // Example: in "sky=art/a:b.png:CMPR:4" the tail is 4 and another colon precedes CMPR. That
    // gives format CMPR with 4 levels and the path "art/a:b.png".
    const size_t last = rest.rfind(':');
    if (last != std::string_view::npos)
    {
        const std::string_view tail = rest.substr(last + 1);
        uint32_t mips = 0;
        const size_t before = last > 0 ? rest.rfind(':', last - 1) : std::string_view::npos;
        // The MIPS form needs a number after the last colon and a colon before it. Otherwise the
        // tail is tried as a format on its own.
        if (parseCount(tail, mips) && before != std::string_view::npos)
        {
            const Asset::sTexelFormat* format =
                Asset::findTexelFormat(rest.substr(before + 1, last - before - 1));
            if (format == nullptr)
            {
                error = "unknown texel format \"" + std::string(rest.substr(before + 1, last - before - 1)) +
                        "\"";
                return false;
            }
            // A zero count is refused only after the format has been found, so an unknown format
            // name is reported first.
            if (mips == 0)
            {
                error = "the mip count of \"" + entry.mName + "\" must be positive";
                return false;
            }
            entry.mOptions.mFormat = format;
            entry.mOptions.mLevelCount = mips;
            rest = rest.substr(0, before);
        }
        else if (const Asset::sTexelFormat* format = Asset::findTexelFormat(tail))
        {
            entry.mOptions.mFormat = format;
            rest = rest.substr(0, last);
        }
    }
    // A value such as "n=:RGB565" leaves an empty path and is refused.
    if (rest.empty())
    {
        error = "no input image for \"" + entry.mName + "\"";
        return false;
    }
    entry.mInput = rest;
    return true;
}

int parseGroupCommand(int argc, char** argv, sGroupCommand& command)
{
    // The first argument not starting with '-' is the output; --binary may stand anywhere.
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--binary")
            command.mBinary = true;
        else if (argument == "--texture")
        {
            if (i + 1 >= argc)
                return usage("missing value after --texture");
            // Each --texture is parsed as it comes, so a bad one stops parsing with its own
            // message. Duplicate names are left to checkTextureGroup.
            sGroupEntry entry;
            std::string error;
            if (!parseGroupTexture(argv[++i], entry, error))
                return usage(error);
            command.mEntries.push_back(entry);
        }
        else if (argument.rfind("-", 0) == 0)
            return usage("unknown option " + std::string(argument));
        else if (command.mOutput.empty())
            command.mOutput = argument;
        else
            return usage("more than one output file");
    }
    if (command.mOutput.empty())
        return usage("no output file");
    if (command.mEntries.empty())
        return usage("no --texture");
    return kDone;
}

int runGroup(int argc, char** argv)
{
    sGroupCommand command;
    if (const int status = parseGroupCommand(argc, argv, command); status != kDone)
        return status;
    std::vector<Asset::sGroupTexture> textures;
    std::string error;
    // Every image is read and encoded before anything is written. The first failure ends the
    // command with no output file.
    for (const sGroupEntry& entry : command.mEntries)
    {
        Asset::sRgbaImage image;
        Asset::sGroupTexture texture;
        texture.mName = entry.mName;
        if (!Asset::readPngFile(entry.mInput, image, error) ||
            !Asset::encodeTexture(image, entry.mOptions, texture.mTexture, error))
        {
            std::fprintf(stderr, "asset_tool: %s: %s\n", OSHostQuoteControls(entry.mInput).c_str(),
                         OSHostQuoteControls(error).c_str());
            return kFailed;
        }
        textures.push_back(std::move(texture));
    }
    std::vector<uint8_t> bytes;
    // The three steps stop at the first failure. The XML bytes are copied as the converter's input
    // because the same vector receives its output.
    if (!Asset::writeTextureGroupXml(textures, bytes, error) ||
        (command.mBinary && !Asset::objectStreamXmlToBinary(std::vector<uint8_t>(bytes), bytes, error)) ||
        !writeFile(command.mOutput, bytes, error))
    {
        std::fprintf(stderr, "asset_tool: %s: %s\n", OSHostQuoteControls(command.mOutput).c_str(),
                     OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    // Summaries are printed only after the group file has been written.
    for (const Asset::sGroupTexture& texture : textures)
        std::printf("%s: %s", texture.mName.c_str(), Asset::describeTexture(texture.mTexture).c_str());
    std::printf("group: %s (%s)\n", command.mOutput.c_str(), command.mBinary ? "binary" : "XML");
    return kDone;
}

int runParticles(int argc, char** argv)
{
    std::string input;
    std::string output;
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "-o")
        {
            if (i + 1 >= argc)
                return usage("missing value after -o");
            output = argv[++i];
        }
        else if (!argument.empty() && argument[0] == '-')
            return usage("unknown option " + std::string(argument));
        else if (!input.empty())
            return usage("more than one input file");
        else
            input = argv[i];
    }
    if (input.empty())
        return usage("no input file");
    // Without -o the input is rewritten. writeFile's rename replaces it only once the whole text
    // has been written.
    if (output.empty())
        output = input;

    CParticleFileHost host;
    if (!host.Init(nullptr))
    {
        std::fprintf(stderr, "asset_tool: no memory for the particle library\n");
        return kFailed;
    }
    // After the load, the results are read from host.mReports, host.mSkippedLines and the global
    // PARTICLE_SET.
    const bool read = host.LoadAll(input.c_str(), true);
    const std::string quoted = OSHostQuoteControls(input);
    // Every report is printed, trimmed of trailing line ends, before the file is judged.
    for (const std::string& report : host.mReports)
    {
        std::string line = report;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::fprintf(stderr, "asset_tool: %s: %s\n", quoted.c_str(), OSHostQuoteControls(line).c_str());
    }
    // Any report at all refuses the file, as does a failed load or a set without a first
    // namespace. A failure with no report still gets a generic message, so a refusal always prints
    // something.
    if (!read || !host.mReports.empty() || PARTICLE_SET.mpFirstNamespace == nullptr)
    {
        if (host.mReports.empty())
            std::fprintf(stderr, "asset_tool: %s: cannot be read\n", quoted.c_str());
        return kFailed;
    }
    // Skipped lines are only warnings, printed once the file has been accepted.
    for (const CParticleFileHost::SSkippedLine& skipped : host.mSkippedLines)
        std::fprintf(
            stderr,
            "asset_tool: %s:%d: warning: unknown token \"%s\": the line is skipped, as the game skips it\n",
            quoted.c_str(), skipped.miLine, OSHostQuoteControls(skipped.mToken).c_str());
    // The descriptors are collected in file order from the first namespace, and WriteParticleFile
    // turns them into the text written out.
    const std::vector<CParticleDescriptor*> descriptors = DescriptorsInFileOrder(*PARTICLE_SET.mpFirstNamespace);
    const std::string text = WriteParticleFile(descriptors);
    std::string error;
    if (!writeFile(output, std::vector<uint8_t>(text.begin(), text.end()), error))
    {
        std::fprintf(stderr, "asset_tool: %s: %s\n", OSHostQuoteControls(output).c_str(),
                     OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    std::printf("particles: %s (%zu descriptors)\n", output.c_str(), descriptors.size());
    return kDone;
}

// --- palette ---------------------------------------------------------------

// The texture-palette file of platform/tpl/FORMAT.md: big-endian header and
// records, then each image's tiled texels at a multiple of 32.
int runPalette(int argc, char** argv)
{
    std::string output;
    std::vector<std::pair<std::string, const Asset::sTexelFormat*>> inputs;
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--image")
        {
            if (i + 1 >= argc)
                return usage("missing value after --image");
            const std::string_view value = argv[++i];
            // The last colon splits the path from the format, so the path may hold colons. A
            // missing colon or an empty path is refused.
            const size_t colon = value.rfind(':');
            const Asset::sTexelFormat* format =
                colon == std::string_view::npos ? nullptr : Asset::findTexelFormat(value.substr(colon + 1));
            if (format == nullptr || colon == 0)
                return usage("--image needs IN.png:FORMAT, not \"" + std::string(value) + "\"");
            // The records have no palette field and encodeLevel is given none, so colour-index
            // formats are refused here.
            if (format->mPaletteLimit > 0)
                return usage(std::string("palette files take direct formats, not ") + format->mName);
            inputs.emplace_back(std::string(value.substr(0, colon)), format);
        }
        else if (argument.rfind("-", 0) == 0)
            return usage("unknown option " + std::string(argument));
        else if (output.empty())
            output = argument;
        else
            return usage("more than one output file");
    }
    if (output.empty())
        return usage("no output file");
    if (inputs.empty())
        return usage("no --image");
    // Stores the value big-endian at offset at, most significant byte first.
    auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    // The layout is an 8-byte header (a fixed first word, then the image count) and one 20-byte
    // record per image. Each record holds width, height, format code, offset and size, filled in
    // as its image is encoded.
    std::vector<uint8_t> bytes(8 + 20 * inputs.size());
    put32(bytes, 0, 0x45545031u);
    put32(bytes, 4, uint32_t(inputs.size()));
    std::string error;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Asset::sRgbaImage image;
        // Only one level is written, so checkTextureSize applies just the side limits.
        if (!Asset::readPngFile(inputs[i].first, image, error) ||
            !Asset::checkTextureSize(image.mWidth, image.mHeight, 1, error))
        {
            std::fprintf(stderr, "asset_tool: %s: %s\n", OSHostQuoteControls(inputs[i].first).c_str(),
                         OSHostQuoteControls(error).c_str());
            return kFailed;
        }
        const Asset::sTexelFormat& format = *inputs[i].second;
        const uint32_t size = Asset::levelSize(format, image.mWidth, image.mHeight);
        // The end of the buffer is rounded up to a multiple of 32 before each image. With one
        // image, the 28 bytes of header and record put the image at 32; with two, 48 bytes put the
        // first image at 64.
        bytes.resize((bytes.size() + 31) & ~size_t(31));
        const size_t offset = bytes.size();
        bytes.resize(offset + size);
        // The level is encoded straight into the file buffer, with no palette.
        Asset::encodeLevel(format, image, nullptr, bytes.data() + offset);
        // Records are addressed by index, not pointer, because the resize above may move the
        // buffer.
        const size_t record = 8 + 20 * i;
        put32(bytes, record, image.mWidth);
        put32(bytes, record + 4, image.mHeight);
        put32(bytes, record + 8, uint32_t(format.mFormat));
        put32(bytes, record + 12, uint32_t(offset));
        put32(bytes, record + 16, size);
        std::printf("image %zu: %s, %u x %u %s, %u bytes at %zu\n", i, inputs[i].first.c_str(), image.mWidth,
                    image.mHeight, format.mName, size, offset);
    }
    // The file is written only after every image is encoded, so a bad image leaves no output.
    if (!writeFile(output, bytes, error))
    {
        std::fprintf(stderr, "asset_tool: %s\n", OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    std::printf("palette: %s\n", output.c_str());
    return kDone;
}

// --- movie -----------------------------------------------------------------

// The movie container of platform/thp/FORMAT.md, from PNG frames of one size
// or from the generated test pattern.
int runMovie(int argc, char** argv)
{
    std::string output;
    std::vector<std::string> frames;
    uint32_t pattern = 0;
    // The defaults are 60 frames a second and 640 x 448; the size applies only to --pattern.
    uint32_t rate = 60;
    uint32_t width = 640;
    uint32_t height = 448;
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        // All four options take a value, and its presence is tested before it is read.
        if (argument == "--frame" || argument == "--pattern" || argument == "--rate" || argument == "--size")
        {
            if (!hasValue)
                return usage("missing value after " + std::string(argument));
            const std::string_view value = argv[++i];
            if (argument == "--frame")
                frames.emplace_back(value);
            else if (argument == "--pattern" && (!parseCount(value, pattern) || pattern == 0 || pattern > thp::kMaxFrames))
                return usage("--pattern needs a frame count from 1 to 65535");
            else if (argument == "--rate" && (!parseCount(value, rate) || rate == 0 || rate > thp::kMaxFrameRate))
                return usage("--rate needs frames per second from 1 to 120");
            else if (argument == "--size")
            {
                // WxH splits at the first 'x', as in 320x240. Both sides must be multiples of 4
                // from 64 up to thp::kMaxSide.
                const size_t x = value.find('x');
                if (x == std::string_view::npos || !parseCount(value.substr(0, x), width) ||
                    !parseCount(value.substr(x + 1), height) || width < 64 || height < 64 ||
                    width > thp::kMaxSide || height > thp::kMaxSide || width % 4 != 0 || height % 4 != 0)
                    return usage("--size needs WxH, multiples of 4 from 64 to 1024");
            }
        }
        else if (argument.rfind("-", 0) == 0)
            return usage("unknown option " + std::string(argument));
        else if (output.empty())
            output = argument;
        else
            return usage("more than one output file");
    }
    if (output.empty())
        return usage("no output file");
    // The test is true when both sources are missing or both are given, so exactly one of them is
    // required.
    if (frames.empty() == (pattern == 0))
        return usage("give either --frame IN.png ... or --pattern N");
    if (frames.size() > thp::kMaxFrames)
        return usage("more than 65535 frames");
    // Every frame is encoded as one RGB565 level, then passed through thp::encodeFrame.
    const Asset::sTexelFormat& format = *Asset::findTexelFormat("RGB565");
    std::vector<std::vector<uint8_t>> coded;
    // The count is the pattern length, or else the number of --frame paths.
    const uint32_t count = pattern != 0 ? pattern : uint32_t(frames.size());
    std::string error;
    for (uint32_t i = 0; i < count; ++i)
    {
        Asset::sRgbaImage image;
        if (pattern != 0)
            image = Asset::moviePatternFrame(i, width, height);
        else
        {
            if (!Asset::readPngFile(frames[i], image, error))
            {
                std::fprintf(stderr, "asset_tool: %s\n", OSHostQuoteControls(error).c_str());
                return kFailed;
            }
            // With PNG frames, the first frame sets the size, overriding --size, and every later
            // frame must match it.
            if (i == 0)
            {
                width = image.mWidth;
                height = image.mHeight;
            }
            // The first frame is compared with itself here, so only the multiple-of-4 and kMaxSide
            // tests apply to it.
            if (image.mWidth != width || image.mHeight != height || width % 4 != 0 || height % 4 != 0 ||
                width > thp::kMaxSide || height > thp::kMaxSide)
            {
                std::fprintf(stderr, "asset_tool: %s: %u x %u; every frame must be %u x %u, sides multiples of 4\n",
                             OSHostQuoteControls(frames[i]).c_str(), image.mWidth, image.mHeight, width, height);
                return kFailed;
            }
        }
        // The buffer is sized by levelSize for the whole tiled level before encodeLevel fills it.
        std::vector<uint8_t> texels(Asset::levelSize(format, width, height));
        Asset::encodeLevel(format, image, nullptr, texels.data());
        coded.push_back(thp::encodeFrame(texels.data(), texels.size()));
    }
    // All coded frames are held in memory until the container is built in one step with the rate
    // and size.
    const std::vector<uint8_t> bytes = thp::writeMovie(rate, width, height, coded);
    if (!writeFile(output, bytes, error))
    {
        std::fprintf(stderr, "asset_tool: %s\n", OSHostQuoteControls(error).c_str());
        return kFailed;
    }
    std::printf("movie: %s, %u frames of %u x %u at %u a second, %zu bytes\n", output.c_str(), count, width, height,
                rate, bytes.size());
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a command word, the usage goes to standard error with status 2. --help prints it to
    // standard output with status 0.
    if (argc < 2)
        return usage("no command");
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
    {
        std::fputs(kUsageText, stdout);
        return kDone;
    }
    // Each command receives the full argv and parses its own options from index 2.
    if (std::strcmp(argv[1], "texture") == 0)
        return runTexture(argc, argv);
    if (std::strcmp(argv[1], "group") == 0)
        return runGroup(argc, argv);
    if (std::strcmp(argv[1], "palette") == 0)
        return runPalette(argc, argv);
    if (std::strcmp(argv[1], "shaders") == 0)
        return Asset::runShadersCommand(argc, argv);
    if (std::strcmp(argv[1], "ban") == 0)
        return Asset::runAnimationCommand(argc, argv);
    if (std::strcmp(argv[1], "speech") == 0)
        return Speech::runSpeechCommand(argc, argv);
    if (std::strcmp(argv[1], "model") == 0)
        return Asset::runModelCommand(argc, argv);
    if (std::strcmp(argv[1], "particles") == 0)
        return runParticles(argc, argv);
    if (std::strcmp(argv[1], "movie") == 0)
        return runMovie(argc, argv);
    return usage(std::string("unknown command \"") + argv[1] + "\"");
}
