#include "render/draw/draw_statistics.h"

namespace
{
bool sExists = false;
}

cHcDrawStatistics& cHcDrawStatistics::getIt()
{
    static cHcDrawStatistics instance;
    sExists = true;
    return instance;
}

bool cHcDrawStatistics::exists()
{
    return sExists;
}

void cHcDrawStatistics::freePrimitiveSets() {}
