// Carries the draw statistics' display mode as a reflected value, so that a
// file or a debug tool can name a mode. Stand-in: nothing reads it yet.
#pragma once

#include "render/draw/draw_statistics.h"

class cHcDrawEnumReflector
{
public:
    cHcDrawStatistics::eDisplayMode mDisplayMode = cHcDrawStatistics::DISPLAY_NORMAL;
};
