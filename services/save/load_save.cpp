#include "services/save/load_save.h"

namespace LoadSave
{

void init() {}

} // namespace LoadSave
