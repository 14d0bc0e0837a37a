// The profile save file "moonv.bin" (layout in FORMAT.md): a 32-byte header
// (checksum, version 25, build date and time) and the save buffer, all
// numbers big-endian. The checksum is the CRC-32 of header bytes 4 to 31
// XORed with the CRC-32 of the data.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"

// The standard CRC-32 (reflected polynomial 0x04C11DB7, initial value and
// final complement 0xFFFFFFFF), as zlib computes it.
class CCRC32
{
public:
    CCRC32() = default;
    // Builds the table and sets the initialised flag.
    void Initialize();
    // The low `bits` bits of value in reverse order; 0 for bits below 1.
    static unsigned int Reflect(unsigned int value, char bits);
    unsigned int FullCRC(const unsigned char* data, unsigned int length) const;
    // crc = (crc >> 8) ^ table[(crc & 0xFF) ^ byte] for each byte.
    void PartialCRC(unsigned int* crc, const unsigned char* data, unsigned int length) const;

    const unsigned int* table() const { return mTable; }
    bool isInitialised() const { return mInitialised; }

private:
    unsigned int mTable[256] = {};
    bool mInitialised = false;
};

namespace LoadSave
{

constexpr int kSaveVersion = 25;
constexpr int kHeaderSize = 32;
constexpr int kVersionOffset = 4;
constexpr int kDateOffset = 8;
constexpr int kTimeOffset = 20;
constexpr int kStampLength = 11;

// The version and stamps of a save in progress, and its status.
struct sDiagnostic
{
    int mVersion = -1;
    cFxString<char> mDate;
    cFxString<char> mTime;
    int mStatus = 12;
};

// Version 25 and the build's date and time formatted "%-11s".
void getVersionAndTimeStamp(sDiagnostic& diagnostic);
// Version -1, both texts "not complete", status 12.
void clearVersionAndTimeStampStruct(sDiagnostic& diagnostic);
// 0xFFFFFFFF (the checksum's place), the version, the date's first 11 bytes,
// 0, the time's first 11 bytes, 0. Nothing when size < 32.
void writeAlignedHeader(void* buffer, int size, sDiagnostic& diagnostic);
// The checksum of a header and the data after it.
std::uint32_t fileChecksum(const CCRC32& crc, const std::uint8_t* header, const std::uint8_t* data, int dataSize);

// Test hook: the build stamps to use instead of __DATE__ and __TIME__ (null
// restores them), so that checksums are fixed figures.
void testSetBuildStamps(const char* date, const char* time);

} // namespace LoadSave
