#include "services/save/load_save.h"

namespace LoadSave
{

void init() {}

void GetErrorStatus(bool& fatal, eNandError& error)
{
    fatal = false;
    error = eNandError_None;
}

} // namespace LoadSave
