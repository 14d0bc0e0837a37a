// Captures what the code under test writes to debug stream 0: the last output
// in a buffer and, when asked, everything on standard error (the report
// channel).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/debug/debug_stream.h"

class cDebugCapture
{
public:
    explicit cDebugCapture(bool toStandardError = false)
    {
        std::strcpy(mBuffer, kUntouched);
        mSavedStream = cDebugStream::stream;
        mSavedHandle = cDebugStream::mStreams[0].mHandle;
        cDebugStream::mStreams[0].mHandle = toStandardError ? -1 : 0;
        cDebugStream::setStreamBuffer(0, mBuffer, sizeof(mBuffer));
        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::stream = 0;
    }
    ~cDebugCapture()
    {
        cDebugStream::setStreamEnabled(0, false);
        cDebugStream::setStreamBuffer(0, nullptr, 0);
        cDebugStream::mStreams[0].mHandle = mSavedHandle;
        cDebugStream::stream = mSavedStream;
    }
    cDebugCapture(const cDebugCapture&) = delete;
    cDebugCapture& operator=(const cDebugCapture&) = delete;

    // The last output, or kUntouched when there was none.
    const char* last() const { return mBuffer; }
    bool untouched() const { return std::strcmp(mBuffer, kUntouched) == 0; }

    static constexpr const char* kUntouched = "<nothing>";

private:
    char mBuffer[cDebugStream::kBufferSize];
    int mSavedStream;
    int32_t mSavedHandle;
};
