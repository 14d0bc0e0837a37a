#include "services/debug/debug_menu.h"

namespace Debug
{

void initDebug() {}

} // namespace Debug
