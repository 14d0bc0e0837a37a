// The tools' file over bytes in memory: the object streams write into it and
// read from it.
#pragma once

#include "foundation/files/memory_file.h"

namespace Asset
{

using cMemoryFile = cFxMemoryFile;

} // namespace Asset
