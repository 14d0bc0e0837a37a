#pragma once

#include "foundation/text/string.h"

// Base of the error objects through which the XML reader and the reflection
// layer report malformed input. Nothing is thrown: the raising site
// constructs the object, calls report(), and aborts should report() come
// back because an assertion hook suppressed the stop.
class cFxException
{
public:
    // Shares the caller's record.
    explicit cFxException(const cFxString<char>& message);
    virtual ~cFxException();

    // The fatal stop with the stored message, as a failed assertion of the
    // condition "0" at the location "cFxException". The message is already
    // formatted: a '%' in it reaches the stop text unchanged.
    virtual void report();
    virtual cFxString<char> getMessage() const;

protected:
    cFxString<char> mMessage;
};
