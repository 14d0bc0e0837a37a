// string_tool: string databases from readable text, and back.
//
//   string_tool build TEXT.txt -o DATABASE [--keep-order]
//   string_tool dump DATABASE [-o TEXT.txt]
//   string_tool --help | -h
//
// The text format is in tools/text/string_table.h. Exit status 0 when done,
// 1 when the input holds a mistake ("FILE:LINE: what") or an output cannot
// be written (nothing is left then), 2 for bad arguments (with the usage on
// standard error; --help or -h prints it on standard output).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/text/output_files.h"
#include "tools/text/string_table.h"

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText = "usage: string_tool build TEXT.txt -o DATABASE [--keep-order]\n"
                                   "       string_tool dump DATABASE [-o TEXT.txt]\n"
                                   "       string_tool --help\n";

int usage(const std::string& message)
{
    std::fprintf(stderr, "string_tool: %s\n%s", message.c_str(), kUsageText);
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
    if (argc < 2)
        return usage("no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
    {
        if (argc > 2)
            return usage(command + " takes nothing after it");
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (command != "build" && command != "dump")
        return usage("unknown command \"" + command + "\"");
    if (argc < 3)
        return usage("no input file");
    return command == "build" ? runBuild(argc, argv) : runDump(argc, argv);
}
