// The report channel: one prefix a line, repeats dropped when asked, and
// control characters quoted for echoing.
#include "platform/os/report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/os.h"

namespace
{

class ReportChannelTest : public ::testing::Test
{
protected:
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "same\nsame\nagain\nother\n");
}

TEST_F(ReportChannelTest, LongTextIsWrittenWhole)
{
    const std::string text(5000, 'x');
    testing::internal::CaptureStderr();
    OSReport("%s\n", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
}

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
