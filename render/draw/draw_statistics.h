// Per-frame draw statistics. Stand-in: holds no records.
#pragma once

class cHcDrawStatistics
{
public:
    // What the model renderer colours its strips by, for debugging.
    enum eDisplayMode : int
    {
        DISPLAY_NORMAL = 0,
        DISPLAY_STRIPS = 1,
        DISPLAY_NODES = 2,
        DISPLAY_ROOMS = 3,
        DISPLAY_MATERIALS = 4,
        NUM_DISPLAY_MODES = 5,
    };

    // Creates the one instance on first use.
    static cHcDrawStatistics& getIt();
    void freePrimitiveSets();

    // 0 (DISPLAY_NORMAL): models draw as they are; anything else: geometry
    // nodes draw flat-coloured strips through the statistics.
    int getColouringMode() const { return mColouringMode; }
    void setColouringMode(int mode) { mColouringMode = mode; }

private:
    cHcDrawStatistics() = default;

    int mColouringMode = DISPLAY_NORMAL;
};
