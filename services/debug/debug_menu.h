// The debug menu and debug read-outs. Stand-in: nothing is shown.
#pragma once

namespace Debug
{

void initDebug();

} // namespace Debug
