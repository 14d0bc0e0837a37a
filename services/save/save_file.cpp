/*
 * Builds the 32-byte save header and the file checksum. getVersionAndTimeStamp or
 * clearVersionAndTimeStampStruct fills an sDiagnostic, and writeAlignedHeader lays it into the
 * buffer's first 32 bytes with a placeholder where the checksum goes. fileChecksum then combines
 * the CRC-32 of the header after that placeholder with the CRC-32 of the data. CCRC32 takes its
 * sums from zlib, and Initialize alone builds its table.
 */
#include "services/save/save_file.h"

#include <cstring>

#include <zlib.h>

#include "services/save/big_endian.h"

namespace
{

// Build stamps set by testSetBuildStamps; while they are null, the compiler's __DATE__ and
// __TIME__ are used.
const char* sDate = nullptr;
const char* sTime = nullptr;

// Writes the first 11 bytes of text, blank-padded, into the field.
void storeStamp(std::uint8_t* field, const cFxString<char>& text)
{
    // Blanks first, so a short text such as an 8-character time leaves the rest of the 11 bytes as
    // spaces; no 0 byte is written here.
    std::memset(field, ' ', LoadSave::kStampLength);
    const int length = std::min(text.length(), LoadSave::kStampLength);
    if (length > 0)
        std::memcpy(field, text.getCStr(), std::size_t(length));
}

} // namespace

void CCRC32::Initialize()
{
    constexpr unsigned int kGenerator = 0x04C11DB7u;
    for (unsigned int i = 0; i < 256; ++i)
    {
        unsigned int value = Reflect(i, 8) << 24;
        for (int round = 0; round < 8; ++round)
            value = (value << 1) ^ ((value & 0x80000000u) ? kGenerator : 0u);
        mTable[i] = Reflect(value, 32);
    }
    mInitialised = true;
}

unsigned int CCRC32::Reflect(unsigned int value, char bits)
{
    unsigned int result = 0;
    // Example: Reflect(0x01, 8) moves bit 0 to bit 7 and returns 0x80; bits above `bits` are
    // dropped.
    for (int i = 1; i <= bits; ++i)
    {
        if (value & 1u)
            result |= 1u << (bits - i);
        value >>= 1;
    }
    return result;
}

unsigned int CCRC32::FullCRC(const unsigned char* data, unsigned int length) const
{
    unsigned int crc = 0xFFFFFFFFu;
    PartialCRC(&crc, data, length);
    return ~crc;
}

void CCRC32::PartialCRC(unsigned int* crc, const unsigned char* data, unsigned int length) const
{
    // zlib's crc32 complements on the way in and out; the partial form runs
    // on the raw register.
    *crc = ~static_cast<unsigned int>(crc32_z(~*crc & 0xFFFFFFFFu, data, length));
}

namespace LoadSave
{

void getVersionAndTimeStamp(sDiagnostic& diagnostic)
{
    diagnostic.mVersion = kSaveVersion;
    // %-11s left-justifies to at least 11 characters: __DATE__ already fills 11, and __TIME__'s 8
    // gain three trailing blanks.
    diagnostic.mDate = cFxString<char>::format("%-11s", sDate ? sDate : __DATE__);
    diagnostic.mTime = cFxString<char>::format("%-11s", sTime ? sTime : __TIME__);
}

void clearVersionAndTimeStampStruct(sDiagnostic& diagnostic)
{
    diagnostic.mVersion = -1;
    diagnostic.mDate = cFxString<char>("not complete");
    diagnostic.mTime = cFxString<char>("not complete");
    diagnostic.mStatus = 12;
}

void writeAlignedHeader(void* buffer, int size, sDiagnostic& diagnostic)
{
    if (buffer == nullptr || size < kHeaderSize)
        return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    storeBig32(bytes, 0xFFFFFFFFu);
    storeBig32(bytes + kVersionOffset, std::uint32_t(diagnostic.mVersion));
    storeStamp(bytes + kDateOffset, diagnostic.mDate);
    // The date takes bytes 8 to 18 with a 0 at 19, and the time takes bytes 20 to 30 with a 0 at
    // 31, so every byte of the 32 is written.
    bytes[kDateOffset + kStampLength] = 0;
    storeStamp(bytes + kTimeOffset, diagnostic.mTime);
    bytes[kTimeOffset + kStampLength] = 0;
}

std::uint32_t fileChecksum(const CCRC32& crc, const std::uint8_t* header, const std::uint8_t* data, int dataSize)
{
    // Header bytes 4 to 31 (28 bytes) and the data are summed separately and XORed, so the
    // placeholder at bytes 0 to 3 never affects the sum.
    return crc.FullCRC(header + kVersionOffset, kHeaderSize - kVersionOffset) ^
           crc.FullCRC(data, unsigned(dataSize));
}

void testSetBuildStamps(const char* date, const char* time)
{
    sDate = date;
    sTime = time;
}

} // namespace LoadSave
