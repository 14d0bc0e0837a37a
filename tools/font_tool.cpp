// font_tool: bitmap fonts and the ROM font image from TrueType fonts.
//
//   font_tool font FONT.ttf --name NAME -o DIR [--size PX] [--page-size N]
//             [--chars LIST] [--shadow DX,DY] [--kerning]
//   font_tool rom FONT.ttf -o OUT.bin [--size PX]
//   font_tool --help | -h
//
// Exit status 0 when done, 1 when the files cannot be made (nothing is left
// then), 2 for bad arguments.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/text/font_rasterizer.h"
#include "tools/text/output_files.h"
#include "tools/text/rom_font_image.h"

namespace
{

// Exit statuses: 1 when files cannot be made, 2 for bad arguments.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: font_tool font FONT.ttf --name NAME -o DIR [--size PX] [--page-size N] [--chars LIST]\n"
    "                 [--shadow DX,DY] [--kerning]\n"
    "       font_tool rom FONT.ttf -o OUT.bin [--size PX]\n";

// Prints the message and the usage text to stderr and returns kUsage, so callers can return its
// result directly.
int usage(const std::string& message)
{
    std::fprintf(stderr, "font_tool: %s\n%s", message.c_str(), kUsageText);
    return kUsage;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "font_tool: %s\n", message.c_str());
    return kFailed;
}

// The whole text must be a number: "12" and "-3" pass; "12px", " 12", an empty string and
// out-of-range values fail.
bool parseInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Allows 1 to 15 characters, each a lower-case letter, a digit or "_"; "Font_1" fails because of
// the capital letter.
bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 15)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Options are read from argv[3] on; argv[2] is the font path, which main has already checked
// exists.
int runFont(int argc, char** argv)
{
    Text::sRasterOptions options;
    options.mCodes = Text::defaultCodes();
    std::string outputDir;
    bool kerning = false;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // --kerning is the only option without a value, and it is tested before hasValue so it may
        // come last. Any other last argument, even an unknown one, is reported as needing a value.
        if (arg == "--kerning")
            kerning = true;
        else if (!hasValue)
            return usage(arg + " needs a value");
        else if (arg == "--name")
            options.mName = argv[++i];
        else if (arg == "-o")
            outputDir = argv[++i];
        else if (arg == "--size")
        {
            if (!parseInt(argv[++i], options.mPixelSize) || options.mPixelSize < 4 ||
                options.mPixelSize > 128)
                return usage("--size needs a pixel size from 4 to 128");
        }
        else if (arg == "--page-size")
        {
            // n & (n - 1) is zero only for powers of two: 256 & 255 is 0 and passes, while 96 & 95
            // is 64 and fails.
            if (!parseInt(argv[++i], options.mPageSize) || options.mPageSize < 32 ||
                options.mPageSize > 1024 || (options.mPageSize & (options.mPageSize - 1)) != 0)
                return usage("--page-size needs a power of two from 32 to 1024");
        }
        else if (arg == "--chars")
        {
            if (!Text::parseCodes(argv[++i], options.mCodes))
                return usage("--chars needs hexadecimal codes and ranges below 10000, as 21-7E,A1-FF");
        }
        else if (arg == "--shadow")
        {
            // The value is split at its first comma: "2,2" and "2,-1" parse; "2" and "2,2,2" fail,
            // the latter because "2,2" is not a whole number.
            const std::string value = argv[++i];
            const size_t comma = value.find(',');
            options.mShadow = true;
            if (comma == std::string::npos ||
                !parseInt(std::string_view(value).substr(0, comma), options.mShadowX) ||
                !parseInt(std::string_view(value).substr(comma + 1), options.mShadowY))
                return usage("--shadow needs two whole numbers, as 2,2");
        }
        else
            return usage("unknown option \"" + arg + "\"");
    }
    // The name and output directory are checked after the loop, so options may come in any order.
    options.mFontPath = argv[2];
    if (!validName(options.mName))
        return usage("--name needs 1 to 15 lower-case letters, digits or \"_\"");
    if (outputDir.empty())
        return usage("-o needs the output directory");

    Text::sRasterizedFont font;
    std::string error;
    if (!Text::rasterizeFont(options, font, error))
        return failed(error);
    // All files are collected first and written in one writeOutputFiles call at the end, so a
    // failure in rasterising or building the page group happens before any file is written.
    std::vector<Text::sOutputFile> files(2);
    files[0].mPath = outputDir + "/" + options.mName + ".bin";
    files[0].mBytes = Text::writeFontFile(font.mFile);
    files[1].mPath = outputDir + "/" + options.mName + ".TgWii";
    if (!Text::writePageGroup(font.mPages, files[1].mBytes, error))
        return failed(error);
    if (kerning)
    {
        const std::string script = Text::kerningScript(font);
        files.push_back({outputDir + "/" + options.mName + "_kerning.lua", {script.begin(), script.end()}});
    }
    if (!Text::writeOutputFiles(files, error))
        return failed(error);
    // A summary of what was made, and the font's checksum so the source can be identified.
    std::printf("%s.bin: %zu characters on %zu pages of %d x %d, line height %d, word space %d\n",
                options.mName.c_str(), font.mFile.mGlyphs.size(), font.mFile.mPages.size(), options.mPageSize,
                options.mPageSize, font.mFile.mLineHeight, font.mFile.mWordSpace);
    std::printf("%s.TgWii: %zu IA8 textures %s_page0 ...\n", options.mName.c_str(), font.mPages.size(),
                options.mName.c_str());
    if (kerning)
        std::printf("%s_kerning.lua: %zu pairs\n", options.mName.c_str(), font.mKerning.size());
    std::printf("source %s sha256 %s\n", options.mFontPath.c_str(),
                Text::fileChecksum(options.mFontPath).c_str());
    return 0;
}

// Every rom option takes a value; the size defaults to 24 and must be between 4 and 32.
int runRom(int argc, char** argv)
{
    std::string output;
    int size = 24;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage(arg + " needs a value");
        if (arg == "-o")
            output = argv[++i];
        else if (arg == "--size")
        {
            if (!parseInt(argv[++i], size) || size < 4 || size > 32)
                return usage("--size needs a pixel size from 4 to 32");
        }
        else
            return usage("unknown option \"" + arg + "\"");
    }
    if (output.empty())
        return usage("-o needs the output file");
    std::vector<uint8_t> image;
    std::string error;
    if (!Text::renderRomFont(argv[2], size, image, error))
        return failed(error);
    if (!Text::writeOutputFiles({{output, image}}, error))
        return failed(error);
    std::printf("%s: ROM font of %zu bytes, characters 0x20 to 0xFF in 32 x 32 cells\n", output.c_str(),
                image.size());
    std::printf("source %s sha256 %s\n", argv[2], Text::fileChecksum(argv[2]).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    // Help is checked first so that "font_tool -h" works with only two arguments. Otherwise a
    // command with no font file reports "no font file", and no arguments at all report "no
    // command".
    if (argc < 3)
        return usage(argc < 2 ? "no command" : "no font file");
    if (std::strcmp(argv[1], "font") == 0)
        return runFont(argc, argv);
    if (std::strcmp(argv[1], "rom") == 0)
        return runRom(argc, argv);
    return usage(std::string("unknown command \"") + argv[1] + "\"");
}
