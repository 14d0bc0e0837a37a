#include "reflection/types/metadata_setup.h"

// Stands in for the renderer's asset metadata until it is part of the
// program; the renderer's metadata defines the strong setupDrawMetaData that
// replaces this one.
__attribute__((weak)) void setupDrawMetaData()
{
    static bool done = false;
    if (done)
        return;
    done = true;
}
