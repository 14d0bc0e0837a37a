// The reference-counted model and texture-group tables. Stand-in: keeps only
// whether unreferenced entries may be unloaded.
#pragma once

namespace RefCount
{

void debug_setCanUnload(bool canUnload);
bool testGetCanUnload();

} // namespace RefCount
