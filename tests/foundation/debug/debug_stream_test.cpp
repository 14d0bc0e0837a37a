/*
 * Tests the process-wide debug streams: line prefixes and the "(module,line,stream name)" suffix,
 * filtering by report level, and the per-thread source location. It also covers frame lines,
 * silent streams, buffer truncation and the shared assert format buffer. Assertion hooks decide
 * whether a failed FxAssert continues. The fatal stop prints its text, runs the tidy-up callback
 * at most once and exits with status 255. The fixture resets the static table before and after
 * each test, with stream 0 writing both to the report channel, captured as stderr, and to a
 * buffer.
 */
#include "foundation/debug/debug_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/threaded_tests.h"

namespace
{

// Streams are process-wide: each test starts from a reset table with stream 0
// enabled on a buffer, and leaves the table reset.
class DebugStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Per InitLeavesEveryStreamDisabledWithoutBuffer, init leaves every entry disabled with
        // handle -1 and no buffer. Stream 0 therefore writes to the report channel and to mBuffer
        // once it is given a buffer and enabled.
        cDebugStream::init();
        cDebugStream::stream = 0;
        cDebugStream::module = "a";
        cDebugStream::linenum = 7;
        // Equal frame numbers mean no frame line comes before the first output.
        cDebugStream::frameNumber = 0;
        cDebugStream::lastFrameNumber = 0;
        // The buffer starts zeroed so that tests expecting no output can compare it with "".
        std::memset(mBuffer, 0, sizeof(mBuffer));
        cDebugStream::setStreamBuffer(0, mBuffer, sizeof(mBuffer));
        cDebugStream::setStreamEnabled(0, true);
    }
    void TearDown() override
    {
        cDebugStream::shutdown();
        // The report level is global, so it is put back to debug, where all kinds show, for the
        // next test.
        cDebugStream::setReportLevel(eFxReportLevel::debug);
        cDebugStream::stream = 0;
        cDebugStream::frameNumber = 0;
        cDebugStream::lastFrameNumber = 0;
    }

    char mBuffer[2048];
};

TEST_F(DebugStreamTest, ErrorAndDebugLinesCarryModuleLineAndEmptyStreamName)
{
    cDebugStream::outputError("x %d", 5);
    // Each line replaces the buffer's content, which is why the second check sees only the debug
    // line. The stream name after the last comma is empty.
    EXPECT_STREQ(mBuffer, "ERROR: x 5 (a,7,)\n");
    cDebugStream::outputDebug("y %s", "z");
    EXPECT_STREQ(mBuffer, "DEBUG: y z (a,7,)\n");
}

// The source location is the engine developers' detail: only the debug level
// shows it, and only on the line whose site set it. A message's own final
// newline ends no empty line after it.
TEST_F(DebugStreamTest, TheSourceLocationShowsAtTheDebugLevelOnItsOwnLine)
{
    cDebugStream::setReportLevel(eFxReportLevel::warning);
    FxReportError("x %d\n", 5);
    EXPECT_STREQ(mBuffer, "ERROR: x 5\n");
    cDebugStream::setReportLevel(eFxReportLevel::debug);
    FxReportError("x %d\n", 5);
    // The macro records the file's base name and this line number, so the expected text is rebuilt
    // from `__LINE__`.
    const int line = __LINE__ - 1;
    EXPECT_EQ(std::string(mBuffer), "ERROR: x 5 (debug_stream_test.cpp," + std::to_string(line) + ",)\n");
    cDebugStream::outputDebug("y\n");
    EXPECT_STREQ(mBuffer, "DEBUG: y\n");
}

// The program's level lets out the lines at or above it on an enabled
// stream; plain text counts as debug detail.
TEST_F(DebugStreamTest, TheReportLevelLetsOutLinesByKind)
{
    const struct
    {
        eFxReportLevel level;
        bool error, warning, debug;
    } cases[] = {
        {eFxReportLevel::quiet, false, false, false},
        {eFxReportLevel::error, true, false, false},
        {eFxReportLevel::warning, true, true, false},
        {eFxReportLevel::debug, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.level));
        cDebugStream::setReportLevel(c.level);
        // The lambda writes a marker, runs one output and reports whether the buffer changed. A
        // line counts as let out when it reached the buffer, and only captureless lambdas convert
        // to the function pointer used here.
        const auto outputs = [&](void (*output)())
        {
            std::strcpy(mBuffer, "<none>");
            output();
            return std::strcmp(mBuffer, "<none>") != 0;
        };
        EXPECT_EQ(outputs([] { cDebugStream::outputError("e"); }), c.error);
        EXPECT_EQ(outputs([] { cDebugStream::outputWarning("w"); }), c.warning);
        EXPECT_EQ(outputs([] { cDebugStream::outputDebug("d"); }), c.debug);
        EXPECT_EQ(outputs([] { cDebugStream::outputString("s"); }), c.debug);
    }
}

TEST_F(DebugStreamTest, AReportNamesItsOwnSourceLineOnStream0)
{
    // The report goes to stream 0 whatever stream was current, and leaves stream 0 current
    // afterwards.
    cDebugStream::stream = 5;
    FxReportWarning("w %d", 1);
    const int line = __LINE__ - 1;
    EXPECT_EQ(std::string(mBuffer), "WARNING: w 1 (debug_stream_test.cpp," + std::to_string(line) + ",)\n");
    EXPECT_EQ(cDebugStream::stream, 0);
}

// A report's location is the reporting thread's own, whoever reports at once.
ENGINE_TEST_STARTS_THREADS(DebugStreamTest, TheLocationIsPerThread);
TEST_F(DebugStreamTest, TheLocationIsPerThread)
{
    cDebugStream::module = "main";
    std::thread other(
        []
        {
            // A fresh thread sees a null module, so the location is per thread and the main
            // thread's "main" stays unchanged.
            EXPECT_EQ(cDebugStream::module, nullptr);
            cDebugStream::module = "worker";
        });
    other.join();
    EXPECT_STREQ(cDebugStream::module, "main");
}

TEST_F(DebugStreamTest, FrameLinePrecedesOnlyTheFirstLineOfANewFrame)
{
    // The negative handle sends every text to the report channel, in order.
    testing::internal::CaptureStderr();
    cDebugStream::outputError("x %d", 5);
    cDebugStream::frameNumber = 3;
    cDebugStream::outputError("x %d", 5);
    cDebugStream::outputError("x %d", 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: x 5 (a,7,)\n"
                                                      "***** FRAME: 3\n"
                                                      "ERROR: x 5 (a,7,)\n"
                                                      "ERROR: x 6 (a,7,)\n");
    // The frame line appears only when frameNumber differs from lastFrameNumber, and printing it
    // records 3, so the line for 6 gets none.
    EXPECT_EQ(cDebugStream::lastFrameNumber, 3u);
}

TEST_F(DebugStreamTest, NothingIsOutputOnDisabledOrOutOfRangeStreams)
{
    cDebugStream::setStreamEnabled(0, false);
    testing::internal::CaptureStderr();
    cDebugStream::outputString("text");
    cDebugStream::outputError("x");
    // Indices -1 and 64 fall outside the stream table, so output through them reaches neither
    // stderr nor a buffer.
    for (int index : {-1, 64})
    {
        cDebugStream::stream = index;
        cDebugStream::outputString("text");
        cDebugStream::outputDebug("x");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(mBuffer, "");
}

// Lines on a stream that shows nothing are not formatted, yet they count as
// the frame's first line: after them, an enabled stream gets no frame line
// for that frame.
TEST_F(DebugStreamTest, LinesThatShowNothingStillTakeTheFrameLine)
{
    struct
    {
        int stream;
        bool enabled;
    } silent[] = {{0, false}, {-1, true}, {64, true}};
    std::uint32_t frame = 10;
    for (const auto& c : silent)
    {
        SCOPED_TRACE(c.stream);
        cDebugStream::setStreamEnabled(0, c.enabled);
        cDebugStream::stream = c.stream;
        // Each case starts a new frame, so every case has its own first line to check.
        cDebugStream::frameNumber = ++frame;
        testing::internal::CaptureStderr();
        cDebugStream::outputDebug("quiet %d", 1);
        cDebugStream::outputError("quiet %s", "two");
        // The silent lines still move lastFrameNumber to the current frame.
        EXPECT_EQ(cDebugStream::lastFrameNumber, frame);

        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::stream = 0;
        cDebugStream::outputDebug("shown %d", 3);
        // The shown line has no frame line before it because the silent lines already took it for
        // this frame.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG: shown 3 (a,7,)\n");
        EXPECT_STREQ(mBuffer, "DEBUG: shown 3 (a,7,)\n");
    }
}

TEST_F(DebugStreamTest, InitLeavesEveryStreamDisabledWithoutBuffer)
{
    cDebugStream::init();
    for (const cDebugStream::sStream& entry : cDebugStream::mStreams)
    {
        EXPECT_EQ(entry.mHandle, -1);
        EXPECT_EQ(entry.mBuffer, nullptr);
        EXPECT_EQ(entry.mBufferLength, 0u);
        EXPECT_EQ(entry.mEnabled, 0);
    }
}

TEST_F(DebugStreamTest, OutputStringWithIndexLeavesThatStreamCurrent)
{
    char other[64] = {};
    cDebugStream::setStreamBuffer(5, other, sizeof(other));
    cDebugStream::setStreamEnabled(5, true);
    // Output with an index makes that stream current, so the next plain outputString also lands in
    // `other` and not in mBuffer.
    cDebugStream::outputString(5, "n=%d", 1);
    EXPECT_STREQ(other, "n=1");
    EXPECT_EQ(cDebugStream::stream, 5);
    cDebugStream::outputString("again");
    EXPECT_STREQ(other, "again");
    EXPECT_STREQ(mBuffer, "");
}

TEST_F(DebugStreamTest, BufferKeepsOnlyWhatFitsAndTextIsCutAt1023Characters)
{
    char small[8];
    std::memset(small, 'z', sizeof(small));
    cDebugStream::setStreamBuffer(0, small, sizeof(small));
    cDebugStream::outputString("%s", "0123456789");
    // An 8-byte buffer keeps 7 characters and the terminator, and the rest of the text is dropped.
    EXPECT_STREQ(small, "0123456");

    cDebugStream::setStreamBuffer(0, mBuffer, sizeof(mBuffer));
    const std::string longText(1500, 'q');
    cDebugStream::outputString("%s", longText.c_str());
    // Of the 1500 characters, 1023 arrive, however large the stream's buffer is.
    EXPECT_EQ(std::strlen(mBuffer), 1023u);
}

TEST_F(DebugStreamTest, AssertFormatStringReusesOneBuffer)
{
    const char* first = __assertFormatString("%d-%s", 1, "a");
    EXPECT_STREQ(first, "1-a");
    const char* second = __assertFormatString("%d", 2);
    // Both calls return the same buffer, so a later call overwrites an earlier result. A caller
    // must copy the text to keep it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "2");
}

// --- Assertions -------------------------------------------------------------

int gConditionCalls = 0;
std::string gLastCondition;
std::string gLastMessage;

int suppressCondition(const char* condition)
{
    ++gConditionCalls;
    gLastCondition = condition;
    // Returning nonzero tells the assertion to let execution go on instead of stopping.
    return 1;
}

int suppressWithMessage(const char* condition, const char* message)
{
    gLastCondition = condition;
    gLastMessage = message;
    return 1;
}

class AssertHookTest : public DebugStreamTest
{
protected:
    void SetUp() override
    {
        DebugStreamTest::SetUp();
        gConditionCalls = 0;
        gLastCondition.clear();
        gLastMessage.clear();
    }
    void TearDown() override
    {
        // The hooks are global, so they are cleared before the fixture's own reset and cannot leak
        // into later tests.
        gAssertHandlerFunction = nullptr;
        gExAssertHandlerFunction = nullptr;
        DebugStreamTest::TearDown();
    }
};

TEST_F(AssertHookTest, HookThatReturnsNonzeroLetsExecutionGoOn)
{
    gAssertHandlerFunction = suppressCondition;
    int value = 1;
    // The hook gets the stringified condition exactly as written.
    FxAssert(value == 2);
    EXPECT_EQ(gLastCondition, "value == 2");
    FxAssertMsg(value == 3, "value %d", value);
    EXPECT_EQ(gLastCondition, "value == 3");
    EXPECT_EQ(gConditionCalls, 2);
    // A passing check consults nothing.
    FxAssert(value == 1);
    EXPECT_EQ(gConditionCalls, 2);
    // A failure the hook suppresses writes nothing to the stream.
    EXPECT_STREQ(mBuffer, "");
}

TEST_F(AssertHookTest, ExtendedHookGetsTheFormattedMessageAndTakesPrecedence)
{
    gAssertHandlerFunction = suppressCondition;
    gExAssertHandlerFunction = suppressWithMessage;
    // The message is formatted before it reaches the extended hook, with "%%" turned into "%".
    // When both hooks are set, the plain hook is never called.
    FxAssertMsg(1 > 2, "bad %s %d%%", "size", 40);
    EXPECT_EQ(gLastCondition, "1 > 2");
    EXPECT_EQ(gLastMessage, "bad size 40%");
    EXPECT_EQ(gConditionCalls, 0);
}

// --- The fatal stop ---------------------------------------------------------

// Prints the stop text so that a death test can check it; counts its runs.
int gTidyupRuns = 0;
bool gTidyupStopsAgain = false;

void printingTidyup()
{
    ++gTidyupRuns;
    // mStopBuf still holds the full stop text while the tidy-up runs.
    std::fprintf(stderr, "tidy-up %d: [%s]\n", gTidyupRuns, cDebugStream::mStopBuf);
    if (gTidyupStopsAgain)
    {
        // This stops again from inside the tidy-up, to check that the callback is not reentered.
        cDebugStream::stopMsg("during tidy-up");
    }
}

void stopAtA7(bool tidyupStopsAgain)
{
    gTidyupStopsAgain = tidyupStopsAgain;
    cDebugStream::mTidyupCallback = printingTidyup;
    cDebugStream::module = "a.cpp";
    cDebugStream::linenum = 7;
    cDebugStream::stopMsg("x %d", 5);
}

using FatalStopDeathTest = DebugStreamTest;

TEST_F(FatalStopDeathTest, StopTextTidyupOnceAndStatus255)
{
    // The '$' proves the tidy-up printed once and nothing came after it.
    EXPECT_EXIT(stopAtA7(false), testing::ExitedWithCode(255),
                "tidy-up 1: \\[ERROR: x 5\nFILE: a.cpp\nLINE:7\\]\n$");
}

TEST_F(FatalStopDeathTest, StopDuringTidyupDoesNotRunTheTidyupAgain)
{
    EXPECT_EXIT(
        stopAtA7(true), testing::ExitedWithCode(255),
        "tidy-up 1: \\[ERROR: x 5\nFILE: a.cpp\nLINE:7\\]\nERROR: during tidy-up\nFILE: a.cpp\nLINE:7\n$");
}

ENGINE_TEST_STARTS_THREADS(FatalStopDeathTest, StopOnAnotherThreadEndsTheProcess);
TEST_F(FatalStopDeathTest, StopOnAnotherThreadEndsTheProcess)
{
    EXPECT_EXIT(
        {
            std::thread worker([] { stopAtA7(false); });
            worker.join();
        },
        testing::ExitedWithCode(255), "tidy-up 1: \\[ERROR: x 5\nFILE: a.cpp\nLINE:7\\]\n$");
}

TEST_F(FatalStopDeathTest, StopWorksWithStreamsDisabledAndNoTidyup)
{
    // With every stream disabled, the stop text still reaches stderr, and with no callback nothing
    // else is printed.
    cDebugStream::init();
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = nullptr;
            cDebugStream::module = "m";
            cDebugStream::linenum = 1;
            cDebugStream::stopMsg("plain");
        },
        testing::ExitedWithCode(255), "^ERROR: plain\nFILE: m\nLINE:1\n$");
}

TEST_F(FatalStopDeathTest, FailedAssertionStopsWithTheConditionText)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printingTidyup;
            int value = 1;
            FxAssert(value == 2);
        },
        testing::ExitedWithCode(255),
        "ERROR: value == 2 \\(debug_stream_test.cpp,[0-9]+,\\)\n"
        "ERROR: value == 2\nFILE: debug_stream_test.cpp\nLINE:[0-9]+\n"
        "tidy-up 1: \\[ERROR: value == 2\nFILE: debug_stream_test.cpp\nLINE:[0-9]+\\]\n$");
}

TEST_F(FatalStopDeathTest, FailedAssertionWithMessageStopsWithTheMessage)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printingTidyup;
            FxAssertMsg(false, "size %d of %s", 3, "heap");
        },
        testing::ExitedWithCode(255),
        "ERROR: size 3 of heap \\(debug_stream_test.cpp,[0-9]+,\\)\n"
        "ERROR: size 3 of heap\nFILE: debug_stream_test.cpp\nLINE:[0-9]+\n"
        "tidy-up 1: \\[ERROR: size 3 of heap\nFILE: debug_stream_test.cpp\nLINE:[0-9]+\\]\n$");
}

TEST_F(FatalStopDeathTest, ConditionTextWithPercentIsNotAConversion)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printingTidyup;
            int value = 5;
            FxAssert(value % 2 == 0);
        },
        testing::ExitedWithCode(255), "tidy-up 1: \\[ERROR: value % 2 == 0\nFILE: ");
}

} // namespace
