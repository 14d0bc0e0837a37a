// Draw statistics and debug colouring: with a colouring mode on, geometry
// nodes draw each primitive set as one flat-coloured primitive whose colour
// tells its set, its node or its material apart; four tables keyed by an
// object's address keep per-object records, and 1,024 counters. Nothing in
// the program switches a mode on or adds a record; the start-up creates the
// one instance and the draw shutdown frees its records.
//
// Main thread only, as all drawing.
#pragma once

#include <cstdint>

#include "foundation/containers/hash_table.h"
#include "render/draw/colour.h"

class cHcPrimitiveSet;

// The hash of an address key.
int pointerHashFunction(const void* const& key);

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
    static constexpr int kTableBuckets = 256;

    // The per-object records. What they collect is for the tool that fills
    // them; nothing in the program does.
    struct cPrimitiveSetData
    {
        uint32_t mCount = 0;
    };
    struct cGeometryNodeData
    {
        uint32_t mCount = 0;
    };
    struct cMaterialData
    {
        uint32_t mCount = 0;
    };
    struct cTextureData
    {
        uint32_t mCount = 0;
    };
    // Records under the address of their object; a record and its node come
    // from the table's heap.
    template <class tRecord>
    using tRecordTable =
        cFxUnintrusiveFixedHashTable<tRecord*, const void*, &pointerHashFunction, kTableBuckets>;

    // Creates the one instance on first use.
    static cHcDrawStatistics& getIt();
    // Removes every record of the primitive-set, geometry-node and texture
    // tables and frees it, and its node, to its table's heap.
    void freePrimitiveSets();

    tRecordTable<cPrimitiveSetData>& getPrimitiveSetTable() { return mPrimitiveSets; }
    tRecordTable<cGeometryNodeData>& getGeometryNodeTable() { return mGeometryNodes; }
    tRecordTable<cMaterialData>& getMaterialTable() { return mMaterials; }
    tRecordTable<cTextureData>& getTextureTable() { return mTextures; }
    const uint32_t* getCounters() const { return mCounters; }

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
    // Each table takes the main heap.
    cHcDrawStatistics();

    const void* mCurrentNode = nullptr;
    tRecordTable<cPrimitiveSetData> mPrimitiveSets;
    tRecordTable<cGeometryNodeData> mGeometryNodes;
    tRecordTable<cMaterialData> mMaterials;
    tRecordTable<cTextureData> mTextures;
    uint32_t mCounters[kCounterCount];
    int mColouringMode = DISPLAY_NORMAL;
};
