// One polygon of a navigation mesh, built from a "navPolygon" Lua table: its
// outline edges, its triangles (vertex count - 2 of them), the sound and
// speed of walking on it, a colour and its height range. The vertices
// themselves are not kept; edges hold copies of their endpoints.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

namespace Script
{
class cScript;
}

namespace Geometry
{

// Endpoints are ordered: start has the smaller x, or with equal x the
// smaller z. An edge whose endpoints share x and z keeps zero endpoints, so
// all such edges of a mesh are equal.
struct sEdge
{
    cFxVector4 mStart;
    cFxVector4 mEnd;
    // The triangle on the other side (polygon and triangle index), -1 for none.
    int mAdjacentPoly = -1;
    int mAdjacentTri = -1;
};

// Edges from corner 0 to 1, 1 to 2 and 2 to 0.
struct sTri
{
    sEdge mEdges[3];
    // False when one of its vertex indices lies outside the polygon: such a
    // triangle keeps new edges and takes no part in linking or drawing.
    bool mIsValid = true;
};

enum eSoundEffect : int
{
    kSoundMetal = 0,
    kSoundWood = 1,
    kSoundGrass = 2,
    kSoundOther = 3,
};

enum eFriction : int
{
    kFullSpeed = 0,
    kHalfSpeed = 1,
    kQuarterSpeed = 2,
};

// Exact, case-sensitive: "Wood", "Metal", "Grass", anything else kSoundOther.
int stringToSoundEffectEnum(const cFxString<char16_t>& text);
// "Full Speed", "Half Speed", "Quarter Speed", anything else kFullSpeed.
int stringToFrictionEnum(const cFxString<char16_t>& text);

class cCollisionPoly
{
public:
    // Reads the table at `path`: "vertices" (one {x, y, z} array per vertex),
    // "triangles" (vertex count - 2 arrays of three indices from 0; further
    // entries ignored), "soundProperty", "speedModifier" and "colour" (r, g,
    // b, a from 0 to 255, all four or none). Values of the wrong type read as
    // absent; a triangle naming a vertex the polygon lacks is reported once
    // on the debug stream and left out.
    cCollisionPoly(Script::cScript& script, const cFxString<char>& path);
    ~cCollisionPoly();
    cCollisionPoly(const cCollisionPoly&) = delete;
    cCollisionPoly& operator=(const cCollisionPoly&) = delete;

    // Edge i joins vertex i and vertex (i + 1) mod count.
    void createEdgesFromVerts(const cFxVector4* vertices, sEdge* edges, int count) const;

    int getSoundProperty() const { return mSoundProperty; }
    int getSpeedModifier() const { return mSpeedModifier; }
    const cFxString<char>& getName() const { return mName; }
    int getNumVerts() const { return mNumVerts; }
    const sEdge& getOutlineEdge(int i) const { return mEdges[i]; }
    int getNumTris() const { return mNumTris; }
    sTri& getTri(int i) { return mTris[i]; }
    const sTri& getTri(int i) const { return mTris[i]; }
    const cFxVector4& getColour() const { return mColour; }
    float getHighestY() const { return mHighestY; }
    float getLowestY() const { return mLowestY; }
    bool getDebugDraw() const { return mDebugDraw; }

private:
    int mSoundProperty = kSoundOther;
    int mSpeedModifier = kFullSpeed;
    cFxString<char> mName;
    sEdge* mEdges = nullptr;
    int mNumVerts = 0;
    sTri* mTris = nullptr;
    int mNumTris = 0;
    cFxVector4 mColour;
    float mHighestY = 0.0f;
    float mLowestY = 0.0f;
    bool mDebugDraw = true;
};

} // namespace Geometry
