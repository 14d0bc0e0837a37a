// The report channel: one prefix a line, repeats dropped when asked, bytes
// that are not UTF-8 escaped, and control characters quoted for echoing.
#include "platform/os/report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/os.h"

namespace
{

class ReportChannelTest : public ::testing::Test
{
protected:
    // Prefix, dropping and the remembered lines are reset here. Otherwise a later test would get
    // this test's prefix or see its lines dropped as repeats.
    void TearDown() override
    {
        OSHostSetReportPrefix("");
        OSHostSetReportRepeatsDropped(false);
        OSHostForgetReportedLines();
    }
};

TEST_F(ReportChannelTest, EveryLineBeginsWithThePrefixEvenWhenWrittenInPieces)
{
    OSHostSetReportPrefix("game");
    testing::internal::CaptureStderr();
    // One call with two lines gives two prefixes. A line built over three calls gets the prefix
    // only once, where it starts.
    OSReport("one\ntwo\n");
    OSReport("three, ");
    OSReport("%s\n", "still three");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "game: one\ngame: two\ngame: three, still three\n");
}

TEST_F(ReportChannelTest, RepeatedLinesAreDroppedOnlyWhenAsked)
{
    testing::internal::CaptureStderr();
    OSReport("same\n");
    OSReport("same\n");
    OSHostSetReportRepeatsDropped(true);
    OSReport("again\n");
    OSReport("again\n");
    OSReport("other\nagain\n");
    // Before dropping is switched on, both "same" lines appear. Afterwards, "again" is dropped
    // even after "other" came between, so each line is checked against all remembered lines, not
    // just the last one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "same\nsame\nagain\nother\n");
}

TEST_F(ReportChannelTest, LongTextIsWrittenWhole)
{
    const std::string text(5000, 'x');
    testing::internal::CaptureStderr();
    // 5000 bytes through %s must come out whole, with no truncation.
    OSReport("%s\n", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
}

TEST_F(ReportChannelTest, BytesThatAreNotUtf8AreWrittenAsEscapes)
{
    // Valid sequences pass through unchanged. Each byte of an invalid or cut-off sequence becomes
    // a lowercase \xNN escape, for example "\xe2\x82!" is written as \xe2\x82 followed by "!".
    const struct
    {
        const char* what;
        std::string text;
        const char* written;
    } cases[] = {
        {"French, German, a euro and an emoji",
         "d\xc3\xa9j\xc3\xa0 gro\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
         "d\xc3\xa9j\xc3\xa0 gro\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"a stray continuation byte", "near '\x87'", "near '\\x87'"},
        {"a Latin-1 letter", "caf\xe9!", "caf\\xe9!"},
        {"a sequence cut by another character", "\xe2\x82!", "\\xe2\\x82!"},
        {"a sequence cut by the end", "end\xf0\x9f\x98", "end\\xf0\\x9f\\x98"},
        {"overlong forms", "\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf",
         "\\xc0\\xaf \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80 \xf5\x80", "\\xf4\\x90\\x80\\x80 \\xf5\\x80"},
        {"bytes never in UTF-8", "\xfe\xff", "\\xfe\\xff"},
    };
    OSHostSetReportPrefix("game");
    for (const auto& c : cases)
    {
        // Each case is captured on its own, so the expected text needs exactly one "game: "
        // prefix.
        testing::internal::CaptureStderr();
        OSReport("%s\n", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("game: ") + c.written + "\n") << c.what;
    }
}

// Newline, tab and carriage return get their short escapes. Other control bytes, including NUL,
// ESC and DEL, become \xNN, while UTF-8 letters are left alone.
TEST(QuoteControlsTest, ControlCharactersBecomeEscapes)
{
    const struct
    {
        std::string text;
        const char* quoted;
    } cases[] = {
        {"plain text", "plain text"},
        {"--bo\ngus", "--bo\\ngus"},
        {"tab\there\r", "tab\\there\\r"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OSHostQuoteControls(c.text), c.quoted);
}

} // namespace
