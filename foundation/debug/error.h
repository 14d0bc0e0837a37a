// The last-error record: library operations report failure through their
// result and leave a 32-bit code here; heap failures also leave a location and
// a message.
#pragma once

#include <cstdint>

// Code layout: bits 28-31 are 0xE, bits 16-27 the family (selects the
// family's message table), bits 0-15 the error within the family.
constexpr int32_t kFxErrorMemoryAllocationFailed = static_cast<int32_t>(0xE0020002u);
constexpr int32_t kFxErrorMemoryInvalidUse = static_cast<int32_t>(0xE0020003u); // no parent, foreign pointer
constexpr int32_t kFxErrorFileFailed = static_cast<int32_t>(0xE0030000u);
constexpr int32_t kFxErrorFileFlashResult11 = static_cast<int32_t>(0xE0030001u);
constexpr int32_t kFxErrorFileNotFound = static_cast<int32_t>(0xE0030002u);
constexpr int32_t kFxErrorFileFlashResult1 = static_cast<int32_t>(0xE0030003u);
constexpr int32_t kFxErrorFileFlashResult10 = static_cast<int32_t>(0xE0030005u);
constexpr int32_t kFxErrorFileNoFileSystem = static_cast<int32_t>(0xE0030006u);
constexpr int32_t kFxErrorFileBadUtf8 = static_cast<int32_t>(0xE0030007u);
constexpr int32_t kFxErrorFileFlashResult3 = static_cast<int32_t>(0xE0030008u);

class cFxError
{
public:
    static constexpr int kFileSize = 256;
    static constexpr int kStringSize = 1024;
    static constexpr int kNumFamilies = 4096;

    // One message of a family's table.
    using tMessage = char[kStringSize];

    static void setError(int code); // leaves file, line and message alone
    static void setFile(const char* file);
    static void setLine(int line);
    static void setErrorString(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Prints the last error as an error line on stream 0.
    static void debugOutError();

    static int32_t mLastErrorCode; // 0: no error
    static int mLastErrorLine;
    static char mLastErrorFile[kFileSize];
    static char mLastErrorString[kStringSize];
    // Per family, null or a table indexed by the code's low 16 bits.
    static const tMessage* mStringTables[kNumFamilies];
    static const char* const mStrNoError;
    static const char* const mStrNoErrorString;
};
