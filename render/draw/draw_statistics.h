// Draw statistics and debug colouring: with a colouring mode on, geometry
// nodes draw each primitive set as one flat-coloured primitive whose colour
// tells its set, its node or its material apart. Nothing in the program
// switches a mode on; the start-up creates the one instance and the draw
// shutdown frees its records.
//
// Main thread only, as all drawing.
#pragma once

#include <cstdint>

#include "render/draw/colour.h"

class cHcPrimitiveSet;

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
    static constexpr int kCounterCount = 1024;

    // Creates the one instance on first use.
    static cHcDrawStatistics& getIt();
    // Frees the per-object records (none are kept: nothing adds any).
    void freePrimitiveSets();

    // 0 (DISPLAY_NORMAL): models draw as they are, and the statistics are
    // never asked to draw; anything else: geometry nodes draw through them.
    int getColouringMode() const { return mColouringMode; }
    void setColouringMode(int mode) { mColouringMode = mode; }

    // The node whose sets are drawn next (the key of DISPLAY_NODES).
    void beginDrawNode(const void* node) { mCurrentNode = node; }
    void drawModifiedPrimitiveSet(const cHcPrimitiveSet* set) { drawStripPrimitiveSet(set); }
    // The set's first primitive in its key colour: positions and one colour
    // sent directly, no texture, no lighting.
    void drawStripPrimitiveSet(const cHcPrimitiveSet* set);
    // The colour of a key: equal keys, equal colours.
    static cHcColour keyColour(uint32_t key);

    // Test support: the sets drawn through the statistics since start-up.
    int mStripsDrawn = 0;

private:
    cHcDrawStatistics() = default;

    const void* mCurrentNode = nullptr;
    uint32_t mCounters[kCounterCount] = {};
    int mColouringMode = DISPLAY_NORMAL;
};
