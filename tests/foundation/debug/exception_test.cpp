/*
 * Checks cFxException. getMessage returns the text exactly as constructed and shares the caller's
 * string data. report hands the message to the extended assertion hook with the condition "0", and
 * without a hook it stops the program with exit code 255. In every path a '%' in the message is
 * printed as given, never treated as a format.
 */
#include "foundation/debug/exception.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/string_test_support.h"

namespace
{

TEST(Exception, GetMessageReturnsTheMessageAsConstructed)
{
    const cFxString<char> message("Bad value 100% (%d)");
    const cFxException error(message);
    EXPECT_STREQ(error.getMessage().getCStr(), "Bad value 100% (%d)");
    // The object shares the caller's record.
    EXPECT_EQ(error.getMessage().getCStr(), message.getCStr());
}

std::string gCondition;
std::string gMessage;

// Returning 1 lets report return instead of stopping, so the test can check what the hook
// received.
int suppressingHook(const char* condition, const char* message)
{
    gCondition = condition;
    gMessage = message;
    return 1;
}

TEST(Exception, ReportGoesThroughTheExtendedAssertionHook)
{
    gExAssertHandlerFunction = &suppressingHook;
    cFxException error(cFxString<char>("50% off %s"));
    error.report();
    // Cleared before the checks so that the death test below runs without a hook.
    gExAssertHandlerFunction = nullptr;
    EXPECT_EQ(gCondition, "0");
    EXPECT_EQ(gMessage, "50% off %s");
}

TEST(ExceptionDeathTest, ReportStopsWithTheMessageUnchanged)
{
    EXPECT_EXIT(
        {
            string_test::showStopText();
            cFxException error(cFxString<char>("Broken at 100% %s %d"));
            error.report();
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Broken at 100% %s %d\nFILE: cFxException\nLINE:[0-9]+\\]");
}

} // namespace
