// The abstract visitor that turns a model's scene graph into a stream of
// triangles for the collision queries. It handles same-state geometry nodes
// (plain geometry nodes have no entry and are never walked), collision nodes
// and material nodes: each primitive set met is placed in world space with
// transform 0 of the visit, the query may take the set's own space, and the
// primitive-set walker hands it one triangle at a time. The material in
// effect goes with every triangle, and geometry of one collision surface can
// be ignored.
//
// A visit runs on the calling thread; the dispatch table is read-only after
// start-up.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "scene/visitors/visitor_result_set.h"

class cHcFaceNormal;
class cHcGeometryNode;
class cHcPrimitiveSet;
class cHcSGCollisionNode;
class cHcSGNodeMaterial;

class cHcGeometryVisitor : public cHcVisitorPrimitive
{
public:
    cHcGeometryVisitor() = default;

    // Made after the dispatch keys and before the collision queries, which
    // start from a copy of it.
    static void registerDispatchTable();

    // Does nothing, and does not pass the call on to sub-visitors.
    void setupForVisit(const cHcVisitorContext&) override {}

    // True when the query tests triangles in the geometry's own space.
    virtual bool canVisitInGeometrySpace() = 0;
    // The transform index and geometry-to-world matrix of the set about to
    // be walked, when canVisitInGeometrySpace() is true.
    virtual void setupGeometrySpaceVisit(int, const cFxMatrix4x4&) {}
    // Three vertices (x, y, z, 1) in the geometry's own space, their texture
    // coordinates or null, the unit face normal (w = 0); true accepts the
    // triangle, and setting done then ends the visitor's part of the visit.
    virtual bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                               cFxVector4& normal, bool& done) = 0;
    // What the walk calls, with the normal worked out only when asked for;
    // queries that need it for hits alone override this one.
    virtual bool visitFace(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                           const cHcFaceNormal& face, bool& done);
    virtual bool visitTriangleStrip(cFxVector4* vertices, int count, cHcVisitorContext& context, bool& done) = 0;

    static bool visitGeometryNode(cHcGeometryVisitor& visitor, const cHcGeometryNode& node,
                                  cHcVisitorContext& context, bool& done);
    static bool visitCollisionNode(cHcGeometryVisitor& visitor, cHcSGCollisionNode& node,
                                   cHcVisitorContext& context, bool& done);
    static bool visitMaterialNode(cHcGeometryVisitor& visitor, cHcSGNodeMaterial& node,
                                  cHcVisitorContext& context, bool& done);

    // A collision surface number as materials carry it; material and
    // collision nodes whose material has it are hidden. 0 ignores nothing.
    uint32_t mIgnoredCollisionSurface = 0;

    static inline cHcVisitorDispatchTable* mGeometryVisitorDispatchTable = nullptr;

protected:
    // Walks one primitive set for the visitor: true when the walk ran to the
    // end, false when a triangle finished the visitor.
    bool walkPrimitiveSet(const cHcPrimitiveSet& set, cHcVisitorContext& context);
};
