#include "render/draw/draw_statistics.h"

cHcDrawStatistics& cHcDrawStatistics::getIt()
{
    static cHcDrawStatistics instance;
    return instance;
}

void cHcDrawStatistics::freePrimitiveSets() {}
