// The navigation mesh ("navMesh"): the "navPolygon" tables beside it in its
// list table become collision polygons, each triangle edge is linked to the
// triangle of any polygon that shares it, and the triangles can be drawn as
// a debug overlay (the "Render" switch of the debug menu's "Collision Mesh"
// folder). Nothing queries the mesh; it is built, held and drawn.
//
// Built on the worker with its level: the shared debug folder is made once,
// under the debug menu's lock.
#pragma once

#include "entities/entity.h"
#include "entities/navigation/collision_poly.h"
#include "entities/navigation/tri_list_renderer.h"
#include "render/materials/explicit_state_material.h"
#include "services/graphics/vertex.h"

namespace Script
{
class cScript;
}

namespace Entity
{

struct sFactoryData;

// The number of children of the table at `listPath` whose "cppType" is the
// string "navPolygon".
int calcNavPolygonCount(Script::cScript& script, const cFxString<char>& listPath);

class cCollisionMesh : public iEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // What the debug menu's folder shows and switches, shared by every mesh.
    struct sDebugPage
    {
        int mFolder = -1;
        cFxString<char16_t> mPolyA{u"none"};
        cFxString<char16_t> mPolyB{u"none"};
        int mCurrentTri = -1;
        bool mRender = false;
    };
    static sDebugPage& debugPage();

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // The list table is the part of the path before its first "/"; its
    // "navPolygon" children are read in Lua traversal order, which gives
    // the polygon indices.
    cCollisionMesh(const iEntityOwner& owner, Script::cScript& script, const cFxString<char>& path);

    bool update(float, float) override { return true; }
    // Only with the "Render" switch on: the 2D states reset, no texture on
    // stage 0, then the triangles (when there are any).
    void render() override;
    void renderReflected() override {}

    // Links every edge of every valid triangle to the last triangle (other
    // than its own) with the same edge in either direction.
    void computeAllEdgeAdjacencies();
    void computeEdgeAdjacency(Geometry::sEdge& edge, int poly, int tri);
    // The debug vertices and the renderer, made again from the polygons.
    void debug_createAndAddVerts();

    int getNumPolys() const { return mNumPolys; }
    Geometry::cCollisionPoly& getPoly(int i) const { return *mPolys[i]; }
    int getDebugVertCount() const { return mDebugVertCount; }
    const cVertex& getDebugVert(int i) const { return mDebugVerts[i]; }
    const cTriListRenderer<cVertex>* getDebugRenderer() const { return mDebugRenderer; }
    cHcExplicitStateMaterial& getMaterial() { return mMaterial; }

protected:
    ~cCollisionMesh() override;

private:
    void releaseDebugRenderer();

    Geometry::cCollisionPoly** mPolys = nullptr;
    int mNumPolys = 0;
    // The length of mPolys: the count of the first walk of the list.
    int mPolyCapacity = 0;
    cVertex* mDebugVerts = nullptr;
    cHcExplicitStateMaterial mMaterial;
    cTriListRenderer<cVertex>* mDebugRenderer = nullptr;
    int mDebugVertCount = -1;
};

} // namespace Entity
