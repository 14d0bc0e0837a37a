#pragma once

// For the statement of a death test: the fatal stop's text reaches stderr,
// where the death test's pattern can match it.

#include <cstdio>

#include "foundation/debug/debug_stream.h"

namespace reflection_test
{

inline void printStopText()
{
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

inline void showStopText()
{
    cDebugStream::mTidyupCallback = &printStopText;
}

} // namespace reflection_test
