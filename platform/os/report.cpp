// The debug report channel: the host's standard error.
#include <cstdarg>
#include <cstdio>

#include "platform/os/os.h"

void OSReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
