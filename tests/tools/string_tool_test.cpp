// The string tool run as a user runs it: text to a database and back, the
// order of the tags, the database as the game loads it, mistakes reported by
// line, its usage asked for and on a bad command line, and the disc's
// databases equal to the tool's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "services/text/string_database.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"
#include "tools/text/output_files.h"
#include "tools/text/string_table.h"

namespace
{

using tooltest::sRun;

std::string scratchInStringTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

sRun runToolInStringTool(const std::string& arguments)
{
    // Every run of the string tool uses the same scratch "run" folder.
    return tooltest::runTool(ENGINE_BUILT_FILE(STRING_TOOL_FILE), arguments, scratchInStringTool("run"));
}

// Input files are written with Text::writeOutputFiles. A failure is recorded with EXPECT, so the
// test goes on, and the path is returned either way.
std::string write(const std::string& name, const std::string& text)
{
    const std::string path = scratchInStringTool(name);
    std::string error;
    EXPECT_TRUE(Text::writeOutputFiles({{path, {text.begin(), text.end()}}}, error)) << error;
    return path;
}

// The mistakes test relies on this returning an empty vector when no database was written.
std::vector<uint8_t> readFileInStringTool(const std::string& path)
{
    std::vector<uint8_t> bytes;
    Text::readWholeFile(path, bytes);
    return bytes;
}

const char* const kTable = "# A comment, then entries.\n"
                           "\n"
                           "zeta = Last in order\n"
                           "Alpha =   First, with blanks around   \n"
                           "EMPTY =\n"
                           "lines = One\\nTwo \\\\ and a backslash\n"
                           "accents = \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC\n"
                           "edges = \\u{20}spaced\\u{20}\n"
                           "beta = b\n";

TEST(StringToolTest, TextToDatabaseAndBackRoundTrips)
{
    const std::string text = write("table.txt", kTable);
    const std::string database = scratchInStringTool("table.str");
    const sRun built = runToolInStringTool("build '" + text + "' -o '" + database + "'");
    ASSERT_EQ(built.mStatus, 0) << built.mErrors;
    EXPECT_NE(built.mOutput.find("7 entries"), std::string::npos) << built.mOutput;

    const sRun dumped = runToolInStringTool("dump '" + database + "'");
    ASSERT_EQ(dumped.mStatus, 0) << dumped.mErrors;
    EXPECT_EQ(dumped.mOutput, "accents = \xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC\n"
                              "Alpha = First, with blanks around\n"
                              "beta = b\n"
                              "edges = \\u{0020}spaced\\u{0020}\n"
                              "EMPTY =\n"
                              "lines = One\\nTwo \\\\ and a backslash\n"
                              "zeta = Last in order\n")
        << "tags ascending ignoring case";

    const std::string again = scratchInStringTool("again.str");
    // Building again from the dump must give a byte-identical database, so dump output is an exact
    // inverse of build.
    ASSERT_EQ(runToolInStringTool("build '" + write("again.txt", dumped.mOutput) + "' -o '" + again + "'").mStatus, 0);
    EXPECT_EQ(readFileInStringTool(again), readFileInStringTool(database)) << "the dump builds the same database";

    // The game reads it: every tag found, texts as written.
    std::vector<uint8_t> bytes = readFileInStringTool(database);
    Language::cGameStringMngr strings;
    // The string manager is handed memory rather than a file, so the database is copied into a
    // block from the main heap and its size passed as an int.
    auto* block = static_cast<uint8_t*>(static_cast<cFxMemoryHeap*>(gHcMainMemory)->alloc(int(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), block);
    ASSERT_TRUE(strings.addStringDatabase(block, int(bytes.size()), "table.str"));
    // Lookups use "ACCENTS", "edges" and "empty" against the tags "accents", "edges" and "EMPTY",
    // so finding them depends on tags matching without regard to case. The texts are compared as
    // UTF-16 code units.
    const cFxString<char16_t> accents = strings.getString(cFxString<char>("ACCENTS"));
    EXPECT_EQ(std::u16string(accents.getCStr(), size_t(accents.length())), u"\u00e9t\u00e9 \u2014 \u20ac");
    const cFxString<char16_t> edges = strings.getString(cFxString<char>("edges"));
    EXPECT_EQ(std::u16string(edges.getCStr(), size_t(edges.length())), u" spaced ");
    EXPECT_EQ(strings.getString(cFxString<char>("empty")).length(), 0);
    strings.unloadAllStringDatabases();

    const std::string ordered = scratchInStringTool("ordered.str");
    // With --keep-order the entries stay in file order, so "zeta", the first line, comes first and
    // "beta", the last, comes seventh.
    ASSERT_EQ(runToolInStringTool("build '" + text + "' -o '" + ordered + "' --keep-order").mStatus, 0);
    std::vector<Text::sStringEntry> entries;
    std::string error;
    ASSERT_TRUE(Text::readStringDatabase(readFileInStringTool(ordered), entries, error)) << error;
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].mTag, "zeta");
    EXPECT_EQ(entries[6].mTag, "beta");
}

TEST(StringToolTest, MistakesAreReportedWithTheirLineAndLeaveNothing)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"A = 1\nb = 2\na = 3\n", ":3: the tag \"a\" repeats \"A\" of line 1 (tags ignore case)"},
        {"A = 1\n\xC3\xA9t\xC3\xA9 = summer\n",
         ":2: the tag \"\xC3\xA9t\xC3\xA9\" holds a character that is no printable ASCII"},
        {"# comment\nA = \xF0\x9F\x98\x80\n", ":2: the character U+1F600 lies beyond U+FFFF"},
        {"A = \\u{10000}\n", ":1: the character U+10000 lies beyond U+FFFF"},
        {"A = one\nB two\n", ":2: no \"=\" between a tag and its text"},
        {"A = \\q\n", ":1: unknown escape"},
        {"A = \xC3\n", ":1: the text is not UTF-8"},
        {"= text\n", ":1: no tag before \"=\""},
        {"A B = text\n", ":1: the tag \"A B\" holds a character that is no printable ASCII"},
    };
    for (const auto& c : cases)
    {
        const std::string text = write("bad.txt", c.text);
        const std::string database = scratchInStringTool("bad.str");
        const sRun run = runToolInStringTool("build '" + text + "' -o '" + database + "'");
        EXPECT_EQ(run.mStatus, 1) << c.text;
        // Each message must start with "string_tool: ", then the input path, then ":line:".
        EXPECT_EQ(run.mErrors.rfind("string_tool: " + text + c.message, 0), 0u) << run.mErrors;
        // On every refusal the database path must read as empty.
        EXPECT_TRUE(readFileInStringTool(database).empty()) << "no database is written";
    }
    EXPECT_EQ(runToolInStringTool("build").mStatus, 2);
    // Both a bare build and a build without -o are command-line errors (status 2), not input
    // errors.
    EXPECT_EQ(runToolInStringTool("build '" + write("ok.txt", "A = a\n") + "'").mStatus, 2) << "no -o";
    // The explicit length of 6 keeps the zero bytes in the string. The header claims five entries,
    // which cannot fit in the six bytes the file holds.
    const sRun damaged = runToolInStringTool("dump '" + write("damaged.str", std::string("\x05\0\0\0ab", 6)) + "'");
    EXPECT_EQ(damaged.mStatus, 1);
    EXPECT_NE(damaged.mErrors.find("damaged.str: its 5 entries cannot fit in 6 bytes"), std::string::npos)
        << damaged.mErrors;
}

TEST(StringToolTest, HelpPrintsTheUsageAndABadCommandLineGetsItOnStandardError)
{
    const sRun help = runToolInStringTool("--help");
    EXPECT_EQ(help.mStatus, 0);
    // --help prints the usage to standard output with status 0 and nothing on standard error.
    EXPECT_EQ(help.mOutput.rfind("usage: string_tool build TEXT.txt -o DATABASE", 0), 0u) << help.mOutput;
    EXPECT_NE(help.mOutput.find("string_tool dump DATABASE"), std::string::npos) << help.mOutput;
    EXPECT_EQ(help.mErrors, "");

    const struct
    {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"", "no command"},
        {"--hlep", "unknown command \"--hlep\""},
        {"--help build", "--help takes nothing after it"},
        {"dump", "no input file"},
    };
    for (const auto& c : cases)
    {
        const sRun run = runToolInStringTool(c.arguments);
        EXPECT_EQ(run.mStatus, 2) << c.arguments;
        EXPECT_EQ(run.mOutput, "") << c.arguments;
        // Every bad command line prints its reason and then the full usage, exactly as --help
        // printed it, on standard error, with nothing on standard output and status 2.
        EXPECT_EQ(run.mErrors, "string_tool: " + std::string(c.message) + "\n" + help.mOutput) << c.arguments;
    }
}

// The disc's make_text.sh over a copy of the disc's texts whose French one
// has a line without "=": the line is reported, the five other databases are
// written, the French one is not, and the script fails.
TEST(StringToolTest, MakeTextWritesEveryGoodLanguageAndFailsOnABadLine)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(ENGINE_SOURCE_DIR) / "disc";
    const fs::path disc = scratchInStringTool("make_text_disc");
    fs::remove_all(disc);
    fs::create_directories(disc / "source");
    fs::copy(source / "source/text", disc / "source/text");
    const fs::path french = disc / "source/text/system_fr.txt";
    std::string text = tooltest::readText(french.string());
    const size_t line = text.find("SKIP_GAME = ");
    ASSERT_NE(line, std::string::npos);
    // Replacing the 12 characters "SKIP_GAME = " with "SKIP_GAME " removes the "=" from exactly
    // one line.
    text.replace(line, 12, "SKIP_GAME ");
    std::ofstream(french, std::ios::binary | std::ios::trunc) << text;
    // Counting the newlines before the edit and adding one gives the 1-based line number the tool
    // reports.
    const int badLine = int(std::count(text.begin(), text.begin() + long(line), '\n')) + 1;

    const sRun run =
        tooltest::runTool("/usr/bin/env",
                          "STRING_TOOL='" + fs::absolute(ENGINE_BUILT_FILE(STRING_TOOL_FILE)).string() +
                              "' '" + (disc / "source/text/make_text.sh").string() + "'",
                          scratchInStringTool("make_text"));
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_NE(run.mErrors.find("string_tool: " + french.string() + ":" + std::to_string(badLine) +
                               ": no \"=\" between a tag and its text\n"),
              std::string::npos)
        << run.mErrors;
    EXPECT_NE(run.mErrors.find("make_text: not written (an older one stays as it was): system_fr.str\n"),
              std::string::npos)
        << run.mErrors;
    // The French database must not exist at all, not even as an empty file.
    EXPECT_FALSE(fs::exists(disc / "Text/system_fr.str"));
    for (const char* language : {"en", "es", "de", "it", "nl"})
    {
        const std::string name = std::string("Text/system_") + language + ".str";
        // Each of the other five databases must equal the committed one in the real disc folder,
        // byte for byte.
        EXPECT_TRUE(readFileInStringTool((disc / name).string()) == readFileInStringTool((source / name).string()))
            << name << " is not written as the disc's";
    }
    fs::remove_all(disc);
}

TEST(StringToolTest, TheDiscsDatabasesAreTheToolsOutput)
{
    const std::string source = std::string(ENGINE_SOURCE_DIR) + "/disc/";
    // Each of the six languages is built from its committed text and must equal its committed
    // database.
    for (const char* language : {"en", "fr", "es", "de", "it", "nl"})
    {
        const std::string output = scratchInStringTool(std::string("system_") + language + ".str");
        const sRun run =
            runToolInStringTool("build '" + source + "source/text/system_" + language + ".txt' -o '" + output + "'");
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        EXPECT_EQ(readFileInStringTool(output), readFileInStringTool(source + "Text/system_" + language + ".str"))
            << language << ": run disc/source/text/make_text.sh and commit disc/Text";
    }
}

} // namespace
