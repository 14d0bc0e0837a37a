/*
 * Checks the error record that cFxError keeps in static members. It covers which text
 * debugOutError writes to debug stream 0, that setError leaves an earlier message, file and line
 * in place, and that long file names and messages are cut. Before each test the fixture gives
 * stream 0 a zeroed 2048-byte buffer and clears the message and the code, so a test reads only its
 * own report from mBuffer.
 */
#include "foundation/debug/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/debug/debug_stream.h"

namespace
{

// debugOutError reports on stream 0; the fixture gives that stream a buffer.
class FxErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cDebugStream::init();
        std::memset(mBuffer, 0, sizeof(mBuffer));
        cDebugStream::setStreamBuffer(0, mBuffer, sizeof(mBuffer));
        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::mStreams[0].mHandle = 0; // keep the report channel quiet
        cFxError::mLastErrorString[0] = '\0';
        cFxError::setError(0);
    }
    void TearDown() override
    {
        cDebugStream::shutdown();
        // Later setError and debugOutError calls read this table, so leaving it set would change
        // the text that other tests expect.
        cFxError::mStringTables[0x002] = nullptr;
    }

    char mBuffer[2048];
};

TEST_F(FxErrorTest, DebugOutErrorChoosesTheText)
{
    static const cFxError::tMessage familyTable[3] = {"first", "second", "third"};
    struct sCase
    {
        int32_t code;
        const char* message; // null: none set
        bool withTable;
        const char* expected;
    };
    // Traced order of choice: code 0 prints "No error" even when a message is set. Otherwise a set
    // message wins over the table. Without a message, the table gives "third" for
    // kFxErrorMemoryAllocationFailed. With neither, the fallback text is printed.
    const sCase cases[] = {
        {0, "ignored", true, "No error"},
        {kFxErrorMemoryAllocationFailed, nullptr, false, "No error string available"},
        {kFxErrorMemoryAllocationFailed, nullptr, true, "third"},
        {kFxErrorMemoryAllocationFailed, "heap %s full", true, "heap %s full"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Cleared for each case so that a message left by the case before cannot win over the
        // table.
        cFxError::mLastErrorString[0] = '\0';
        if (c.message)
        {
            cFxError::setErrorString("%s", c.message);
        }
        cFxError::mStringTables[0x002] = c.withTable ? familyTable : nullptr;
        cFxError::setError(c.code);
        cFxError::debugOutError();
        const std::string line = mBuffer;
        // rfind from position 0 is a starts-with check, because the report goes on after
        // "(FxError," with more detail.
        EXPECT_EQ(line.rfind(std::string("ERROR: ") + c.expected + " (FxError,", 0), 0u) << line;
        EXPECT_EQ(cDebugStream::stream, 0);
    }
}

TEST_F(FxErrorTest, SetErrorKeepsTheEarlierMessageFileAndLine)
{
    cFxError::setFile("heap.cpp");
    cFxError::setLine(12);
    cFxError::setErrorString("Stack heap '%s' out of memory : cannot allocate %d bytes", "s", 64);
    cFxError::setError(kFxErrorFileNotFound);
    EXPECT_EQ(cFxError::mLastErrorCode, static_cast<int32_t>(0xE0030002u));
    EXPECT_STREQ(cFxError::mLastErrorString, "Stack heap 's' out of memory : cannot allocate 64 bytes");
    EXPECT_STREQ(cFxError::mLastErrorFile, "heap.cpp");
    EXPECT_EQ(cFxError::mLastErrorLine, 12);
}

TEST_F(FxErrorTest, LongFileNameAndMessageAreCut)
{
    const std::string file(300, 'f');
    cFxError::setFile(file.c_str());
    // 300 characters in, the first 255 kept; the 2000-character message below keeps 1023.
    EXPECT_EQ(std::string(cFxError::mLastErrorFile), file.substr(0, 255));

    const std::string message(2000, 'm');
    cFxError::setErrorString("%s", message.c_str());
    EXPECT_EQ(std::strlen(cFxError::mLastErrorString), 1023u);
}

} // namespace
