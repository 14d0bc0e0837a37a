// How the heap kinds report an error: location, code and message go into the
// last-error record, which is then printed as an error line.
#pragma once

void fxReportHeapError(const char* file, int line, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
