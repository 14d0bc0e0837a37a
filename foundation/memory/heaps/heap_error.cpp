/*
 * Formats a heap error, records it with its file, line and code as the last error, then prints it.
 */
#include <cstdarg>
#include <cstdio>

#include "foundation/debug/error.h"
#include "foundation/memory/heaps/heap_error_internal.h"

void fxReportHeapError(const char* file, int line, int code, const char* format, ...)
{
    char message[cFxError::kStringSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    cFxError::setFile(file);
    cFxError::setLine(line);
    cFxError::setError(code);
    // Passed through %s, so the text is not reformatted.
    cFxError::setErrorString("%s", message);
    cFxError::debugOutError();
}
