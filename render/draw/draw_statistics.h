// Per-frame draw statistics. Stand-in: holds no records.
#pragma once

class cHcDrawStatistics
{
public:
    // Creates the one instance on first use.
    static cHcDrawStatistics& getIt();
    void freePrimitiveSets();

private:
    cHcDrawStatistics() = default;
};
