// The save file: header, stamps, CRC and which damage a load refuses.

#include "services/save/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "services/named_heap.h"
#include "services/save/load_save_states.h"
#include "tests/services/save/save_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace LoadSave;
using savetest::SaveTest;

// Reads four bytes from `at` as one big-endian word, so the bytes 00 00 00 19 give 25. Indexing is
// unchecked, so `at + 3` must lie inside the vector.
std::uint32_t big32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The table must match zlib's entry for entry. The check value 0xCBF43926 for "123456789" is the
// standard CRC-32 result.
TEST(CrcTest, TheTableIsZlibsAndTheCheckValueIsStandard)
{
    CCRC32 crc;
    EXPECT_FALSE(crc.isInitialised());
    crc.Initialize();
    EXPECT_TRUE(crc.isInitialised());
    const z_crc_t* zlib = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(crc.table()[i], zlib[i]) << i;
    EXPECT_EQ(crc.FullCRC(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
    // A partial run starts from all ones and leaves the final inversion to the caller. Split as 4
    // + 5 bytes, it then equals the one-call FullCRC, which does both steps itself.
    unsigned int partial = 0xFFFFFFFFu;
    crc.PartialCRC(&partial, reinterpret_cast<const unsigned char*>("1234"), 4);
    crc.PartialCRC(&partial, reinterpret_cast<const unsigned char*>("56789"), 5);
    EXPECT_EQ(~partial, 0xCBF43926u);
    // Reflect mirrors the low `bits` bits: 0x1 over 8 bits becomes 0x80, 0xF0 over 4 bits sees
    // only the zero low nibble, and 0 bits yields 0.
    EXPECT_EQ(CCRC32::Reflect(0x1, 8), 0x80u);
    EXPECT_EQ(CCRC32::Reflect(0xF0, 4), 0x0u);
    EXPECT_EQ(CCRC32::Reflect(0x12345678u, 0), 0u);
}

class SaveFileTest : public SaveTest
{
protected:
    savetest::sBuffer mData;
    cFxMemoryHeap& mHeap = Services::heapOrMain(nullptr);

    // The i % 253 pattern repeats every 253 bytes, which is not a power of two, so data written at
    // a wrong block offset would not compare equal to the buffer.
    std::vector<std::uint8_t> saveOnce()
    {
        for (int i = 0; i < savetest::kBufferSize; ++i)
            mData.mBytes[i] = std::uint8_t(i % 253);
        sInternal request = mData.request();
        EXPECT_EQ(internalSaveDo(cFxString<char>("moonv.bin"), request, mHeap, true), eUserResult_success);
        EXPECT_EQ(request.mDiagnostic.mVersion, 25);
        return readFlash("moonv.bin");
    }

    eUserResult load()
    {
        // Static keeps the 511456-byte buffer out of the stack frame. Each load overwrites it.
        static savetest::sBuffer into;
        sInternal request = into.request();
        const eUserResult result = internalLoadDo(cFxString<char>("moonv.bin"), request, mHeap);
        // Answers the corrupt-file prompt with continue-without-loading before returning, so no
        // call leaves a prompt open for the next load.
        if (result == eUserResult_promptCorruptOnLoad)
            internalContinue(eUserResponse_continueWithoutLoading);
        return result;
    }
};

// The first test to use the file layer starts its disc reader.
ENGINE_TEST_SUITE_STARTS_THREADS(SaveFileTest);
// Layout as checked here: bytes 0-3 hold the checksum; 4-7 hold the version, 25, big-endian; 8-31
// hold the date and the time, 12 bytes each, NUL-terminated, with the time padded to 11
// characters; data starts at 32. The checksum is zlib's CRC of bytes 4-31 XOR the CRC of the data.
TEST_F(SaveFileTest, HeaderHoldsTheChecksumVersionAndStamps)
{
    const std::vector<std::uint8_t> file = saveOnce();
    ASSERT_EQ(file.size(), std::size_t(savetest::kFileSize));
    EXPECT_EQ(big32(file, 4), 25u);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 32), std::string("Nov  3 2009\0" "14:36:14   \0", 24));
    const std::uint32_t header = std::uint32_t(crc32(0, file.data() + 4, 28));
    const std::uint32_t data = std::uint32_t(crc32(0, file.data() + 32, uInt(file.size() - 32)));
    EXPECT_EQ(big32(file, 0), header ^ data);
    EXPECT_EQ(std::memcmp(file.data() + 32, mData.mBytes, savetest::kBufferSize), 0);
    EXPECT_EQ(load(), eUserResult_success);
}

// Each entry flips the low bit of one byte: the checksum's first byte, the version's low byte at
// 7, the first date byte, the last stamp byte at 31, and data bytes at the start, middle and end.
// Every one must be refused.
TEST_F(SaveFileTest, AnyChangedByteIsRefusedButAnotherVersionWithARightChecksumLoads)
{
    const std::vector<std::uint8_t> good = saveOnce();
    const struct
    {
        const char* what;
        std::size_t at;
    } damage[] = {{"checksum", 0}, {"version", 7}, {"date", 8}, {"time", 31}, {"first data byte", 32},
                  {"middle data byte", 250000}, {"last data byte", good.size() - 1}};
    for (const auto& d : damage)
    {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> bad = good;
        bad[d.at] ^= 0x01;
        writeFlash("moonv.bin", bad);
        EXPECT_EQ(load(), eUserResult_promptCorruptOnLoad);
    }
    // A file one byte short is refused as well.
    writeFlash("moonv.bin", std::vector<std::uint8_t>(good.begin(), good.end() - 1));
    EXPECT_EQ(load(), eUserResult_promptCorruptOnLoad);

    // Version 24 with a recomputed, matching checksum loads, so the version alone does not make a
    // load refuse a file.
    std::vector<std::uint8_t> older = good;
    older[7] = 24;
    const std::uint32_t checksum = std::uint32_t(crc32(0, older.data() + 4, 28)) ^
                                   std::uint32_t(crc32(0, older.data() + 32, uInt(older.size() - 32)));
    // Stores the checksum big-endian, shifting by 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
        older[std::size_t(i)] = std::uint8_t(checksum >> (24 - 8 * i));
    writeFlash("moonv.bin", older);
    EXPECT_EQ(load(), eUserResult_success);
}

TEST(SaveDiagnosticTest, ResetAndStampsFollowTheirFormats)
{
    sDiagnostic diagnostic;
    diagnostic.mStatus = 3;
    // Reset gives version -1, "not complete" for both stamps and status 12, whatever the status
    // was before (3 here).
    clearVersionAndTimeStampStruct(diagnostic);
    EXPECT_EQ(diagnostic.mVersion, -1);
    EXPECT_EQ(diagnostic.mDate, "not complete");
    EXPECT_EQ(diagnostic.mTime, "not complete");
    EXPECT_EQ(diagnostic.mStatus, 12);
    testSetBuildStamps("Jan  1 2030", "01:02:03");
    getVersionAndTimeStamp(diagnostic);
    testSetBuildStamps(nullptr, nullptr);
    EXPECT_EQ(diagnostic.mVersion, 25);
    EXPECT_EQ(diagnostic.mDate, "Jan  1 2030");
    // The 8-character time comes back padded with three spaces to 11 characters.
    EXPECT_EQ(diagnostic.mTime, "01:02:03   ");
    std::uint8_t header[32];
    std::memset(header, 0xAA, sizeof header);
    // A header buffer under 32 bytes is left untouched. At 32 bytes, the first word is all ones
    // and bytes 4-7 hold 25 (0x19) big-endian.
    writeAlignedHeader(header, 31, diagnostic); // too small: untouched
    EXPECT_EQ(header[0], 0xAA);
    writeAlignedHeader(header, 32, diagnostic);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 8), std::string("\xff\xff\xff\xff\0\0\0\x19", 8));
}

} // namespace
