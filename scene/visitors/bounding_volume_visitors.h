// Visitors that keep a visit to the parts of a model whose bounding nodes
// meet a query volume given in world space: a bounding node clear of the
// query answers false, so its subtree is skipped for the visitor and its
// sub-visitors, which do the real work on what is left. They never finish a
// visit themselves.
//
// The query is set by the owner before the visit; setupForVisit derives its
// root-space form once per visit (the collision ray may refresh a sphere's
// between triangles).
#pragma once

#include "foundation/maths/vector4.h"
#include "scene/visitors/visitor_graph_node.h"

class cHcSGBoundingBox;
class cHcSGBoundingSphere;

class cHcVisitorBounds : public cHcVisitorGraphNode
{
protected:
    using cHcVisitorGraphNode::cHcVisitorGraphNode;
};

// Queries with an axis-aligned box.
class cHcVisitorBoundingBox : public cHcVisitorBounds
{
public:
    cHcVisitorBoundingBox();

    // Sets "cHcSGBoundingSphere" and "cHcSGBoundingBox".
    static void registerDispatchTable();

    // The root-space box: the query box's eight corners carried into root
    // space and enclosed; then the sub-visitors' set-up.
    void setupForVisit(const cHcVisitorContext& context) override;

    // Overlap with the root-space box; touching counts.
    static bool visitBoundingBox(cHcVisitorBoundingBox& visitor, const cHcSGBoundingBox& node,
                                 cHcVisitorContext& context, bool& done);
    // The sphere carried into world space against the query box.
    static bool visitBoundingSphere(cHcVisitorBoundingBox& visitor, const cHcSGBoundingSphere& node,
                                    cHcVisitorContext& context, bool& done);

    // World space.
    cFxVector4 mQueryMin;
    cFxVector4 mQueryMax;
    cFxVector4 mRootMin;
    cFxVector4 mRootMax;

    static inline cHcVisitorDispatchTable* mBoundingBoxDispatchTable = nullptr;
};

// Queries with a sphere.
class cHcVisitorBoundingSphere : public cHcVisitorBounds
{
public:
    cHcVisitorBoundingSphere();

    static void registerDispatchTable();

    void setupForVisit(const cHcVisitorContext& context) override;
    // The root-space centre, radius and enclosing box from the query, alone.
    void computeRootSpaceBounds(const cHcVisitorContext& context);

    static bool visitBoundingBox(cHcVisitorBoundingSphere& visitor, const cHcSGBoundingBox& node,
                                 cHcVisitorContext& context, bool& done);
    static bool visitBoundingSphere(cHcVisitorBoundingSphere& visitor, const cHcSGBoundingSphere& node,
                                    cHcVisitorContext& context, bool& done);

    // World space.
    cFxVector4 mQueryCentre;
    float mQueryRadius = 0.0f;
    cFxVector4 mRootMin;
    cFxVector4 mRootMax;
    cFxVector4 mRootCentre;
    float mRootRadius = 0.0f;

    static inline cHcVisitorDispatchTable* mBoundingSphereDispatchTable = nullptr;
};

// Whether two axis-aligned boxes overlap on x, y and z (touching counts).
bool hcBoxesOverlap(const cFxVector4& minA, const cFxVector4& maxA, const cFxVector4& minB,
                    const cFxVector4& maxB);
