// String databases: look-ups across loaded databases, the miss text and its
// reports, the file layout's edge cases, and files that are refused.

#include "services/text/string_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/debug_capture_test_support.h"
#include "tests/services/text/text_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using text_test::database;
using text_test::wide;

// Each test has its own string manager; databases go onto the test disc under text/ and are loaded
// by their @app:text/ paths.
class StringDatabaseTest : public ::testing::Test
{
protected:
    // The application configuration can switch on the "# " prefix, so the file is removed before
    // and after each test to keep one test's setting out of the next.
    void SetUp() override { text_test::removeDiscFile("scripts/appconfig.lua"); }
    void TearDown() override
    {
        mStrings.unloadAllStringDatabases();
        text_test::removeDiscFile("scripts/appconfig.lua");
    }

    bool load(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        // The bytes are written under text/ on the disc and read back through the @app:text/
        // prefix that names that folder.
        cFileTestEnvironment::get().writeDiscFile("text/" + name, bytes);
        return mStrings.loadStringDatabase(cFxString<char>(("@app:text/" + name).c_str()));
    }

    std::u16string get(const char* tag) const { return wide(mStrings.getString(cFxString<char>(tag))); }

    Language::cGameStringMngr mStrings;
};

ENGINE_TEST_STARTS_THREADS(StringDatabaseTest, LookUps);
TEST_F(StringDatabaseTest, LookUps)
{
    ASSERT_TRUE(load("first.str", database({{"Greeting", u"Hello"}, {"EMPTY", u""}, {"SHARED", u"first"}})));
    // "shared" appears in both databases with different case, which shows both case-blind matching
    // and which database is searched first.
    ASSERT_TRUE(load("second.str", database({{"shared", u"second"}, {"ONLY_SECOND", u"Bonjour"}})));
    const struct
    {
        const char* tag;
        std::u16string text;
        const char* what;
    } cases[] = {
        {"GREETING", u"Hello", "tags match ignoring case"},
        {"greeting", u"Hello", "tags match ignoring case"},
        {"Shared", u"first", "the first database loaded wins"},
        {"only_second", u"Bonjour", "later databases are searched"},
        {"EMPTY", u"", "an empty string is a text, not a miss"},
        {"MISSING", u"MISSING", "a miss gives the tag"},
        {"", u"", "the empty tag misses"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(c.tag), c.text) << c.what << ": " << c.tag;

    // The prefix marks misses only: an entry found with an empty string still comes back empty.
    mStrings.setShowUnlocalised(true);
    EXPECT_EQ(get("MISSING"), u"# MISSING");
    EXPECT_EQ(get("EMPTY"), u"");
}

ENGINE_TEST_STARTS_THREADS(StringDatabaseTest, ShowUnlocalizedTextComesFromTheApplicationConfiguration);
TEST_F(StringDatabaseTest, ShowUnlocalizedTextComesFromTheApplicationConfiguration)
{
    text_test::writeDiscText("scripts/appconfig.lua",
                             "appConfig = { localisation = { showUnlocalizedText = true } }");
    // The setting from the configuration file is in effect once this load returns.
    ASSERT_TRUE(load("one.str", database({{"A", u"a"}})));
    EXPECT_TRUE(mStrings.getShowUnlocalised());
    EXPECT_EQ(get("B"), u"# B");
}

ENGINE_TEST_STARTS_THREADS(StringDatabaseTest, MissesAreReportedOnlyWithTheReportFlagAndNeverForNumbers);
TEST_F(StringDatabaseTest, MissesAreReportedOnlyWithTheReportFlagAndNeverForNumbers)
{
    ASSERT_TRUE(load("one.str", database({{"BLANK", u""}, {"A", u"a"}})));
    const struct
    {
        bool report;
        const char* tag;
        const char* line;
    } cases[] = {
        {false, "MISSING", nullptr},
        {true, "MISSING", "UNLOCALIZED: No entry when looking up localization tag \"MISSING\"\n"},
        {true, "12345", nullptr},
        {true, "", nullptr},
        {true, "12a", "UNLOCALIZED: No entry when looking up localization tag \"12a\"\n"},
        {true, "BLANK", "UNLOCALIZED: Localization tag \"BLANK\" gave blank string\n"},
        {false, "BLANK", nullptr},
        {true, "A", nullptr},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case makes untouched() and last() speak of that one look-up.
        cDebugCapture capture;
        // getReportFlag returns a reference, so assigning to it sets the flag for the look-ups
        // that follow.
        mStrings.getReportFlag() = c.report;
        get(c.tag);
        if (c.line == nullptr)
            EXPECT_TRUE(capture.untouched()) << c.tag << ": " << capture.last();
        else
            EXPECT_STREQ(capture.last(), c.line);
    }
    mStrings.getReportFlag() = false;
}

ENGINE_TEST_STARTS_THREADS(StringDatabaseTest, FileLayouts);
TEST_F(StringDatabaseTest, FileLayouts)
{
    // "ab" ends the tag area at offset 7: one filler byte, the string at 8.
    // Were the string read from 7, its first unit would be 0x4100.
    const std::vector<unsigned char> odd = {1, 0, 0, 0, 'a', 'b', 0, 0xEE, 'A', 0, 0, 0};
    // "abc" ends it at 8: no filler.
    const std::vector<unsigned char> even = {1, 0, 0, 0, 'a', 'b', 'c', 0, 'B', 0, 0, 0};
    // A count of zero with no tags or strings is still accepted.
    const std::vector<unsigned char> none = {0, 0, 0, 0};
    ASSERT_TRUE(load("odd.str", odd));
    ASSERT_TRUE(load("even.str", even));
    ASSERT_TRUE(load("none.str", none));
    // Record 2 is the third database loaded, the one from none.str.
    EXPECT_EQ(mStrings.getRecord(2).mEntryCount, 0u) << "N = 0 loads";
    EXPECT_EQ(get("AB"), u"A");
    EXPECT_EQ(get("ABC"), u"B");

    // Tags out of order are all found, and each insertion of an ordered
    // file costs one comparison.
    ASSERT_TRUE(load(
        "unsorted.str",
        database({{"delta", u"4"}, {"Alpha", u"1"}, {"charlie", u"3"}, {"BRAVO", u"2"}, {"echo", u"5"}})));
    for (const auto& [tag, text] : std::vector<std::pair<const char*, std::u16string>>{
             {"alpha", u"1"}, {"bravo", u"2"}, {"charlie", u"3"}, {"DELTA", u"4"}, {"Echo", u"5"}})
        EXPECT_EQ(get(tag), text) << tag;

    mStrings.unloadAllStringDatabases();
    EXPECT_EQ(mStrings.getLoadedCount(), 0);
    // Once unloaded, every look-up misses and gives back its own tag.
    EXPECT_EQ(get("AB"), u"AB") << "after unloading every look-up misses";
    EXPECT_EQ(get("alpha"), u"alpha");
}

ENGINE_TEST_STARTS_THREADS(StringDatabaseTest, RefusedFilesLeaveNoRecordAndAMessageNamingThem);
TEST_F(StringDatabaseTest, RefusedFilesLeaveNoRecordAndAMessageNamingThem)
{
    const std::vector<unsigned char> whole = database({{"TAG", u"text"}});
    // Cutting the last two bytes leaves the final string without its end.
    std::vector<unsigned char> shortStrings(whole.begin(), whole.end() - 2);
    // The tag "abc" runs to the end of the file without its terminating zero.
    std::vector<unsigned char> shortTags = {1, 0, 0, 0, 'a', 'b', 'c'};
    // A count of 0xFFFFFFFF entries cannot fit in the eight bytes that follow.
    std::vector<unsigned char> hugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0};
    const struct
    {
        const char* name;
        const std::vector<unsigned char>* bytes;
        const char* message;
    } cases[] = {
        {"strings.str", &shortStrings,
         "String database \"@app:text/strings.str\" refused: its tags or strings run"},
        {"tags.str", &shortTags, "String database \"@app:text/tags.str\" refused"},
        {"count.str", &hugeCount, "String database \"@app:text/count.str\" refused"},
        {"three.str", nullptr, "String database \"@app:text/three.str\" refused"},
        {"missing.str", nullptr, "String database \"@app:text/missing.str\" cannot be read"},
    };
    const std::vector<unsigned char> tiny = {1, 2, 3};
    for (const auto& c : cases)
    {
        cDebugCapture capture;
        // missing.str is never written to the disc, so it is loaded by its path directly and
        // cannot be read.
        const bool missing = std::string(c.name) == "missing.str";
        const bool loaded = missing ? mStrings.loadStringDatabase(cFxString<char>("@app:text/missing.str"))
                                    : load(c.name, c.bytes != nullptr ? *c.bytes : tiny);
        EXPECT_FALSE(loaded) << c.name;
        // A refused file adds no record: the count stays 0 after each case.
        EXPECT_EQ(mStrings.getLoadedCount(), 0) << c.name;
        EXPECT_NE(std::string(capture.last()).find(c.message), std::string::npos) << capture.last();
    }

    for (int i = 0; i < Language::cGameStringMngr::kMaxDatabases; ++i)
        ASSERT_TRUE(load("db" + std::to_string(i) + ".str", database({{"N" + std::to_string(i), u"n"}})));
    cDebugCapture capture;
    // With kMaxDatabases loaded, one more is refused and the loaded count does not change.
    EXPECT_FALSE(load("eleventh.str", whole));
    EXPECT_EQ(mStrings.getLoadedCount(), Language::cGameStringMngr::kMaxDatabases);
    EXPECT_NE(std::string(capture.last()).find("\"@app:text/eleventh.str\" refused"), std::string::npos)
        << capture.last();
    // "TAG" was only in the refused database, so it misses, while "N9" comes from one that was
    // accepted.
    EXPECT_EQ(get("TAG"), u"TAG");
    EXPECT_EQ(get("N9"), u"n");
}

TEST(StringMapTest, InsertionKeepsCaseInsensitiveOrderAndEqualKeysStayInInsertionOrder)
{
    cMapString2Pointer map(4, false);
    int values[4] = {};
    EXPECT_TRUE(map.addNew("b", &values[0]));
    EXPECT_TRUE(map.addNew("A", &values[1]));
    EXPECT_TRUE(map.addNew("a", &values[2]));
    EXPECT_TRUE(map.addNew("C", &values[3]));
    EXPECT_FALSE(map.addNew("d", &values[0])) << "a full map takes no more";
    // Keys sort ignoring case, and "A" and "a", equal that way, stay in the order they were added.
    const char* order[] = {"A", "a", "b", "C"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(map.getPair(i).mKey, order[i]);
    EXPECT_EQ(map.find("c"), &values[3]);
    EXPECT_EQ(map.find("zz"), nullptr);
    EXPECT_EQ(map.getLookupCount(), 2);
    // A map made with capacity 0 finds nothing.
    EXPECT_EQ(cMapString2Pointer(0, false).find("a"), nullptr);
}

TEST(StringHelpersTest, NumbersEndianSwapAndUnitCounts)
{
    EXPECT_TRUE(Language::isNumber(cFxString<char>("0123456789")));
    // An empty string counts as a number.
    EXPECT_TRUE(Language::isNumber(cFxString<char>()));
    EXPECT_FALSE(Language::isNumber(cFxString<char>("12 ")));
    EXPECT_EQ(Language::stringEndianSwap(u'\x1234'), u'\x3412');
    const unsigned short units[] = {0x0041, 0x0100, 0};
    // wstrlen counts 16-bit units up to the zero unit, so 0x0100, whose low byte is zero, still
    // counts.
    EXPECT_EQ(wstrlen(units), 2);
}

} // namespace
