#include "game/presentation.h"

// Stand-in: the television (window and image files) is not connected to the
// video output yet. The settings are accepted and nothing is opened, so every
// run is headless until the television is wired in here.

bool startPresentation(const sPresentationSettings&)
{
    return true;
}

bool pollPresentation()
{
    return false;
}

void stopPresentation() {}
