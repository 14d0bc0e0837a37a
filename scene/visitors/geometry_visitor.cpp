/*
 * Runs geometry visitors over the triangles of geometry and collision nodes. A node visit sets the
 * context's walking visitor, then walkPrimitiveSet fixes the geometry-to-world matrix and the
 * material. It walks each set's triangles through an adapter that hands them to visitFace together
 * with the context. The adapter marks mTriangleAccepted, which the node visits read to decide
 * their answer. A walk that stops early sets done. Material and collision nodes update the current
 * material, and they answer false for a collision surface the visitor ignores.
 */
#include "scene/visitors/geometry_visitor.h"

#include "render/draw/matrix_pipeline.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/material_nodes.h"
#include "scene/visitors/visitor_context.h"

namespace
{

// The walker's triangles, handed to the walking visitor with the visit's
// context; an accepted triangle marks the context.
class cContextTriangles final : public iHcTriangleVisitor
{
public:
    cContextTriangles(cHcGeometryVisitor& visitor, cHcVisitorContext& context)
        : mVisitor(visitor), mContext(context)
    {
    }

    bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cFxVector4& normal, bool& done) override
    {
        // A plain normal is wrapped as a face normal, so both entry points reach the visitor
        // through visitFace.
        return visitFace(vertices, texCoords, cHcFaceNormal(normal), done);
    }

    bool visitFace(cFxVector4* vertices, cFxVector2* texCoords, const cHcFaceNormal& face, bool& done) override
    {
        const bool accepted = mVisitor.visitFace(vertices, texCoords, mContext, face, done);
        // The flag is only set here, never cleared; walkPrimitiveSet clears it before each walk,
        // so after a walk it tells whether any triangle of that set was accepted.
        if (accepted)
            mContext.mTriangleAccepted = 1;
        return accepted;
    }

private:
    cHcGeometryVisitor& mVisitor;
    cHcVisitorContext& mContext;
};

// Whether a query ignoring `surface` hides geometry of this material. A node
// without a material matches no surface.
bool isIgnored(uint32_t surface, const cHcBaseMaterial* material)
{
    // A surface of 0 ignores nothing. Surface 4 hides a material whose collision surface ID is 4,
    // but not one whose ID is 3, and not a null material.
    return surface != 0 && material != nullptr && material->getCollisionSurfaceId() == surface;
}

} // namespace

void cHcGeometryVisitor::registerDispatchTable()
{
    mGeometryVisitorDispatchTable = createDispatchTable("cHcGeometryVisitor");
    constexpr tHcVisitFunction geometry = hcVisitEntry<&cHcGeometryVisitor::visitGeometryNode>;
    setDispatchEntry(mGeometryVisitorDispatchTable, "cHcGeometryNodeSameState", geometry);
    setDispatchEntry(mGeometryVisitorDispatchTable, "cHcGeometryNodeSameStateSkinned", geometry);
    setDispatchEntry(mGeometryVisitorDispatchTable, "cHcSGCollisionNode",
                     hcVisitEntry<&cHcGeometryVisitor::visitCollisionNode>);
    setDispatchEntry(mGeometryVisitorDispatchTable, "cHcSGNodeMaterial",
                     hcVisitEntry<&cHcGeometryVisitor::visitMaterialNode>);
}

bool cHcGeometryVisitor::visitFace(cFxVector4* vertices, cFxVector2* texCoords, cHcVisitorContext& context,
                                   const cHcFaceNormal& face, bool& done)
{
    cFxVector4 normal = face.get();
    return visitTriangle(vertices, texCoords, context, normal, done);
}

bool cHcGeometryVisitor::walkPrimitiveSet(const cHcPrimitiveSet& set, cHcVisitorContext& context)
{
    context.mTriangleAccepted = 0;
    // Every node is placed with transform 0, whatever it names itself; a
    // model without transforms stands where its root does.
    const cFxMatrix4x4& t0 = context.mTransforms != nullptr && context.mTransformCount > 0 ? context.mTransforms[0]
                                                                                           : context.mRootToWorld;
    // When the transforms leave the placement out, the placement is combined with transform 0
    // through hcMultiply.
    context.mGeometryToWorld = context.mTransformsIncludePlacement ? t0 : hcMultiply(t0, context.mPlacement);
    // The material current when the walk starts is kept for the whole set.
    context.mGeometryMaterial = context.mCurrentMaterial;
    if (canVisitInGeometrySpace())
        setupGeometrySpaceVisit(0, context.mGeometryToWorld);
    cContextTriangles triangles(*this, context);
    const bool wantTexCoords = context.mResultSet != nullptr &&
                               (context.mResultSet->mRequestFlags & cHcVisitorResultSet::kRequestTexCoords) != 0;
    return set.mData.walkTriangles(triangles, wantTexCoords);
}

bool cHcGeometryVisitor::visitGeometryNode(cHcGeometryVisitor& visitor, const cHcGeometryNode& node,
                                           cHcVisitorContext& context, bool& done)
{
    context.mWalkingVisitor = &visitor;
    bool accepted = false;
    for (int i = 0; i < node.mPrimitiveSetCount; ++i)
    {
        const cHcPrimitiveSet* set = node.getPrimitiveSet(i);
        if (set == nullptr)
            continue;
        const bool ranToEnd = visitor.walkPrimitiveSet(*set, context);
        // Acceptance is gathered across sets because each walk clears mTriangleAccepted. If two
        // sets are walked and only the first accepts a triangle, the node still answers true.
        accepted = accepted || context.mTriangleAccepted != 0;
        if (!ranToEnd)
        {
            // A walk that stops early ends the whole visit: done is set and true is returned
            // regardless of what was accepted.
            done = true;
            return true;
        }
    }
    // The answer is false when no set accepted a triangle, and also for a node with no sets.
    return accepted;
}

bool cHcGeometryVisitor::visitCollisionNode(cHcGeometryVisitor& visitor, cHcSGCollisionNode& node,
                                            cHcVisitorContext& context, bool& done)
{
    if (node.mMaterial != context.mCurrentMaterial)
    {
        // This false return comes before the walk, so none of the node's triangles are visited and
        // the current material stays unchanged.
        if (isIgnored(visitor.mIgnoredCollisionSurface, node.mMaterial))
            return false;
        context.mCurrentMaterial = node.mMaterial;
    }
    context.mWalkingVisitor = &visitor;
    const bool ranToEnd = visitor.walkPrimitiveSet(node.mPrimitiveSet, context);
    if (!ranToEnd)
    {
        done = true;
        return true;
    }
    // The answer is true only when a triangle of this node's set was accepted.
    return context.mTriangleAccepted != 0;
}

bool cHcGeometryVisitor::visitMaterialNode(cHcGeometryVisitor& visitor, cHcSGNodeMaterial& node,
                                           cHcVisitorContext& context, bool&)
{
    // The ignored material is never made current, because false is returned before the assignment.
    if (isIgnored(visitor.mIgnoredCollisionSurface, node.mMaterial))
        return false;
    context.mCurrentMaterial = node.mMaterial;
    return true;
}
