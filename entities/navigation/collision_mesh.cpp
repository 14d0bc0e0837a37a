/*
 * Builds a navigation collision mesh from the nav polygon tables of the entity's list. It counts
 * the children whose "cppType" is "navPolygon" and allocates that many polygons on the undecided
 * heap. It then links each edge of a valid triangle to the other triangle that shares it. For
 * debugging it fills a triangle list with the valid triangles of drawn polygons, corners coloured
 * red, green and blue. That list is drawn only while the shared debug page's "Render" modifier is
 * set. The page is one static for all meshes, and its menu folder is added once.
 */
#include "entities/navigation/collision_mesh.h"

#include <new>

#include "entities/factory.h"
#include "foundation/debug/debug_stream.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "render/shaders/shader.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

namespace
{
// Debug triangles are raised by this much in y above the polygon corners.
constexpr float kDebugLift = 0.05f;
constexpr cFxVector4 kUp(0.0f, 1.0f, 0.0f, 0.0f);
constexpr cFxVector4 kCornerColours[3] = {cFxVector4(1.0f, 0.0f, 0.0f, 1.0f), cFxVector4(0.0f, 1.0f, 0.0f, 1.0f),
                                      cFxVector4(0.0f, 0.0f, 1.0f, 1.0f)};

bool isNavPolygon(Script::cScript& script, const cFxString<char>& childPath)
{
    cFxString<char> cppType;
    // A number reads as text too, but never as this one.
    return script.tryReadString(childPath, "cppType", cppType) && cppType == "navPolygon";
}

// The list table: the full name up to its first "/".
cFxString<char> listTableOf(const cFxString<char>& path)
{
    const char* text = path.getCStr();
    int length = 0;
    // A path with no "/" is its own list table.
    while (text[length] != '\0' && text[length] != '/')
        ++length;
    return cFxString<char>(text, length);
}

bool sameEdge(const Geometry::sEdge& a, const Geometry::sEdge& b)
{
    // Edges match only when their end points are equal, in either direction.
    return (a.mStart == b.mStart && a.mEnd == b.mEnd) || (a.mEnd == b.mStart && a.mStart == b.mEnd);
}

// The first time a mesh is built, the shared folder goes on the rendering
// page. Meshes are built on the worker while the main thread may register
// its own items: the check and the registrations are one step under the
// menu's lock.
void addDebugFolder()
{
    Debug::cMenuLock lock;
    cCollisionMesh::sDebugPage& page = cCollisionMesh::debugPage();
    // A folder already added returns early, so later meshes register nothing more.
    if (page.mFolder != -1)
        return;
    page.mFolder = Debug::menuAddFolder(Debug::getRenderingPage(), cFxString<char16_t>(u"Collision Mesh"), true);
    Debug::menuAddDisplay(page.mFolder, cFxString<char16_t>(u"A Current poly"), page.mPolyA, true);
    Debug::menuAddDisplay(page.mFolder, cFxString<char16_t>(u"B Current poly"), page.mPolyB, true);
    Debug::menuAddDisplay(page.mFolder, cFxString<char16_t>(u"B Current tri"), page.mCurrentTri, true);
    Debug::menuAddModifier(page.mFolder, cFxString<char16_t>(u"Render"), page.mRender, true);
}
} // namespace

// Counts only direct children of the list table. Children without a "cppType", or with another
// one, are skipped.
int calcNavPolygonCount(Script::cScript& script, const cFxString<char>& listPath)
{
    int count = 0;
    const int children = script.getChildCount(listPath);
    for (int i = 0; i < children; ++i)
    {
        if (isNavPolygon(script, listPath + "/" + script.getChildName(listPath, i)))
            ++count;
    }
    return count;
}

cCollisionMesh::sDebugPage& cCollisionMesh::debugPage()
{
    // A function-local static: one page shared by all meshes, created on first use.
    static sDebugPage page;
    return page;
}

iEntity* cCollisionMesh::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                       sFactoryData*)
{
    return create<cCollisionMesh>(nullptr, owner, script, path);
}

cCollisionMesh::cCollisionMesh(const iEntityOwner& owner, Script::cScript& script, const cFxString<char>& path)
    : iEntity(owner, Type, cFxString<char16_t>(path), nullptr)
{
    const cFxString<char> list = listTableOf(path);
    const int count = calcNavPolygonCount(script, list);
    cFxMemoryHeap& heap = *Mem::undecided;
    if (count > 0)
        mPolys = static_cast<Geometry::cCollisionPoly**>(
            heap.alloc(static_cast<int>(sizeof(Geometry::cCollisionPoly*)) * count));
    if (mPolys != nullptr)
        mPolyCapacity = count;
    // Walked again in the same order; a table the script changed in between
    // cannot add more than the count.
    const int children = script.getChildCount(list);
    // Stops early if the array was not allocated or the count is reached.
    for (int i = 0; i < children && mPolys != nullptr && mNumPolys < count; ++i)
    {
        const cFxString<char> child = list + "/" + script.getChildName(list, i);
        if (!isNavPolygon(script, child))
            continue;
        void* block = heap.alloc(static_cast<int>(sizeof(Geometry::cCollisionPoly)));
        // A failed polygon allocation ends the build with the polygons made so far.
        if (block == nullptr)
            break;
        // Each polygon is built in place. The destructor undoes this with an explicit destructor
        // call and a free of the same size.
        mPolys[mNumPolys++] = new (block) Geometry::cCollisionPoly(script, child);
    }
    // Adjacency needs every polygon in place, so it runs after the whole build.
    computeAllEdgeAdjacencies();

    mMaterial.setShader(cHcShader::find(cFxName<char>("PrelitSingle")));
    mMaterial.setVertexType(&cVertex::getVertexType());
    mMaterial.setDiffuseAsVec(cFxVector4(1.0f, 1.0f, 1.0f, 1.0f));
    mMaterial.setAmbientAsVec(cFxVector4(1.0f, 1.0f, 1.0f, 1.0f));
    mMaterial.setSpecularPower(0.0f);
    mMaterial.setBackFaceCulled(false);
    mMaterial.setFrameAlphaMode(cHcExplicitStateMaterial::ALPHA_MODE_ADD);

    addDebugFolder();
    debug_createAndAddVerts();
    script.tryReadInt(path, "renderPriority", mRenderPriority);
}

cCollisionMesh::~cCollisionMesh()
{
    cFxMemoryHeap& heap = *Mem::undecided;
    for (int i = 0; i < mNumPolys; ++i)
    {
        mPolys[i]->~cCollisionPoly();
        heap.free(mPolys[i], static_cast<int>(sizeof(Geometry::cCollisionPoly)));
    }
    if (mPolys != nullptr)
        heap.free(mPolys, static_cast<int>(sizeof(Geometry::cCollisionPoly*)) * mPolyCapacity);
    mPolys = nullptr;
    mNumPolys = 0;
    releaseDebugRenderer();
    delete[] mDebugVerts;
    mDebugVerts = nullptr;
    mDebugVertCount = -1;
}

void cCollisionMesh::computeAllEdgeAdjacencies()
{
    // Each valid triangle's edges are compared with every edge of every other valid triangle, so
    // the cost grows with the square of the triangle count.
    for (int p = 0; p < mNumPolys; ++p)
    {
        Geometry::cCollisionPoly& poly = *mPolys[p];
        for (int t = 0; t < poly.getNumTris(); ++t)
        {
            Geometry::sTri& tri = poly.getTri(t);
            if (!tri.mIsValid)
                continue;
            for (Geometry::sEdge& edge : tri.mEdges)
                computeEdgeAdjacency(edge, p, t);
        }
    }
}

void cCollisionMesh::computeEdgeAdjacency(Geometry::sEdge& edge, int poly, int tri)
{
    for (int p2 = 0; p2 < mNumPolys; ++p2)
    {
        const Geometry::cCollisionPoly& other = *mPolys[p2];
        for (int t2 = 0; t2 < other.getNumTris(); ++t2)
        {
            const Geometry::sTri& candidate = other.getTri(t2);
            if ((p2 == poly && t2 == tri) || !candidate.mIsValid)
                continue;
            for (const Geometry::sEdge& edge2 : candidate.mEdges)
            {
                // There is no break: when several triangles share an edge, the last one found is
                // the one recorded.
                if (sameEdge(edge, edge2))
                {
                    edge.mAdjacentPoly = p2;
                    edge.mAdjacentTri = t2;
                }
            }
        }
    }
}

void cCollisionMesh::releaseDebugRenderer()
{
    if (mDebugRenderer == nullptr)
        return;
    mDebugRenderer->tidyup();
    mDebugRenderer->~cTriListRenderer<cVertex>();
    // Undoes debug_createAndAddVerts in reverse: tidy, destroy, then free with the same size.
    Mem::undecided->free(mDebugRenderer, static_cast<int>(sizeof(cTriListRenderer<cVertex>)));
    mDebugRenderer = nullptr;
}

void cCollisionMesh::debug_createAndAddVerts()
{
    int triangles = 0;
    for (int p = 0; p < mNumPolys; ++p)
        triangles += mPolys[p]->getNumTris();
    // Room for three vertices per triangle. The count includes invalid triangles and those of
    // polygons not drawn, though only drawn valid ones are written. For example, two polygons of
    // four triangles each, one of them not drawn, size 24 vertices and write 12.
    mDebugVertCount = 3 * triangles;
    delete[] mDebugVerts;
    mDebugVerts = new cVertex[static_cast<size_t>(mDebugVertCount)];
    // Any earlier renderer is released first, so running this again rebuilds the debug list.
    releaseDebugRenderer();
    // The heap the renderer was meant to come from is never configured.
    if (void* block = Mem::undecided->alloc(static_cast<int>(sizeof(cTriListRenderer<cVertex>))))
        mDebugRenderer = new (block)
            cTriListRenderer<cVertex>(static_cast<unsigned int>(mDebugVertCount), &mMaterial, false);
    // If the allocation failed, the vertex array is still filled, but render draws nothing.
    if (mDebugRenderer != nullptr)
        mDebugRenderer->begin();
    int written = 0;
    for (int p = 0; p < mNumPolys; ++p)
    {
        const Geometry::cCollisionPoly& poly = *mPolys[p];
        if (!poly.getDebugDraw())
            continue;
        for (int t = 0; t < poly.getNumTris(); ++t)
        {
            const Geometry::sTri& tri = poly.getTri(t);
            if (!tri.mIsValid)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                const Geometry::sEdge& edge = tri.mEdges[k];
                // Each edge gives the end point it does not share with the next edge. With edges
                // AB, BC and CA this yields A, B and C in order, whichever way each edge runs.
                const Geometry::sEdge& next = tri.mEdges[(k + 1) % 3];
                const bool startShared = edge.mStart == next.mStart || edge.mStart == next.mEnd;
                const cFxVector4& point = startShared ? edge.mEnd : edge.mStart;
                // The normal points up with no texture coordinates, and corner k takes colour k.
                const cVertex vertex(cFxVector4(point.x, point.y + kDebugLift, point.z, 1.0f), kUp,
                                     kCornerColours[k], cFxVector2(0.0f, 0.0f), cFxVector2(0.0f, 0.0f));
                mDebugVerts[written++] = vertex;
                if (mDebugRenderer != nullptr)
                    mDebugRenderer->addVertex(vertex);
            }
        }
    }
    if (mDebugRenderer != nullptr)
        mDebugRenderer->end();
}

void cCollisionMesh::render()
{
    // The shared "Render" modifier switches the drawing for every mesh at once.
    if (!debugPage().mRender)
        return;
    Graphics::resetRenderStates();
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    // No texture is bound at slot 0 for the debug draw.
    draw.setTexture(nullptr, 0);
    if (mDebugRenderer != nullptr)
        mDebugRenderer->draw(draw);
}

} // namespace Entity
