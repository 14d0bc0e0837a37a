// The collision shape every coop of the herding game shares: one circle,
// twenty vertices, the axis-parallel walls that stop a chicken's step, and
// a byte stream of solid areas that push a chicken out. Coordinates are
// relative to a coop's collision origin (its "coopBounds" corner).
//
// Area stream: areas one after another, ended by a 0 byte. An area is a
// header byte (bit 7: a door area, which a chicken inside the coop ignores;
// bits 0 to 6: its edge count n) and n + 1 vertex bytes walking a closed loop
// (the last repeats the first). A vertex byte holds the vertex index in bits
// 0 to 5 and the flags of the edge that starts there: bit 6 inner (only
// chickens inside the coop are pushed by it), bit 7 open (pushes nobody).
#pragma once

#include <cstdint>

namespace Entity
{

struct sCoopCircle
{
    float mX;
    float mY;
    float mRadius;
};

struct sCoopVertex
{
    float mX;
    float mY;
};

// Kinds 0 to 3: a wall at x = start x stopping steps towards −x, at y =
// start y stopping steps towards −y, at x stopping steps towards +x, at y
// stopping steps towards +y.
struct sCoopEdge
{
    uint8_t mStart;
    uint8_t mEnd;
    uint8_t mKind;
};

struct sCoopGeom
{
    const sCoopCircle* mCircles;
    const sCoopVertex* mVertices;
    const sCoopEdge* mEdges;
    const uint8_t* mAreas;
    int32_t mNumCircles;
    int32_t mNumEdges;
};

// The built-in coop shape.
extern const sCoopGeom g_Geom;

inline constexpr uint8_t kCoopDoorArea = 0x80;
inline constexpr uint8_t kCoopInnerEdge = 0x40;
inline constexpr uint8_t kCoopOpenEdge = 0x80;
inline constexpr uint8_t kCoopVertexMask = 0x3F;

// One area of the stream: its door flag, its edge count and its n + 1
// vertex bytes.
struct sCoopArea
{
    bool mDoor;
    int mEdgeCount;
    const uint8_t* mVertexBytes;
};

// Walks the areas of a stream in order.
class cCoopAreaReader
{
public:
    explicit cCoopAreaReader(const uint8_t* stream) : mNext(stream) {}

    // The next area; false at the terminating 0 byte.
    bool next(sCoopArea& area)
    {
        const uint8_t header = *mNext;
        if (header == 0)
            return false;
        area.mDoor = (header & kCoopDoorArea) != 0;
        area.mEdgeCount = header & 0x7F;
        area.mVertexBytes = mNext + 1;
        mNext += area.mEdgeCount + 2;
        return true;
    }

private:
    const uint8_t* mNext;
};

} // namespace Entity
