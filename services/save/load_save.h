// Saving to the console's flash memory. Stand-in: nothing is saved yet.
#pragma once

namespace LoadSave
{

void init();

} // namespace LoadSave
