/*
 * Exercises the disc file system gFxOSPhysicalFileSystem directly, and through cFxFile where the
 * mount layer matters. It covers the 32-byte and 4-byte block rules, how a read of the last block
 * is counted, waiting on drive status through the error callback, missing and escaping paths,
 * case-insensitive lookup, attributes, the refusal of every change, seeks, and asynchronous reads.
 * SetUp writes two counting files of 100 and 64 bytes, so byte i holds i. Tests set drive hooks
 * such as a forced status, failed reads or a completion delay, and FileLayerTest::TearDown clears
 * them. Results are checked through mLastErrorCode and the recording callback.
 */
#include "foundation/files/disc_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/debug/error.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Opens disc files straight through the disc file system.
class DiscFileSystemTest : public FileLayerTest
{
protected:
    // The unique_ptr is null when open fails, so ASSERT_TRUE(handle) tests the open. Its deleter
    // closes and frees the handle, which returns the pool slot.
    std::unique_ptr<cFxFileHandle, void (*)(cFxFileHandle*)> open(const char* path)
    {
        return {gFxOSPhysicalFileSystem.open(cFxString<char>(path), 1, 0), [](cFxFileHandle* h)
                {
                    if (h)
                    {
                        h->close();
                        delete h;
                    }
                }};
    }

    void SetUp() override
    {
        FileLayerTest::SetUp();
        mEnv.writeDiscFile("disc/hundred.bin", cFileTestEnvironment::counting(100));
        mEnv.writeDiscFile("disc/sixtyfour.bin", cFileTestEnvironment::counting(64));
    }

    // 32-byte alignment is what the disc demands of read buffers; the mBuffer + 4 case below stops
    // for lacking it.
    alignas(32) unsigned char mBuffer[256] = {};
};

// Regex text matching `text` literally.
std::string literally(const std::string& text)
{
    // Escapes each regex metacharacter, for example "(numBytes%32)" becomes "\(numBytes%32\)", so
    // an assertion text can serve as a death-test pattern.
    std::string out;
    for (char c : text)
    {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            out += '\\';
        out += c;
    }
    return out;
}

ENGINE_TEST_SUITE_STARTS_THREADS(DiscFileSystemTest);
TEST_F(DiscFileSystemTest, LastBlockIsReadWholeAndCountedToTheEnd)
{
    // A 128-byte request on the 100-byte file reads the whole 128-byte block from the drive
    // (lastLength 128), yet returns 100 and leaves the position at 100. A second read at the end
    // gives 0.
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->readBytes(mBuffer, 128), 100);
    std::int32_t lastLength = 0;
    DVDTestGetReadStats(nullptr, &lastLength);
    EXPECT_EQ(lastLength, 128);
    int position = -1;
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 100);
    EXPECT_EQ(mBuffer[99], 99);
    EXPECT_EQ(handle->readBytes(mBuffer, 128), 0);

    // Within the file a read asks for what was asked.
    ASSERT_TRUE(handle->seekFromStart(32));
    // From offset 32 the counting bytes make mBuffer[0] equal 32.
    EXPECT_EQ(handle->readBytes(mBuffer, 32), 32);
    DVDTestGetReadStats(nullptr, &lastLength);
    EXPECT_EQ(lastLength, 32);
    EXPECT_EQ(mBuffer[0], 32);
}

TEST_F(DiscFileSystemTest, ReadsBreakingTheBlockRulesStop)
{
    // In this style the child re-runs the test up to the statement, so it opens its own handle
    // below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    // 100 bytes is not a multiple of 32, so the read stops on the block rule.
    EXPECT_EXIT(
        {
            printStopTextAtExit();
            handle->readBytes(mBuffer, 100);
        },
        ::testing::ExitedWithCode(255),
        literally("ERROR: (numBytes%32) == 0\nFILE: cFxOSPhysicalFileSystemWii"));
    // The length 32 is fine, but mBuffer + 4 breaks the 32-byte alignment.
    EXPECT_EXIT(
        {
            printStopTextAtExit();
            handle->readBytes(mBuffer + 4, 32);
        },
        ::testing::ExitedWithCode(255),
        literally("ERROR: (((sUInt32)buffer) % (WII_FILE_BUFFER_ALIGNMENT)) == 0\nFILE: "
                  "cFxOSPhysicalFileSystemWii"));
    // 6 is not a multiple of 4; the seek itself stops.
    EXPECT_EXIT(
        {
            printStopTextAtExit();
            handle->seekFromStart(6);
        },
        ::testing::ExitedWithCode(255),
        literally("ERROR: (mOffset%4) == 0\nFILE: cFxOSPhysicalFileSystemWii"));
}

TEST_F(DiscFileSystemTest, SuppressedBlockRuleFailsTheRead)
{
    // A capture-less lambda converts to the handler pointer. Returning 1 makes the broken rule
    // fail the read with -1 instead of stopping.
    gAssertHandlerFunction = [](const char*) { return 1; };
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->readBytes(mBuffer, 100), -1);
    // Reset before the checks so that later tests stop on broken rules again.
    gAssertHandlerFunction = nullptr;
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
}

TEST_F(DiscFileSystemTest, ReadWaitsForTheDriveAndRetriesOnZero)
{
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    // With the default answer 0 the callback also clears the forced status, as the player putting
    // the disc back would. The retried read then delivers all 64 bytes.
    mCallback.mClearDriveStatus = true;
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    EXPECT_EQ(handle->readBytes(mBuffer, 64), 64);
    ASSERT_FALSE(mCallback.mTypes.empty());
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kDriveNotReady);
    // The callback is given the handle that was reading.
    EXPECT_EQ(mCallback.mHandles[0], handle.get());
    EXPECT_EQ(mBuffer[63], 63);
}

TEST_F(DiscFileSystemTest, ReadGivesUpOnANonzeroAnswerOrWithoutCallback)
{
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    // Answer 1 gives up: the read returns -1, code 0xE0030000 is set, and the callback runs once.
    mCallback.mAnswer = 1;
    EXPECT_EQ(handle->readBytes(mBuffer, 64), -1);
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kDriveNotReady);

    // With no callback installed, a drive needing attention fails the read at once.
    cFxFile::setErrorInterface(nullptr);
    DVDTestForceDriveStatus(kDvdStatusRetry);
    EXPECT_EQ(handle->readBytes(mBuffer, 64), -1);

    // The handle is still usable once the drive is ready.
    DVDTestClearDriveStatus();
    EXPECT_EQ(handle->readBytes(mBuffer, 64), 64);
}

TEST_F(DiscFileSystemTest, OpenWaitsForTheDrive)
{
    // For both statuses the open consults the callback with a null handle, since no handle exists
    // yet. Answer 1 fails the open, and answer 0 plus clearing lets it succeed.
    for (std::int32_t status : {kDvdStatusFatalError, kDvdStatusWrongDisc})
    {
        SCOPED_TRACE(status);
        mCallback.mTypes.clear();
        mCallback.mAnswer = 1;
        DVDTestForceDriveStatus(status);
        cFxError::mLastErrorCode = 0;
        EXPECT_FALSE(open("disc/hundred.bin"));
        EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
        ASSERT_EQ(mCallback.mTypes.size(), 1u);
        EXPECT_EQ(mCallback.mHandles[0], nullptr);

        mCallback.mAnswer = 0;
        mCallback.mClearDriveStatus = true;
        DVDTestForceDriveStatus(status);
        EXPECT_TRUE(open("disc/hundred.bin"));
        mCallback.mClearDriveStatus = false;
    }
    // Failed opens, and handles released by the deleters, leave every pool slot free.
    for (unsigned char open : cFxFileHandle::mHandleOpen)
        ASSERT_EQ(open, 0);
}

TEST_F(DiscFileSystemTest, MissingOrEscapingPathsAreNotFound)
{
    // A missing file, a path climbing out through "..", and an absolute path are all refused with
    // 0xE0030002. At this level the callback is never called.
    for (const char* path : {"disc/none.bin", "../disc/disc/hundred.bin", "/disc/hundred.bin"})
    {
        SCOPED_TRACE(path);
        cFxError::mLastErrorCode = 0;
        EXPECT_FALSE(open(path));
        EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030002u));
    }
    EXPECT_TRUE(mCallback.mTypes.empty());

    // Through the file layer the failed open is reported as type 0.
    cFxFile file;
    EXPECT_FALSE(file.open(cFxPath("@app:../secret"), 1, 0, nullptr, 0, 0));
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kOpenFailed);
}

TEST_F(DiscFileSystemTest, LookupIgnoresLetterCase)
{
    // Written with capitals on the disc, then opened below in other letter case.
    mEnv.writeDiscFile("Scripts/Entity/a.lua", {'x'});
    cFxFile file;
    ASSERT_TRUE(file.open(cFxPath("@app:scripts/entity/A.LUA"), 1, 0, nullptr, 10240, 0));
    bool failed = false;
    EXPECT_EQ(file.readAsciiChar(failed), 'x');
    // A message names the file as the disc spells it; a path the disc does
    // not have stays as given.
    EXPECT_EQ(cFxFile::storedSpelling("@app:scripts/entity/A.LUA"), "@app:Scripts/Entity/a.lua");
    EXPECT_EQ(cFxFile::storedSpelling("@app:scripts/entity/b.lua"), "@app:scripts/entity/b.lua");
    EXPECT_EQ(cFxFile::storedSpelling("@nomount:x"), "@nomount:x");
}

TEST_F(DiscFileSystemTest, Attributes)
{
    cFxFile::sAttrs attrs;
    // Zeroed first, so the 0xFF bytes checked in mReserved can only come from getAttrs.
    std::memset(&attrs, 0, sizeof attrs);
    ASSERT_TRUE(gFxOSPhysicalFileSystem.getAttrs(cFxString<char>("disc/hundred.bin"), attrs));
    EXPECT_EQ(attrs.mSize, 100);
    EXPECT_EQ(attrs.mFlags, 0);
    for (unsigned char b : attrs.mReserved)
        EXPECT_EQ(b, 0xFF);
    ASSERT_TRUE(cFxFile::getAttrs(cFxPath("@app:disc/sixtyfour.bin"), attrs));
    EXPECT_EQ(attrs.mSize, 64);

    // A missing file fails with 0xE0030002, the same code as a failed open.
    EXPECT_FALSE(gFxOSPhysicalFileSystem.getAttrs(cFxString<char>("disc/none.bin"), attrs));
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030002u));

    // While the drive needs the player, the callback decides.
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    mCallback.mAnswer = 1;
    EXPECT_FALSE(gFxOSPhysicalFileSystem.getAttrs(cFxString<char>("disc/hundred.bin"), attrs));
    // Answer 0 with the status cleared retries and succeeds.
    mCallback.mAnswer = 0;
    mCallback.mClearDriveStatus = true;
    EXPECT_TRUE(gFxOSPhysicalFileSystem.getAttrs(cFxString<char>("disc/hundred.bin"), attrs));
}

TEST_F(DiscFileSystemTest, TheDiscCannotBeChanged)
{
    cFxFile::sAttrs attrs{};
    cFxString<char> path("disc/hundred.bin");
    // Each change to the disc is refused. On the handle, a write returns -1 while flush still
    // reports success.
    EXPECT_FALSE(gFxOSPhysicalFileSystem.setAttrs(path, attrs));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.deleteFile(path));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.openDirectory(path, attrs));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.createDirectory(path, 0));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.deleteDirectory(path));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.getDirectoryAttrs(path, attrs));
    EXPECT_FALSE(gFxOSPhysicalFileSystem.setDirectoryAttrs(path, attrs));
    auto handle = open("disc/hundred.bin");
    EXPECT_EQ(handle->writeBytes(mBuffer, 32), -1);
    EXPECT_TRUE(handle->flush());
}

TEST_F(DiscFileSystemTest, Seeks)
{
    auto handle = open("disc/sixtyfour.bin");
    ASSERT_TRUE(handle);
    int position = -1;
    // 64 - 4 = 60. The next seek, 4 past the end, is refused.
    ASSERT_TRUE(handle->seekFromEnd(-4));
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 60);
    EXPECT_FALSE(handle->seekFromEnd(4));
    // 60 - 8 = 52; then 52 - 56 would be -4, so that seek is refused, as is a negative start.
    ASSERT_TRUE(handle->seekFromCurrentPosition(-8));
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 52);
    EXPECT_FALSE(handle->seekFromCurrentPosition(-56));
    EXPECT_FALSE(handle->seekFromStart(-4));
    ASSERT_TRUE(handle->seekFromStart(128)); // beyond the end: reads give 0
    EXPECT_EQ(handle->readBytes(mBuffer, 32), 0);

    // After close, the position query fails with 0xE0030000, seeks fail and reads give 0. The
    // deleter closes the handle again at scope end.
    handle->close();
    cFxError::mLastErrorCode = 0;
    EXPECT_FALSE(handle->getCurrentPosition(position));
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
    EXPECT_FALSE(handle->seekFromStart(0));
    EXPECT_EQ(handle->readBytes(mBuffer, 32), 0);
}

TEST_F(DiscFileSystemTest, AsynchronousReadsLeaveThePositionAlone)
{
    auto handle = open("disc/hundred.bin");
    ASSERT_TRUE(handle);
    // A zero-length asynchronous read is refused.
    EXPECT_FALSE(handle->readBytesAsync(0, mBuffer, 0));
    // The delay keeps the read pending long enough for the first poll to report it unfinished.
    DVDTestSetCompletionDelay(50);
    ASSERT_TRUE(handle->readBytesAsync(64, mBuffer, 64));
    EXPECT_FALSE(handle->pollAsync());
    EXPECT_TRUE(handle->waitAsync());
    EXPECT_TRUE(handle->pollAsync());
    // Counting bytes read from offset 64 start with 64. The handle's own position stays at 0.
    EXPECT_EQ(mBuffer[0], 64);
    int position = -1;
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 0);

    DVDTestSetCompletionDelay(0);
    // The failed read makes wait and poll report false and sets 0xE0030000.
    DVDTestFailReads(1);
    ASSERT_TRUE(handle->readBytesAsync(0, mBuffer, 32));
    EXPECT_FALSE(handle->waitAsync());
    EXPECT_FALSE(handle->pollAsync());
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
}

} // namespace
