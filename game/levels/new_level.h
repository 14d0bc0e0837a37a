// Levels. Stand-in until levels land: there is never a level to report on.
#pragma once

namespace Level
{

class cNewLevel
{
public:
    // End-of-frame debug bookkeeping of every level.
    static void debug_postAllNewLevelUpdates() {}
};

} // namespace Level
