/*
 * Checks the flash file system against real host files in the test environment's flash directory.
 * It is reached both through cFxFile with "@nand:" paths and directly through
 * gFxWiiNandFileSystem. Each test sets up files with writeFlashFile, then checks return values,
 * cFxError::mLastErrorCode and the host tree. Failures are forced with NANDTestQueueResult, which
 * queues a result for a following flash call to return.
 */
#include "foundation/files/flash_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/debug/error.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Fixture on FileLayerTest; its mEnv gives the flash directory that "@nand:" paths land in.
class FlashFileSystemTest : public FileLayerTest
{
protected:
    void writeFlashFile(const char* name, const std::string& bytes)
    {
        // Binary mode keeps the bytes exact. The temporary stream closes at the end of the
        // statement, so the data is on disk before the test opens it.
        std::ofstream(mEnv.mFlash / name, std::ios::binary) << bytes;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(FlashFileSystemTest);
TEST_F(FlashFileSystemTest, CreateModeMakesMissingFilesAndKeepsExistingOnes)
{
    // Removed first so a file left by an earlier run cannot make the creation check pass.
    std::filesystem::remove(mEnv.mFlash / "created.bin");
    cFxFile file;
    // With mode 8 set, the open creates the missing file, and the new file is empty.
    ASSERT_TRUE(file.open(cFxPath("@nand:created.bin"), 8 + 2 + 1, 0, nullptr, 0, 0));
    file.close();
    EXPECT_TRUE(std::filesystem::exists(mEnv.mFlash / "created.bin"));
    EXPECT_EQ(std::filesystem::file_size(mEnv.mFlash / "created.bin"), 0u);

    writeFlashFile("kept.bin", "abc");
    // The same create mode on an existing file keeps its contents: asking for 8 bytes returns the
    // 3 written.
    ASSERT_TRUE(file.open(cFxPath("@nand:kept.bin"), 8 + 2 + 1, 0, nullptr, 32, 0));
    unsigned char bytes[8];
    EXPECT_EQ(file.readBytes(bytes, 8), 3);
    file.close();
    EXPECT_EQ(mEnv.readFlashFile("kept.bin"), (std::vector<unsigned char>{'a', 'b', 'c'}));

    // Without mode 8 a missing file is not made.
    EXPECT_FALSE(file.open(cFxPath("@nand:never.bin"), 2 + 1, 0, nullptr, 0, 0));
    // The failed open records this code, and no file appears.
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030002u));
    EXPECT_FALSE(std::filesystem::exists(mEnv.mFlash / "never.bin"));
}

TEST_F(FlashFileSystemTest, FlashResultsMapToFileCodes)
{
    writeFlashFile("mapped.bin", "x");
    // Pairs each flash result with the code the failed open must leave; 0 means the result sets no
    // code.
    const struct
    {
        std::int32_t result;
        std::uint32_t code;
    } cases[] = {
        {-12, 0xE0030002u},  {-3, 0xE0030008u}, {-10, 0xE0030005u}, {-1, 0xE0030003u},
        {-11, 0xE0030001u},  {-2, 0xE0030000u}, {-6, 0xE0030000u},  {-64, 0xE0030000u},
        {-128, 0xE0030000u}, {-7, 0u},          {-20, 0u},          {-65, 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        // Reset per case so a code left by the previous case cannot satisfy an expected 0.
        cFxError::mLastErrorCode = 0;
        NANDTestQueueResult(kNandCallAny, c.result);
        cFxFileHandle* handle = gFxWiiNandFileSystem.open(cFxString<char>("mapped.bin"), 1, 0);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(cFxError::mLastErrorCode, std::int32_t(c.code));
    }
    // Every open here failed, and each must have left every slot in mHandleOpen clear.
    for (unsigned char open : cFxFileHandle::mHandleOpen)
        ASSERT_EQ(open, 0);
}

TEST_F(FlashFileSystemTest, FailedReadIsReportedByTheFileLayer)
{
    writeFlashFile("failing.bin", "0123456789");
    cFxFile file;
    ASSERT_TRUE(file.open(cFxPath("@nand:failing.bin"), 1, 0, nullptr, 32, 0));
    // Queued after the open, so it is the read behind readUInt8 that fails.
    NANDTestQueueResult(kNandCallAny, -3);
    bool failed = false;
    file.readUInt8(failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030008u));
    // The read failure reaches the error callback exactly once, as kReadFailed.
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kReadFailed);
}

TEST_F(FlashFileSystemTest, Attributes)
{
    std::filesystem::create_directories(mEnv.mFlash / "attrdir");
    writeFlashFile("attrdir/file.bin", "12345");
    cFxFile::sAttrs attrs;
    // Filled with 0xAB so the test can see which bytes getAttrs writes: mReserved must keep the
    // fill.
    std::memset(&attrs, 0xAB, sizeof attrs);
    ASSERT_TRUE(gFxWiiNandFileSystem.getAttrs(cFxString<char>("attrdir"), attrs));
    // A directory and a file report different flags, 3 and 1.
    EXPECT_EQ(attrs.mFlags, 3);
    ASSERT_TRUE(cFxFile::getAttrs(cFxPath("@nand:attrdir/file.bin"), attrs));
    EXPECT_EQ(attrs.mFlags, 1);
    EXPECT_EQ(attrs.mSize, 5);
    for (unsigned char b : attrs.mReserved)
        EXPECT_EQ(b, 0xAB);
    // A missing entry fails with the same code as opening a missing file.
    EXPECT_FALSE(gFxWiiNandFileSystem.getAttrs(cFxString<char>("attrdir/none"), attrs));
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030002u));
}

TEST_F(FlashFileSystemTest, DirectoriesAndDeletion)
{
    cFxString<char> dir("made");
    // Cleared first so the first createDirectory does not meet a leftover directory.
    std::filesystem::remove_all(mEnv.mFlash / "made");
    ASSERT_TRUE(gFxWiiNandFileSystem.createDirectory(dir, 0));
    EXPECT_TRUE(std::filesystem::is_directory(mEnv.mFlash / "made"));
    EXPECT_FALSE(gFxWiiNandFileSystem.createDirectory(dir, 0));
    writeFlashFile("made/f", "x");
    EXPECT_TRUE(gFxWiiNandFileSystem.deleteFile(cFxString<char>("made/f")));
    EXPECT_FALSE(std::filesystem::exists(mEnv.mFlash / "made" / "f"));
    EXPECT_TRUE(gFxWiiNandFileSystem.deleteDirectory(dir));
    EXPECT_FALSE(std::filesystem::exists(mEnv.mFlash / "made"));
    // On the deleted directory, each of these four calls returns false.
    cFxFile::sAttrs attrs{};
    EXPECT_FALSE(gFxWiiNandFileSystem.setAttrs(dir, attrs));
    EXPECT_FALSE(gFxWiiNandFileSystem.openDirectory(dir, attrs));
    EXPECT_FALSE(gFxWiiNandFileSystem.getDirectoryAttrs(dir, attrs));
    EXPECT_FALSE(gFxWiiNandFileSystem.setDirectoryAttrs(dir, attrs));
}

TEST_F(FlashFileSystemTest, PathsOutsideTheFlashRootAreRefused)
{
    // A host file one level above the flash directory, the target of every escape tried below.
    std::ofstream(mEnv.mBase / "outside.bin") << "secret";
    cFxFile file;
    // A "..", an absolute host path and a delete through ".." are each refused, and the file is
    // still there afterwards.
    EXPECT_FALSE(file.open(cFxPath("@nand:../outside.bin"), 1, 0, nullptr, 32, 0));
    EXPECT_FALSE(
        file.open(cFxPath(("@nand:" + (mEnv.mBase / "outside.bin").string()).c_str()), 1, 0, nullptr, 32, 0));
    EXPECT_FALSE(gFxWiiNandFileSystem.deleteFile(cFxString<char>("../outside.bin")));
    EXPECT_TRUE(std::filesystem::exists(mEnv.mBase / "outside.bin"));
}

TEST_F(FlashFileSystemTest, HandleSeeksAndAsynchronousReads)
{
    writeFlashFile("seek.bin", "0123456789");
    cFxFileHandle* handle = gFxWiiNandFileSystem.open(cFxString<char>("seek.bin"), 1, 0);
    ASSERT_NE(handle, nullptr);
    int position = -1;
    // On 10 bytes, 3 back from the end is position 7; a seek past the end fails.
    ASSERT_TRUE(handle->seekFromEnd(-3));
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 7);
    EXPECT_FALSE(handle->seekFromEnd(3));
    EXPECT_TRUE(handle->pollAsync()); // nothing started yet

    alignas(32) static unsigned char buffer[32];
    // Reads 6 bytes from offset 4 into the 32-byte-aligned buffer, giving "456789" and leaving the
    // position at 4 + 6 = 10.
    ASSERT_TRUE(handle->readBytesAsync(4, buffer, 6));
    EXPECT_TRUE(handle->waitAsync());
    EXPECT_EQ(std::memcmp(buffer, "456789", 6), 0);
    ASSERT_TRUE(handle->getCurrentPosition(position));
    EXPECT_EQ(position, 10);

    // A queued failure makes the next async read fail to start; pollAsync then also reports false
    // and the code is set.
    NANDTestQueueResult(kNandCallAny, -1);
    EXPECT_FALSE(handle->readBytesAsync(0, buffer, 6));
    EXPECT_FALSE(handle->pollAsync());
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030003u));
    // The handle from open belongs to the caller, which closes it and then deletes it.
    handle->close();
    delete handle;
}

} // namespace
