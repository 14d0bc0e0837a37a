// Saving to the console's flash memory. Stand-in: nothing is saved yet and
// no error is ever reported.
#pragma once

namespace LoadSave
{

enum eNandError
{
    eNandError_None = 0,
};

void init();
void GetErrorStatus(bool& fatal, eNandError& error);

} // namespace LoadSave
