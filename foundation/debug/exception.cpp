#include "foundation/debug/exception.h"

#include "foundation/debug/debug_stream.h"

cFxException::cFxException(const cFxString<char>& message) : mMessage(message) {}

cFxException::~cFxException() = default;

void cFxException::report()
{
    // Output and the stop format into their own buffers, so the characters stay
    // where they are (no compacting allocation) until the stop.
    const char* message = mMessage.getCStr();
    const bool suppressed = gExAssertHandlerFunction
                                ? gExAssertHandlerFunction("0", message) != 0
                                : (gAssertHandlerFunction && gAssertHandlerFunction("0") != 0);
    if (suppressed)
    {
        return;
    }
    cDebugStream::module = "cFxException";
    cDebugStream::linenum = __LINE__;
    cDebugStream::stream = 0;
    cDebugStream::outputError("%s", message);
    cDebugStream::stopMsg("%s", message);
}

cFxString<char> cFxException::getMessage() const
{
    return mMessage;
}
