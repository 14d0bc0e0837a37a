// string_tool: string databases from readable text, and back.
//
//   string_tool build TEXT.txt -o DATABASE [--keep-order]
//   string_tool dump DATABASE [-o TEXT.txt]
//
// The text format is in tools/text/string_table.h. Exit status 0 when done,
// 1 when the input holds a mistake ("FILE:LINE: what") or an output cannot
// be written (nothing is left then), 2 for bad arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/text/output_files.h"
#include "tools/text/string_table.h"

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage(const std::string& message)
{
    std::fprintf(stderr,
                 "string_tool: %s\n"
                 "usage: string_tool build TEXT.txt -o DATABASE [--keep-order]\n"
                 "       string_tool dump DATABASE [-o TEXT.txt]\n",
                 message.c_str());
    return kUsage;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "string_tool: %s\n", message.c_str());
    return kFailed;
}

// -o and the flags after the input.
bool readOptions(int argc, char** argv, std::string& output, bool& keepOrder, bool allowKeepOrder,
                 std::string& message)
{
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--keep-order" && allowKeepOrder)
            keepOrder = true;
        else if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else
        {
            message = arg == "-o" ? "-o needs a file name" : "unknown option \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

int runBuild(int argc, char** argv)
{
    std::string output;
    bool keepOrder = false;
    std::string message;
    if (!readOptions(argc, argv, output, keepOrder, true, message))
        return usage(message);
    if (output.empty())
        return usage("-o needs the database's file name");
    std::vector<uint8_t> bytes;
    if (!Text::readWholeFile(argv[2], bytes))
        return failed(std::string(argv[2]) + ": cannot read");
    std::vector<Text::sStringEntry> entries;
    std::string error;
    if (!Text::parseStringTable(std::string(bytes.begin(), bytes.end()), argv[2], entries, error))
        return failed(error);
    if (!keepOrder)
        Text::sortByTag(entries);
    const std::vector<uint8_t> database = Text::writeStringDatabase(entries);
    if (!Text::writeOutputFiles({{output, database}}, error))
        return failed(error);
    std::printf("%s: %zu entries, %zu bytes%s\n", output.c_str(), entries.size(), database.size(),
                keepOrder ? " (tags in the text's order)" : "");
    return 0;
}

int runDump(int argc, char** argv)
{
    std::string output;
    bool keepOrder = false;
    std::string message;
    if (!readOptions(argc, argv, output, keepOrder, false, message))
        return usage(message);
    std::vector<uint8_t> bytes;
    if (!Text::readWholeFile(argv[2], bytes))
        return failed(std::string(argv[2]) + ": cannot read");
    std::vector<Text::sStringEntry> entries;
    std::string error;
    if (!Text::readStringDatabase(bytes, entries, error))
        return failed(std::string(argv[2]) + ": " + error);
    const std::string text = Text::writeStringTable(entries);
    if (output.empty())
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!Text::writeOutputFiles({{output, {text.begin(), text.end()}}}, error))
        return failed(error);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argc < 2 ? "no command" : "no input file");
    if (std::strcmp(argv[1], "build") == 0)
        return runBuild(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0)
        return runDump(argc, argv);
    return usage(std::string("unknown command \"") + argv[1] + "\"");
}
