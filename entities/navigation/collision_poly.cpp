/*
 * Turns a "navPolygon" table into a cCollisionPoly. The vertices are read into a temporary array,
 * which feeds the height range, the outline edges and each triangle's corners, and the array is
 * dropped when construction ends. Triangles that fail the index check are flagged, not removed, so
 * triangle t still matches "triangles/[t]" in the table.
 */
#include "entities/navigation/collision_poly.h"

#include <vector>

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"

namespace Geometry
{

namespace
{
// The three numbers of the array at `path` ([0], [1], [2]); absent or
// mistyped ones stay 0.
template <class T> void readTriple(const Script::cScript& script, const cFxString<char>& path, T (&out)[3])
{
    // The elements are addressed as the keys "[0]", "[1]" and "[2]" under the same path.
    for (int k = 0; k < 3; ++k)
        script.tryReadFloat(path, cFxString<char>::format("[%d]", k), out[k]);
}

// The field as a 16-bit string, widened character by character; empty when
// absent or not a string.
cFxString<char16_t> readText(const Script::cScript& script, const cFxString<char>& path, const char* key)
{
    cFxString<char> text;
    script.tryReadString(path, key, text);
    return cFxString<char16_t>(text);
}
} // namespace

int stringToSoundEffectEnum(const cFxString<char16_t>& text)
{
    if (text == cFxString<char16_t>(u"Wood"))
        return kSoundWood;
    if (text == cFxString<char16_t>(u"Metal"))
        return kSoundMetal;
    if (text == cFxString<char16_t>(u"Grass"))
        return kSoundGrass;
    return kSoundOther;
}

int stringToFrictionEnum(const cFxString<char16_t>& text)
{
    if (text == cFxString<char16_t>(u"Half Speed"))
        return kHalfSpeed;
    if (text == cFxString<char16_t>(u"Quarter Speed"))
        return kQuarterSpeed;
    return kFullSpeed;
}

cCollisionPoly::cCollisionPoly(Script::cScript& script, const cFxString<char>& path) : mName(path)
{
    // The child count of "vertices" fixes the edge count and the triangle count. An entry with
    // missing coordinates still counts and reads as (0, 0, 0).
    const int n = script.getChildCount(path + "/vertices");
    mSoundProperty = stringToSoundEffectEnum(readText(script, path, "soundProperty"));
    mSpeedModifier = stringToFrictionEnum(readText(script, path, "speedModifier"));
    // Scaled only after a complete read, so 255 becomes 1.0 and 128 about 0.502. Otherwise mColour
    // keeps its default.
    if (script.tryReadRgba(path, "colour", mColour))
        mColour = mColour * (1.0f / 255.0f);

    std::vector<cFxVector4> vertices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float xyz[3] = {};
        readTriple(script, cFxString<char>::format("%s/vertices/[%d]", path.getCStr(), i), xyz);
        vertices[static_cast<size_t>(i)] = cFxVector4(xyz[0], xyz[1], xyz[2], 1.0f);
    }
    // With no vertices, both heights stay 0.
    if (n > 0)
    {
        mHighestY = mLowestY = vertices[0].y;
        for (const cFxVector4& v : vertices)
        {
            if (v.y > mHighestY)
                mHighestY = v.y;
            if (v.y < mLowestY)
                mLowestY = v.y;
        }
    }

    mNumVerts = n;
    // With n = 0 this is an empty array, which the destructor's delete[] still accepts.
    mEdges = new sEdge[static_cast<size_t>(n)];
    createEdgesFromVerts(vertices.data(), mEdges, n);

    // A polygon of fewer than three vertices has no triangles.
    mNumTris = n >= 3 ? n - 2 : 0;
    mTris = new sTri[static_cast<size_t>(mNumTris)];
    for (int t = 0; t < mNumTris; ++t)
    {
        const cFxString<char> triPath = cFxString<char>::format("%s/triangles/[%d]", path.getCStr(), t);
        // The -1 defaults make a missing entry fail the range check below: a triangle array with
        // only two numbers leaves index[2] at -1 and is flagged.
        float index[3] = {-1.0f, -1.0f, -1.0f};
        readTriple(script, triPath, index);
        cFxVector4 corners[3];
        for (int k = 0; k < 3; ++k)
        {
            // Read as an int (truncated) once it is known to fit: the
            // comparison also turns NaN away.
            const float i = index[k];
            // With n = 4, the value 3.9 passes and reads vertex 3, and -0.5 passes and truncates
            // to vertex 0. The values 4 and -1 are turned away.
            if (!(i > -1.0f && i < static_cast<float>(n)))
            {
                // The break leaves the later corners unread. The flag alone keeps this triangle
                // out of the edge building below.
                mTris[t].mIsValid = false;
                break;
            }
            corners[k] = vertices[static_cast<size_t>(static_cast<int>(i))];
        }
        if (!mTris[t].mIsValid)
        {
            cDebugStream::outputString("Collision mesh: %s names a vertex outside 0 to %d; the triangle is left out\n",
                                       triPath.getCStr(), n - 1);
            continue;
        }
        createEdgesFromVerts(corners, mTris[t].mEdges, 3);
    }
}

cCollisionPoly::~cCollisionPoly()
{
    delete[] mTris;
    delete[] mEdges;
}

// Ordering by x, then z, gives a segment the same start and end whichever way it was walked:
// (2,0,5)→(1,0,5) and (1,0,5)→(2,0,5) both start at (1,0,5).
void cCollisionPoly::createEdgesFromVerts(const cFxVector4* vertices, sEdge* edges, int count) const
{
    for (int i = 0; i < count; ++i)
    {
        const cFxVector4& a = vertices[i];
        // The modulo closes the loop, so with count 3 the last edge joins vertex 2 back to vertex
        // 0.
        const cFxVector4& b = vertices[(i + 1) % count];
        sEdge& edge = edges[i];
        if (a.x != b.x)
        {
            const bool aFirst = a.x < b.x;
            edge.mStart = aFirst ? a : b;
            edge.mEnd = aFirst ? b : a;
        }
        else if (a.z != b.z)
        {
            const bool aFirst = a.z < b.z;
            edge.mStart = aFirst ? a : b;
            edge.mEnd = aFirst ? b : a;
        }
    }
}

} // namespace Geometry
