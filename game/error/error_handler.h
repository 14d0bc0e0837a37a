// The disc and flash error handler. Stand-in until the error screens land:
// only the flash errors, shown as one warning line instead of a screen.
#pragma once

namespace Error
{

class cErrorHandler
{
public:
    // While the save system reports a flash error: writes "Error_NAND_%02d"
    // and its localised text once, then acknowledges it as if A were held. A
    // fatal error stops the console (OSFatal) with its text. An error that
    // stays after several acknowledgements is left pending, with a message.
    void handleNandErrors() const;
};

extern cErrorHandler gErrorInterface;

} // namespace Error
