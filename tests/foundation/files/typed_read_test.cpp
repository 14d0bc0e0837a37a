// The typed readers take their bytes from the window or the read buffer when
// these hold them, and through readBytes otherwise. Each script below runs on
// two files of the same kind and bytes: one read with the typed readers, one
// with readers built on readBytes alone, as the file format defines them.
// Values, flags, error codes and positions must agree after every step.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/debug/error.h"
#include "foundation/files/file.h"
#include "foundation/files/memory_file.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// The file's bytes: counting bytes, then UTF-8 text with malformed sequences.
std::vector<unsigned char> scriptBytes()
{
    // 40 bytes from the environment's counting helper come first, so the text starts at offset 40,
    // as the offsets below count.
    std::vector<unsigned char> bytes = cFileTestEnvironment::counting(40);
    const unsigned char text[] = {
        'a',  0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b', // a, e acute, euro sign, b (at 40)
        0xC3, 0x41, 'c',                         // continuation below 0x80 (at 47)
        0xE2, 0x41, 0xAC, 'd',                   // (at 50)
        0xF0, 0x9F, 0x98, 0x80, 'e',             // four-byte sequence (at 54)
        0xE2, 0x82, 0x41, 'f',                   // last continuation below 0x80 (at 59)
        0xEF, 0xBF, 0xBF, 0x7F, 0xDF, 0xBF,      // (at 63)
        0xE2, 0x82                               // cut short by the end (at 69)
    };
    bytes.insert(bytes.end(), std::begin(text), std::end(text));
    return bytes;
}

// One operation per step; runStep carries out each on both files, with the typed reader on one and
// the byte-wise reference on the other.
enum eOp
{
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kFloat32,
    kFloat64,
    kAscii,
    kUtf8Char,
    kUtf8Chars, // argument: count
    kPutBack,   // argument: count of bytes 0xA0, 0xA1, ... put back
    kPutBackUtf8Lead,
    kSeekStart, // argument: position
    kSeekCurrent,
    kReadBytes, // argument: count
    kClearFlag,
};

struct sStep
{
    eOp op;
    // Used only by the operations marked with an argument; 0 otherwise.
    int argument = 0;
};

// What one step leaves behind.
struct sOutcome
{
    // Every value a step produced, each widened to 64 bits so all operations compare as one
    // vector.
    std::vector<std::uint64_t> values;
    bool failed = false;
    std::int32_t error = 0;
    int position = -1;

    bool operator==(const sOutcome&) const = default;
};

// The readers as the format defines them: bytes through readBytes, missing
// bytes zero; a UTF-8 sequence a byte at a time.
template <typename T> T plainRead(cFxFile& file, bool& failed)
{
    // Zeroed so bytes a short read leaves out count as 0 in the value.
    unsigned char bytes[sizeof(T)] = {};
    // A short read sets the flag and nothing here clears it, so it stays set until the script's
    // kClearFlag.
    if (file.readBytes(bytes, int(sizeof(T))) != int(sizeof(T)))
        failed = true;
    std::uint64_t value = 0;
    // Little-endian: the last byte is shifted in first, so {01, 02} gives 0x0201.
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = value << 8 | bytes[i];
    return T(value);
}

char16_t plainUtf8Char(cFxFile& file, bool& failed)
{
    const auto bad = [&]
    {
        cFxError::setError(kFxErrorFileBadUtf8);
        failed = true;
    };
    const unsigned b0 = plainRead<std::uint8_t>(file, failed);
    // The flag is tested after every byte, so a flag already set on entry ends the character after
    // one byte is consumed, returning 0.
    if (failed)
        return 0;
    if (b0 < 0x80)
        return char16_t(b0);
    // Leads from 0x80 to 0xDF take two bytes, with five bits from the lead and six from the next:
    // C3 A9 gives 0xC0 | 0x29 = 0xE9.
    if (b0 < 0xE0)
    {
        const unsigned value = (b0 & 0x1F) << 6;
        const unsigned b1 = plainRead<std::uint8_t>(file, failed);
        if (failed)
            return char16_t(value);
        // A continuation below 0x80 sets the error and the flag, yet it stays consumed and its low
        // bits still go into the value.
        if (b1 < 0x80)
            bad();
        return char16_t(value | (b1 & 0x3F));
    }
    // A lead from 0xF0 is flagged, and the flag then ends the character after one more byte: F0 9F
    // at 54 gives 0 and leaves 98 to start the next character.
    if (b0 >= 0xF0)
        bad();
    // Three bytes give 4 + 6 + 6 bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
    unsigned value = (b0 & 0x0F) << 12;
    const unsigned b1 = plainRead<std::uint8_t>(file, failed);
    // A short read part way returns the bits gathered so far.
    if (failed)
        return char16_t(value);
    // A bad first continuation sets the flag, so the third byte is still consumed but the check
    // after it returns without its bits: E2 41 AC at 50 gives 0x2000 + 0x40 = 0x2040.
    if (b1 < 0x80)
        bad();
    value += (b1 & 0x3F) << 6;
    const unsigned b2 = plainRead<std::uint8_t>(file, failed);
    if (failed)
        return char16_t(value);
    if (b2 < 0x80)
        bad();
    return char16_t(value | (b2 & 0x3F));
}

// Raw bits of the double, so comparison is by bit pattern, which also lets a NaN match itself.
std::uint64_t bits(double value)
{
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof(out));
    return out;
}

// Runs one step on one file, through the byte-wise readers when plain is set. It records the
// step's values with the flag, error code and position after it. failed belongs to the file's run
// and persists between steps.
sOutcome runStep(cFxFile& file, const sStep& step, bool& failed, bool plain)
{
    sOutcome out;
    auto value = [&](std::uint64_t v) { out.values.push_back(v); };
    switch (step.op)
    {
    case kInt8:
        // Signed results are converted to their signed type before widening, so both sides
        // sign-extend the same way.
        value(std::uint64_t(plain ? std::int8_t(plainRead<std::uint8_t>(file, failed))
                                  : file.readInt8(failed)));
        break;
    case kUInt8:
        value(plain ? plainRead<std::uint8_t>(file, failed) : file.readUInt8(failed));
        break;
    case kInt16:
        value(std::uint64_t(plain ? std::int16_t(plainRead<std::uint16_t>(file, failed))
                                  : file.readInt16(failed)));
        break;
    case kUInt16:
        value(plain ? plainRead<std::uint16_t>(file, failed) : file.readUInt16(failed));
        break;
    case kInt32:
        value(std::uint64_t(plain ? std::int32_t(plainRead<std::uint32_t>(file, failed))
                                  : file.readInt32(failed)));
        break;
    case kUInt32:
        value(plain ? plainRead<std::uint32_t>(file, failed) : file.readUInt32(failed));
        break;
    case kInt64:
        value(std::uint64_t(plain ? std::int64_t(plainRead<std::uint64_t>(file, failed))
                                  : file.readInt64(failed)));
        break;
    case kUInt64:
        value(plain ? plainRead<std::uint64_t>(file, failed) : file.readUInt64(failed));
        break;
    case kFloat32:
    {
        // Compared by its 32 raw bits, which the plain side reads directly.
        const std::uint32_t raw = plain ? plainRead<std::uint32_t>(file, failed)
                                        : std::bit_cast<std::uint32_t>(file.readFloat32(failed));
        value(raw);
        break;
    }
    case kFloat64:
        value(plain ? plainRead<std::uint64_t>(file, failed) : bits(file.readFloat64(failed)));
        break;
    case kAscii:
        // Narrowed to uint8_t so a byte of 0x80 or above is not sign-extended through char.
        value(std::uint8_t(plain ? char(plainRead<std::uint8_t>(file, failed)) : file.readAsciiChar(failed)));
        break;
    case kUtf8Char:
        value(plain ? plainUtf8Char(file, failed) : file.readUtf8Char(failed));
        break;
    case kUtf8Chars:
    {
        // Only the first count characters are recorded, so what the reader leaves in the rest of
        // the buffer is not compared.
        std::vector<char16_t> chars(std::size_t(step.argument) + 1, 0xDEAD);
        int count = 0;
        if (plain)
        {
            // As that many single reads, stopping after the first that fails.
            for (int i = 0; i < step.argument; ++i)
            {
                const char16_t c = plainUtf8Char(file, failed);
                if (failed)
                    break;
                chars[std::size_t(count++)] = c;
            }
        }
        else
            count = file.readUtf8Chars(chars.data(), step.argument, failed);
        value(std::uint64_t(count));
        for (int i = 0; i < count; ++i)
            value(chars[std::size_t(i)]);
        break;
    }
    case kPutBack:
    {
        unsigned char bytes[16];
        // Bytes run from 0xA0 upward; scripts keep the count within these 16.
        for (int i = 0; i < 16; ++i)
            bytes[i] = std::uint8_t(0xA0 + i);
        // Recorded as 0 or 1, so both files must refuse the same put-backs.
        value(file.putBackBytes(bytes, step.argument));
        break;
    }
    case kPutBackUtf8Lead:
    {
        // The first two bytes of a three-byte sequence, so the third is taken from the file at the
        // current position.
        unsigned char lead[2] = {0xE2, 0x82};
        value(file.putBackBytes(lead, 2));
        break;
    }
    case kSeekStart:
        value(file.seekFromStart(step.argument));
        break;
    case kSeekCurrent:
        value(file.seekFromCurrentPosition(step.argument));
        break;
    case kReadBytes:
    {
        // Zero-filled, and every requested byte is recorded, so bytes not read compare as 0.
        std::vector<unsigned char> bytes(std::size_t(step.argument), 0);
        const int got = file.readBytes(bytes.data(), step.argument);
        value(std::uint64_t(std::int64_t(got)));
        for (unsigned char b : bytes)
            value(b);
        break;
    }
    case kClearFlag:
        // Clears only this file's flag; the file and its position are untouched.
        failed = false;
        break;
    }
    out.failed = failed;
    out.error = cFxError::mLastErrorCode;
    // Position is checked after every step, including failed ones.
    EXPECT_TRUE(file.getCurrentPosition(out.position));
    return out;
}

struct sScript
{
    const char* name;
    std::vector<sStep> steps;
};

// 71: the 40 counting bytes plus 31 bytes of text.
const int kEnd = int(scriptBytes().size());

// Each script runs on fresh files from position 0. In the second script, kEnd - 3 is 68, leaving 3
// bytes for a 4-byte read: it fails with its top byte 0. The flag then stays set through the seek
// to 0 and the good read there, until kClearFlag. The UTF-8 scripts clear the flag between
// malformed sequences so each is met with a fresh flag, except where a run is meant to start with
// it set.
const sScript kScripts[] = {
    {"every reader in turn",
     {{kInt8},
      {kUInt8},
      {kInt16},
      {kUInt16},
      {kInt32},
      {kUInt32},
      {kInt64},
      {kUInt64},
      {kFloat32},
      {kFloat64},
      {kAscii},
      {kUInt8},
      {kInt64},
      {kUtf8Char}}},
    {"short reads at the end, sticky flag",
     {{kSeekStart, kEnd - 3},
      {kUInt32},
      {kSeekStart, kEnd - 7},
      {kUInt64},
      {kSeekStart, 0},
      {kUInt16},
      {kClearFlag},
      {kSeekStart, kEnd - 1},
      {kUInt16},
      {kUInt8},
      {kInt8},
      {kFloat64}}},
    {"put-back before and across values",
     {{kUInt32},
      {kPutBack, 3},
      {kUInt16},
      {kUInt32},
      {kPutBack, 8},
      {kPutBack, 1},
      {kUInt64},
      {kPutBack, 4},
      {kPutBack, 4},
      {kUInt8},
      {kInt64},
      {kUInt32},
      {kPutBack, 2},
      {kReadBytes, 5},
      {kUInt16}}},
    {"put-back then seeks",
     {{kUInt64},
      {kPutBack, 5},
      {kSeekCurrent, 2},
      {kUInt32},
      {kPutBack, 2},
      {kSeekStart, 30},
      {kUInt16},
      {kSeekCurrent, -9},
      {kUInt64}}},
    {"UTF-8 one at a time",
     {{kSeekStart, 40}, {kUtf8Char},  {kUtf8Char},  {kUtf8Char}, {kUtf8Char}, {kUtf8Char},  {kUtf8Char},
      {kUtf8Char},      {kClearFlag}, {kUtf8Char},  {kUtf8Char}, {kUtf8Char}, {kClearFlag}, {kUtf8Char},
      {kUtf8Char},      {kUtf8Char},  {kClearFlag}, {kUtf8Char}, {kUtf8Char}, {kUtf8Char},  {kClearFlag},
      {kUtf8Char},      {kUtf8Char},  {kUtf8Char},  {kUtf8Char}, {kUtf8Char}, {kUtf8Char}}},
    {"UTF-8 runs up to each malformed sequence",
     {{kSeekStart, 39},
      {kUtf8Chars, 6},
      {kUtf8Chars, 3},
      {kClearFlag},
      {kUtf8Chars, 2},
      {kClearFlag},
      {kUtf8Chars, 9},
      {kClearFlag},
      {kUtf8Chars, 1},
      {kUtf8Chars, 4},
      {kClearFlag},
      {kUtf8Chars, 6},
      {kClearFlag},
      {kUtf8Chars, 3},
      {kClearFlag},
      {kUtf8Chars, 4}}},
    {"UTF-8 runs near the end and with the flag set",
     {{kSeekStart, 63},
      {kUtf8Chars, 3},
      {kUtf8Chars, 1},
      {kClearFlag},
      {kSeekStart, 62},
      {kUtf8Chars, 8},
      {kUtf8Chars, 2},
      {kClearFlag},
      {kSeekStart, 65},
      {kUtf8Chars, 2},
      {kSeekStart, 0},
      {kUtf8Chars, 40},
      {kUtf8Chars, 0},
      {kClearFlag},
      {kSeekStart, 30},
      {kUtf8Chars, 14}}},
    {"UTF-8 sequences that start in put-back bytes",
     {{kSeekStart, 44},
      {kPutBackUtf8Lead},
      {kUtf8Char},
      {kPutBackUtf8Lead},
      {kUtf8Chars, 3},
      {kSeekStart, 5},
      {kPutBack, 1},
      {kUtf8Chars, 4},
      {kClearFlag},
      {kPutBackUtf8Lead},
      {kUtf8Chars, 2}}},
};

// The kinds of file: the window of a memory file, and a disc file whose
// large read buffer holds every value or whose 32-byte buffer makes values
// straddle refills.
enum eFileKind
{
    kMemory,
    kDiscLargeBuffer,
    kDiscSmallBuffer,
};

class TypedReadTest : public FileLayerTest
{
protected:
    // Base SetUp runs first, so mEnv is ready for the disc file written next.
    void SetUp() override
    {
        FileLayerTest::SetUp();
        // The same bytes as each memory file, so every kind reads identical data.
        mEnv.writeDiscFile("typed_read/script.bin", scriptBytes());
    }

    // Each call gives an independent file, so the two files of a script share no position, buffer
    // or put-back bytes.
    std::unique_ptr<cFxFile> makeFile(eFileKind kind)
    {
        if (kind == kMemory)
            return std::make_unique<cFxMemoryFile>(scriptBytes());
        auto file = std::make_unique<cFxFile>();
        // The open is only EXPECTed, so a failure is reported and the script still runs.
        EXPECT_TRUE(file->open(cFxPath("@app:typed_read/script.bin"), 1, 0, nullptr,
                               kind == kDiscLargeBuffer ? 10240 : 32, 0));
        return file;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(TypedReadTest);
TEST_F(TypedReadTest, TypedReadersGiveWhatPlainReadsGive)
{
    for (eFileKind kind : {kMemory, kDiscLargeBuffer, kDiscSmallBuffer})
    {
        for (const sScript& script : kScripts)
        {
            SCOPED_TRACE(std::string(script.name) + ", file kind " + std::to_string(int(kind)));
            std::unique_ptr<cFxFile> typed = makeFile(kind);
            std::unique_ptr<cFxFile> plain = makeFile(kind);
            // One flag per file, kept across the steps of a script so sticky failures are compared
            // too.
            bool typedFailed = false;
            bool plainFailed = false;
            int n = 0;
            for (const sStep& step : script.steps)
            {
                SCOPED_TRACE("step " + std::to_string(n++));
                // Reset before each side, so each outcome holds only the code its own step set.
                cFxError::mLastErrorCode = 0;
                const sOutcome expected = runStep(*plain, step, plainFailed, true);
                cFxError::mLastErrorCode = 0;
                const sOutcome got = runStep(*typed, step, typedFailed, false);
                EXPECT_EQ(got.values, expected.values);
                EXPECT_EQ(got.failed, expected.failed);
                EXPECT_EQ(got.error, expected.error);
                EXPECT_EQ(got.position, expected.position);
            }
        }
    }
}

} // namespace
