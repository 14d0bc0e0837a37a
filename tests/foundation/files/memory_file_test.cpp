/*
 * Tests cFxMemoryFile, a file over a vector of bytes. It covers little-endian typed reads,
 * put-back bytes that are read before the file's own and move the position back, seeks that must
 * stay within the bytes, and writes that grow the vector.
 */
#include "foundation/files/memory_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

int position(cFxMemoryFile& file)
{
    int at = -1;
    EXPECT_TRUE(file.getCurrentPosition(at));
    return at;
}

TEST(MemoryFileTest, PutBackBytesAreReadFirstInTheOrderHeld)
{
    cFxMemoryFile file(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    bool failed = false;
    // Little-endian: bytes 1 and 2 give 0x0201, and the position becomes 2.
    EXPECT_EQ(file.readUInt16(failed), 0x0201);
    unsigned char first[2] = {0xA0, 0xA1};
    unsigned char second[3] = {0xB0, 0xB1, 0xB2};
    ASSERT_TRUE(file.putBackBytes(first, 2));
    ASSERT_TRUE(file.putBackBytes(second, 3));
    // A further 4 bytes are refused and change nothing.
    EXPECT_FALSE(file.putBackBytes(first, 4));
    // Five held bytes put the position at 2 - 5 = -3.
    EXPECT_EQ(position(file), -3);
    // Held bytes come out in the order put back, A0 A1 B0 B1 first, giving 0xB1B0A1A0. Then B2 and
    // file byte 3 give 0x03B2, and the position is 3.
    EXPECT_EQ(file.readUInt32(failed), 0xB1B0A1A0u);
    EXPECT_EQ(file.readUInt16(failed), 0x03B2);
    EXPECT_EQ(position(file), 3);
    EXPECT_FALSE(failed);

    // Seeks count from the position the put-back bytes stand for, and give
    // them up.
    ASSERT_TRUE(file.putBackBytes(first, 1));
    // One held byte puts the position at 2, so +1 lands on 3 and the byte is dropped: the next
    // read is file byte 4.
    ASSERT_TRUE(file.seekFromCurrentPosition(1));
    EXPECT_EQ(position(file), 3);
    EXPECT_EQ(file.readUInt8(failed), 4);
    EXPECT_FALSE(failed);
}

TEST(MemoryFileTest, WritesGrowTheBytesAndReadsFollowThem)
{
    cFxMemoryFile file;
    bool failed = false;
    file.readUInt8(failed);
    EXPECT_TRUE(failed);

    ASSERT_TRUE(file.writeUInt32(0x04030201));
    ASSERT_TRUE(file.seekFromStart(2));
    // After 01 02 03 04 are written, the byte at 2 is 3 and the position becomes 3.
    EXPECT_EQ(file.readUInt8(failed), 3);
    unsigned char held = 9;
    ASSERT_TRUE(file.putBackBytes(&held, 1));
    // Held bytes are given up; the bytes land at the position after the read.
    // Many bytes at once move the storage: later reads must see the new one.
    std::vector<std::uint8_t> many(5000, 7);
    EXPECT_EQ(file.writeBytes(many.data(), int(many.size())), 5000);
    EXPECT_EQ(file.writeBytes(many.data(), 0), 0);
    EXPECT_EQ(position(file), 5003);
    ASSERT_TRUE(file.seekFromStart(0));
    failed = false;
    // The held 9 was never written. Bytes 0 to 2 remain from the first write, and the 5000 sevens
    // start at 3 over the 04, making 3 + 5000 = 5003 bytes.
    EXPECT_EQ(file.readUInt32(failed), 0x07030201u);
    ASSERT_TRUE(file.seekFromEnd(-1));
    EXPECT_EQ(file.readUInt8(failed), 7);
    EXPECT_FALSE(failed);
    EXPECT_EQ(file.getBytes().size(), 5003u);
}

TEST(MemoryFileTest, SeeksOutsideTheBytesFailAndChangeNothing)
{
    cFxMemoryFile file(std::vector<std::uint8_t>{1, 2, 3, 4});
    bool failed = false;
    file.readUInt8(failed);
    // After one byte is read the position is 1; each target lies outside 0..4, and the position
    // stays 1.
    EXPECT_FALSE(file.seekFromStart(5));
    EXPECT_FALSE(file.seekFromStart(-1));
    EXPECT_FALSE(file.seekFromCurrentPosition(4));
    EXPECT_FALSE(file.seekFromEnd(1));
    EXPECT_EQ(position(file), 1);
    unsigned char bytes[8];
    EXPECT_EQ(file.readBytes(bytes, 0), 0);
    EXPECT_EQ(file.readBytes(bytes, -1), 0);
    // Only 3 bytes remain after position 1.
    EXPECT_EQ(file.readBytes(bytes, 8), 3);
    // The end itself is a valid position; reading there gives 0 bytes.
    ASSERT_TRUE(file.seekFromEnd(0));
    EXPECT_EQ(file.readBytes(bytes, 8), 0);
    EXPECT_EQ(position(file), 4);
}

} // namespace
