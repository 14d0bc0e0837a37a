/*
 * Keeps one process-wide last-error record in static storage: a code, a source file and line, and
 * a formatted message, each set by its own setter so a caller may fill any subset. debugOutError
 * prints a single text for the record. It picks the no-error text for code 0, otherwise the stored
 * message if it is not empty, otherwise the family table's entry, otherwise the no-string text.
 */
#include "foundation/debug/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debug/debug_stream.h"

int32_t cFxError::mLastErrorCode = 0;
int cFxError::mLastErrorLine = 0;
char cFxError::mLastErrorFile[cFxError::kFileSize] = {};
char cFxError::mLastErrorString[cFxError::kStringSize] = {};
const cFxError::tMessage* cFxError::mStringTables[cFxError::kNumFamilies] = {};
const char* const cFxError::mStrNoError = "No error";
const char* const cFxError::mStrNoErrorString = "No error string available";

void cFxError::setError(int code)
{
    mLastErrorCode = code;
}

void cFxError::setFile(const char* file)
{
    std::strncpy(mLastErrorFile, file ? file : "", kFileSize - 1);
    // strncpy leaves the copy unterminated when the name has 255 or more characters, so the last
    // byte is forced to the terminator.
    mLastErrorFile[kFileSize - 1] = '\0';
}

void cFxError::setLine(int line)
{
    mLastErrorLine = line;
}

void cFxError::setErrorString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(mLastErrorString, sizeof(mLastErrorString), format, args);
    va_end(args);
}

void cFxError::debugOutError()
{
    cDebugStream::module = "FxError";
    cDebugStream::linenum = __LINE__;
    cDebugStream::stream = 0;

    const char* text = mStrNoErrorString;
    const uint32_t code = static_cast<uint32_t>(mLastErrorCode);
    // The family is bits 16-27: 0xE0030002 gives family 3 and entry 2 of that family's table.
    const tMessage* table = mStringTables[(code >> 16) & 0xFFF];
    if (code == 0)
    {
        text = mStrNoError;
    }
    else if (mLastErrorString[0] != '\0')
    {
        text = mLastErrorString;
    }
    else if (table)
    {
        text = table[code & 0xFFFF];
    }
    cDebugStream::outputError("%s", text);
}
