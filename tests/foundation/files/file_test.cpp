/*
 * Tests cFxFile's buffered reads and writes on top of the disc and flash file systems.
 * BufferedFileTest opens a 100000-byte counting file through "@app:" with a chosen read buffer
 * size, so byte i is i % 251 and mBytes[i] is the expected byte at position i. Its tests cover
 * put-back bytes, when reads bypass the buffer (seen through discReadCount), relative and
 * unaligned seeks, end of file with the sticky failure flag, error reports, a failed buffer
 * allocation, and asynchronous forwarding. The UTF-8 tests compare single and run reads.
 * WrittenFileTest creates "@nand:" files and compares the bytes on disk.
 */
#include "foundation/files/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/debug/error.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// A disc file of counting bytes, opened through the mount "app".
class BufferedFileTest : public FileLayerTest
{
protected:
    static constexpr int kSize = 100000;
    std::vector<unsigned char> mBytes = cFileTestEnvironment::counting(kSize);
    cFxFile mFile;

    void SetUp() override
    {
        FileLayerTest::SetUp();
        mEnv.writeDiscFile("buffered/data.bin", mBytes);
    }

    void open(int readBufferSize)
    {
        ASSERT_TRUE(mFile.open(cFxPath("@app:buffered/data.bin"), 1, 0, nullptr, readBufferSize, 0));
    }

    // EXPECT rather than ASSERT lets this be used inside expressions; a failed query shows up as
    // -1.
    int position()
    {
        int at = -1;
        EXPECT_TRUE(mFile.getCurrentPosition(at));
        return at;
    }
};

// The 32 spare bytes let gBig + 1 still hold 65536 bytes for the unaligned read.
alignas(32) unsigned char gBig[65536 + 32];

ENGINE_TEST_SUITE_STARTS_THREADS(BufferedFileTest);
TEST_F(BufferedFileTest, PutBackBytesAreReadFirst)
{
    open(16384);
    // Six bytes read and put back return the position to 0. The next ten bytes are then the file's
    // first ten.
    unsigned char six[6];
    ASSERT_EQ(mFile.readBytes(six, 6), 6);
    ASSERT_TRUE(mFile.putBackBytes(six, 6));
    EXPECT_EQ(position(), 0);
    unsigned char ten[10];
    ASSERT_EQ(mFile.readBytes(ten, 10), 10);
    EXPECT_EQ(std::memcmp(ten, mBytes.data(), 10), 0);

    unsigned char four[4] = {'a', 'b', 'c', 'd'};
    unsigned char five[5] = {'v', 'w', 'x', 'y', 'z'};
    // Four bytes fit back but five more are refused. Reading six then gives "abcd" followed by
    // bytes 10 and 11, where the ten-byte read left off.
    ASSERT_TRUE(mFile.putBackBytes(four, 4));
    EXPECT_FALSE(mFile.putBackBytes(five, 5));
    unsigned char got[6];
    ASSERT_EQ(mFile.readBytes(got, 6), 6);
    EXPECT_EQ(std::memcmp(got, "abcd", 4), 0);
    EXPECT_EQ(got[4], mBytes[10]);
    EXPECT_EQ(got[5], mBytes[11]);
}

TEST_F(BufferedFileTest, LargeAlignedReadGoesStraightToTheDevice)
{
    open(16384);
    std::int32_t before = discReadCount();
    // An aligned destination takes the whole 65536 bytes in one device read.
    ASSERT_EQ(mFile.readBytes(gBig, 65536), 65536);
    EXPECT_EQ(discReadCount() - before, 1);
    EXPECT_EQ(std::memcmp(gBig, mBytes.data(), 65536), 0);
    EXPECT_EQ(position(), 65536);
}

TEST_F(BufferedFileTest, LargeUnalignedReadGoesThroughTheBuffer)
{
    open(16384);
    std::int32_t before = discReadCount();
    // An unaligned destination is filled through the 16384-byte buffer: 65536 / 16384 = 4 device
    // reads.
    ASSERT_EQ(mFile.readBytes(gBig + 1, 65536), 65536);
    EXPECT_EQ(discReadCount() - before, 4);
    EXPECT_EQ(std::memcmp(gBig + 1, mBytes.data(), 65536), 0);
}

TEST_F(BufferedFileTest, RelativeSeeksWithinAndBeyondTheBuffer)
{
    open(10240);
    unsigned char skip[100];
    ASSERT_EQ(mFile.readBytes(skip, 100), 100);
    EXPECT_EQ(position(), 100);
    std::int32_t before = discReadCount();
    // From 100, stepping back 50 lands inside the buffered bytes, so no new disc read happens.
    ASSERT_TRUE(mFile.seekFromCurrentPosition(-50));
    bool failed = false;
    EXPECT_EQ(mFile.readUInt8(failed), mBytes[50]);
    EXPECT_EQ(discReadCount(), before);

    // Reading byte 50 left the position at 51, so 51 + 20000 = 20051.
    ASSERT_TRUE(mFile.seekFromCurrentPosition(20000));
    EXPECT_EQ(position(), 20051);
    EXPECT_EQ(mFile.readUInt8(failed), mBytes[20051]);
    EXPECT_FALSE(failed);
}

// After the handle has moved, the bytes left in the read buffer belong to
// another part of the file: a relative seek backwards must not reuse them.
TEST_F(BufferedFileTest, RelativeSeekAfterAnAbsoluteSeekReadsTheRightBytes)
{
    open(10240);
    unsigned char skip[100];
    ASSERT_EQ(mFile.readBytes(skip, 100), 100);
    ASSERT_TRUE(mFile.seekFromStart(5000));
    // 5000 - 52 = 4948, computed from the new position and not from the bytes still buffered from
    // offset 0.
    ASSERT_TRUE(mFile.seekFromCurrentPosition(-52));
    EXPECT_EQ(position(), 4948);
    bool failed = false;
    EXPECT_EQ(mFile.readUInt8(failed), mBytes[4948]);

    ASSERT_TRUE(mFile.seekFromEnd(-1000));
    ASSERT_TRUE(mFile.seekFromCurrentPosition(-1));
    // 100000 - 1000 - 1 = 98999.
    EXPECT_EQ(position(), kSize - 1001);
    EXPECT_EQ(mFile.readUInt8(failed), mBytes[kSize - 1001]);
    EXPECT_FALSE(failed);
}

// The disc keeps its position at multiples of 4; seeks that end elsewhere
// reach their target through the aligned position below and a refill.
TEST_F(BufferedFileTest, SeeksToUnalignedPositionsOnTheDisc)
{
    open(10240);
    bool failed = false;
    struct
    {
        bool relative;
        int offset;
        int expected;
    } steps[] = {{true, 1, 1},          {true, 20000, 20001}, {true, -7, 19994}, {false, 5, 5},
                 {false, 30003, 30003}, {true, 10241, 40244}, {true, -3, 40241}, {true, 100, 40341}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.expected);
        ASSERT_TRUE(s.relative ? mFile.seekFromCurrentPosition(s.offset) : mFile.seekFromStart(s.offset));
        EXPECT_EQ(position(), s.expected);
        EXPECT_EQ(mFile.readUInt8(failed), mBytes[s.expected]);
        // The byte just read moves the position by one.
        ASSERT_TRUE(mFile.seekFromCurrentPosition(-1));
    }
    EXPECT_FALSE(failed);
    // Past the end: nothing more to read.
    ASSERT_TRUE(mFile.seekFromStart(kSize + 3));
    unsigned char b;
    EXPECT_EQ(mFile.readBytes(&b, 1), 0);
}

TEST_F(BufferedFileTest, EndOfFileAndTheStickyFailureFlag)
{
    mEnv.writeDiscFile("buffered/five.bin", {1, 2, 3, 4, 5});
    ASSERT_TRUE(mFile.open(cFxPath("@app:buffered/five.bin"), 1, 0, nullptr, 10240, 0));
    bool failed = false;
    // The bytes 01 02 03 04 read little-endian make 0x04030201. Only one byte remains for the
    // 16-bit read, so it fails.
    EXPECT_EQ(mFile.readUInt32(failed), 0x04030201u);
    EXPECT_FALSE(failed);
    mFile.readUInt16(failed);
    EXPECT_TRUE(failed);
    unsigned char b;
    // The failed 16-bit read used up the last byte, so nothing is left.
    EXPECT_EQ(mFile.readBytes(&b, 1), 0);
    ASSERT_TRUE(mFile.seekFromStart(0));
    EXPECT_EQ(mFile.readUInt8(failed), 1);
    // The flag stays true after a good read; only the caller resets it.
    EXPECT_TRUE(failed);

    ASSERT_TRUE(mFile.seekFromStart(0));
    unsigned char all[16];
    // Sixteen asked, the five in the file given, then 0 at the end.
    EXPECT_EQ(mFile.readBytes(all, 16), 5);
    EXPECT_EQ(mFile.readBytes(all, 16), 0);
}

TEST_F(BufferedFileTest, ClosingDiscardsPutBackBytes)
{
    mEnv.writeDiscFile("buffered/other.bin", {9, 8, 7});
    open(10240);
    unsigned char four[4];
    ASSERT_EQ(mFile.readBytes(four, 4), 4);
    ASSERT_TRUE(mFile.putBackBytes(four, 4));
    // Closing drops the put-back bytes. The other file then reads from its own start, giving 3 of
    // the 4 bytes asked.
    mFile.close();
    EXPECT_EQ(mFile.getFileHandle(), nullptr);
    ASSERT_TRUE(mFile.open(cFxPath("@app:buffered/other.bin"), 1, 0, nullptr, 10240, 0));
    unsigned char got[4];
    ASSERT_EQ(mFile.readBytes(got, 4), 3);
    EXPECT_EQ(got[0], 9);
}

TEST_F(BufferedFileTest, FailedDeviceReadIsReportedAsTypeOne)
{
    open(10240);
    // The first device read fails. The next read below succeeds through the same handle.
    DVDTestFailReads(1);
    bool failed = false;
    mFile.readUInt8(failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    // A failed device read reaches the callback as kReadFailed, with the file's own handle.
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kReadFailed);
    EXPECT_EQ(mCallback.mHandles[0], mFile.getFileHandle());
    unsigned char b;
    EXPECT_EQ(mFile.readBytes(&b, 1), 1);
}

TEST_F(BufferedFileTest, BufferThatCannotBeAllocatedReleasesTheHandle)
{
    // Larger than the whole aligned region of the compacting heap.
    EXPECT_FALSE(mFile.open(cFxPath("@app:buffered/data.bin"), 1, 0, nullptr, 64 << 20, 0));
    // The handle taken before the allocation failed is given back, leaving every slot free.
    EXPECT_EQ(mFile.getFileHandle(), nullptr);
    for (unsigned char open : cFxFileHandle::mHandleOpen)
        ASSERT_EQ(open, 0);
}

TEST_F(BufferedFileTest, AsynchronousReadsAreForwardedToTheHandle)
{
    open(10240);
    alignas(32) static unsigned char block[64];
    DVDTestSetCompletionDelay(50);
    // 64 bytes from offset 128 go straight to the handle. The file's position stays at 0.
    ASSERT_TRUE(mFile.readBytesAsync(128, block, 64));
    EXPECT_FALSE(mFile.pollAsync());
    EXPECT_TRUE(mFile.waitAsync());
    EXPECT_TRUE(mFile.pollAsync());
    EXPECT_EQ(std::memcmp(block, mBytes.data() + 128, 64), 0);
    EXPECT_EQ(position(), 0);
}

// value is checked even when failed is set; consumed is the position afterwards, and code is the
// error expected in mLastErrorCode.
struct sUtf8Case
{
    std::vector<unsigned char> bytes;
    char16_t value;
    bool failed;
    int consumed;
    std::int32_t code;
};

ENGINE_TEST_STARTS_THREADS(FileLayerTest, ReadsUtf8Sequences);
TEST_F(FileLayerTest, ReadsUtf8Sequences)
{
    const std::int32_t bad = std::int32_t(0xE0030007u);
    // Example: C3 A9 gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9. A sequence
    // cut short by the end of the file sets failed but leaves the error code 0, unlike a malformed
    // one.
    const sUtf8Case cases[] = {
        {{0x41}, 0x41, false, 1, 0},
        {{0xC3, 0xA9}, 0xE9, false, 2, 0},
        {{0xE2, 0x82, 0xAC}, 0x20AC, false, 3, 0},
        {{0xEF, 0xBF, 0xBF}, 0xFFFF, false, 3, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x0000, true, 2, bad}, // 4-byte sequence
        {{0xC3, 0x41}, 0xC1, true, 2, bad},               // continuation below 0x80
        {{0xE2, 0x41, 0xAC}, 0x2040, true, 3, bad},
        {{0xE2, 0x82}, 0x2080, true, 2, 0}, // cut short by the end of the file
        {{}, 0, true, 0, 0},
    };
    int n = 0;
    for (const sUtf8Case& c : cases)
    {
        SCOPED_TRACE(n);
        std::string name = "utf8/" + std::to_string(n++) + ".bin";
        mEnv.writeDiscFile(name, c.bytes);
        cFxFile file;
        ASSERT_TRUE(file.open(cFxPath(("@app:" + name).c_str()), 1, 0, nullptr, 10240, 0));
        cFxError::mLastErrorCode = 0;
        bool failed = false;
        // Compared as int so a mismatch prints numbers rather than UTF-16 units.
        EXPECT_EQ(int(file.readUtf8Char(failed)), int(c.value));
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(cFxError::mLastErrorCode, c.code);
        int at = -1;
        ASSERT_TRUE(file.getCurrentPosition(at));
        EXPECT_EQ(at, c.consumed);
    }
}

struct sUtf8RunCase
{
    std::vector<unsigned char> bytes;
    int count;
};

std::vector<unsigned char> asciiThen(int n, std::vector<unsigned char> tail)
{
    // n ASCII 'a' bytes move the tail to a chosen offset, for example to straddle position 256.
    std::vector<unsigned char> bytes(std::size_t(n), 'a');
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Reading a run of characters at once gives what reading them one by one
// gives: the same characters, flag, error and position, also when a sequence
// straddles the reader's run or the file's buffer, and when it is malformed.
ENGINE_TEST_STARTS_THREADS(FileLayerTest, ReadsUtf8RunsAsSingleCharactersWould);
TEST_F(FileLayerTest, ReadsUtf8RunsAsSingleCharactersWould)
{
    // A count larger than the characters available, as in {'a','b','c'} with 5, runs into the end
    // of the file. A count of 0 reads nothing.
    const sUtf8RunCase cases[] = {
        {asciiThen(300, {}), 300},
        {{'a', 0xC3, 0xA9, 'b', 0xE2, 0x82, 0xAC, 'c'}, 5},
        {asciiThen(255, {0xE2, 0x82, 0xAC, 'x'}), 257},
        {asciiThen(254, {0xC3, 0xA9, 0xC3, 0xA9, 'x', 'y'}), 258},
        {{'a', 'b', 0xC3, 0x41, 'c', 'd', 'e', 'f'}, 6},
        {asciiThen(40, {0xE2, 0x41, 0xAC, 'c', 'd', 'e', 'f'}), 46},
        {{'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, 3},
        {{'a', 'b', 'c'}, 5},
        {{'a', 0xE2, 0x82}, 2},
        {{'a', 'b'}, 0},
    };
    int n = 0;
    for (const sUtf8RunCase& c : cases)
    {
        SCOPED_TRACE(n);
        std::string name = "utf8run/" + std::to_string(n++) + ".bin";
        mEnv.writeDiscFile(name, c.bytes);
        const cFxPath path(("@app:" + name).c_str());

        cFxFile single;
        // A 32-byte read buffer makes multibyte sequences cross buffer refills.
        ASSERT_TRUE(single.open(path, 1, 0, nullptr, 32, 0));
        cFxError::mLastErrorCode = 0;
        bool singleFailed = false;
        std::vector<char16_t> expected;
        // The reference stops at the first failure and keeps only the characters that decoded.
        for (int i = 0; i < c.count && !singleFailed; ++i)
        {
            const char16_t ch = single.readUtf8Char(singleFailed);
            if (!singleFailed)
                expected.push_back(ch);
        }
        const std::int32_t expectedCode = cFxError::mLastErrorCode;
        int expectedAt = -1;
        ASSERT_TRUE(single.getCurrentPosition(expectedAt));

        cFxFile run;
        ASSERT_TRUE(run.open(path, 1, 0, nullptr, 32, 0));
        cFxError::mLastErrorCode = 0;
        bool failed = false;
        // One spare slot, then cut to the count actually returned.
        std::vector<char16_t> chars(std::size_t(c.count) + 1);
        const int got = run.readUtf8Chars(chars.data(), c.count, failed);
        chars.resize(std::size_t(got));
        EXPECT_EQ(chars, expected);
        EXPECT_EQ(failed, singleFailed);
        EXPECT_EQ(cFxError::mLastErrorCode, expectedCode);
        int at = -1;
        ASSERT_TRUE(run.getCurrentPosition(at));
        EXPECT_EQ(at, expectedAt);
    }
}

// Writing goes to the flash memory: the disc cannot be written.
class WrittenFileTest : public FileLayerTest
{
protected:
    cFxFile mFile;

    void create(const char* name)
    {
        ASSERT_TRUE(
            mFile.open(cFxPath((std::string("@nand:") + name).c_str()), 8 | 2 | 1, 0, nullptr, 0, 128));
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(WrittenFileTest);
TEST_F(WrittenFileTest, TypedWritersAreLittleEndian)
{
    create("typed.bin");
    // Expected layout: 0x7F takes 1 byte, 0x80 becomes C2 80, and 0xFFFF becomes EF BF BF. The
    // int32 is written as 04 03 02 01, 1.0f (0x3F800000) as 00 00 80 3F, and 0xBEEF as EF BE, for
    // 16 bytes in all.
    EXPECT_TRUE(mFile.writeUtf8Char(0x7F));
    EXPECT_TRUE(mFile.writeUtf8Char(0x80));
    EXPECT_TRUE(mFile.writeUtf8Char(0xFFFF));
    EXPECT_TRUE(mFile.writeInt32(0x01020304));
    EXPECT_TRUE(mFile.writeFloat32(1.0f));
    EXPECT_TRUE(mFile.writeUInt16(0xBEEF));
    int at = 0;
    ASSERT_TRUE(mFile.getCurrentPosition(at));
    EXPECT_EQ(at, 16);
    mFile.close();
    std::vector<unsigned char> expected = {0x7F, 0xC2, 0x80, 0xEF, 0xBF, 0xBF, 0x04, 0x03,
                                           0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 0xEF, 0xBE};
    EXPECT_EQ(mEnv.readFlashFile("typed.bin"), expected);
}

TEST_F(WrittenFileTest, TypedValuesReadBackAsWritten)
{
    create("roundtrip.bin");
    mFile.writeInt8(-5);
    mFile.writeUInt8(250);
    mFile.writeInt16(-2);
    mFile.writeUInt16(0xBEEF);
    mFile.writeInt32(-100000);
    mFile.writeUInt32(0xDEADBEEF);
    mFile.writeInt64(-(1LL << 40));
    mFile.writeUInt64(0x0123456789ABCDEFull);
    mFile.writeFloat32(1.5f);
    mFile.writeFloat64(-2.25);
    mFile.writeAsciiChar('z');
    mFile.writeUtf8Char(0x20AC);
    mFile.close();

    // Reopened for reading; each typed read must give back the written value.
    ASSERT_TRUE(mFile.open(cFxPath("@nand:roundtrip.bin"), 1, 0, nullptr, 64, 0));
    bool failed = false;
    EXPECT_EQ(mFile.readInt8(failed), -5);
    EXPECT_EQ(mFile.readUInt8(failed), 250);
    EXPECT_EQ(mFile.readInt16(failed), -2);
    EXPECT_EQ(mFile.readUInt16(failed), 0xBEEF);
    EXPECT_EQ(mFile.readInt32(failed), -100000);
    EXPECT_EQ(mFile.readUInt32(failed), 0xDEADBEEFu);
    EXPECT_EQ(mFile.readInt64(failed), -(1LL << 40));
    EXPECT_EQ(mFile.readUInt64(failed), 0x0123456789ABCDEFull);
    EXPECT_EQ(mFile.readFloat32(failed), 1.5f);
    EXPECT_EQ(mFile.readFloat64(failed), -2.25);
    EXPECT_EQ(mFile.readAsciiChar(failed), 'z');
    EXPECT_EQ(mFile.readUtf8Char(failed), 0x20AC);
    EXPECT_FALSE(failed);
    // All twelve values are consumed, so one more read sets the flag.
    mFile.readUInt8(failed);
    EXPECT_TRUE(failed);
}

// The flash memory takes only aligned memory: a large write from an
// unaligned source goes through the write buffer instead of stopping.
TEST_F(WrittenFileTest, LargeWritesFromAnyAddress)
{
    create("large.bin");
    std::vector<unsigned char> bytes = cFileTestEnvironment::counting(1001);
    // The unaligned 1000-byte source still writes all 1000 bytes; 1256 = 1000 + 256.
    EXPECT_EQ(mFile.writeBytes(bytes.data() + 1, 1000), 1000);
    EXPECT_EQ(mFile.writeBytes(gBig, 256), 256);
    mFile.close();
    std::vector<unsigned char> written = mEnv.readFlashFile("large.bin");
    ASSERT_EQ(written.size(), 1256u);
    // Only the first 1000 bytes are compared, since gBig's contents are not fixed here.
    EXPECT_TRUE(std::equal(bytes.begin() + 1, bytes.end(), written.begin()));
}

TEST_F(WrittenFileTest, WritingToTheDiscFails)
{
    mEnv.writeDiscFile("written/ro.bin", {1, 2, 3, 4});
    ASSERT_TRUE(mFile.open(cFxPath("@app:written/ro.bin"), 2, 0, nullptr, 0, 128));
    // The write succeeds only because it is buffered. flush then fails on the read-only disc, and
    // a 256-byte aligned write fails outright with -1.
    EXPECT_TRUE(mFile.writeInt32(7)); // held in the write buffer
    EXPECT_FALSE(mFile.flush());
    alignas(32) static unsigned char block[256];
    EXPECT_EQ(mFile.writeBytes(block, 256), -1);
}

TEST(FileEndianTest, LittleEndianValuesNeedNoSwapOnThisHost)
{
    int value = 0x01020304;
    // On this little-endian host the swap leaves the value as it is.
    FxEndianLittleSwapInPlace(value);
    EXPECT_EQ(value, 0x01020304);
}

} // namespace
