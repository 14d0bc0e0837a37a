/*
 * Fills result-set records for the finder visitors. Each finder's createNewResult clears a new
 * record and reports the record's size. Visit functions add records through the context's result
 * set and check it for null first. The level-of-detail selector finder keeps one node. The
 * named-object finder keeps a geometry node for each matched name, along with the material current
 * at that node and the blend-transforms node seen most recently.
 */
#include "scene/visitors/finders.h"

#include "render/geometry/named_geometry_object.h"
#include "scene/geometry/blend_transforms_node.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/visitors/visitor_context.h"

namespace
{

unsigned int initNodeResult(void* record)
{
    if (record != nullptr)
    {
        auto* result = static_cast<sHcNodeResult*>(record);
        result->mFlags = 0;
        result->mNode = nullptr;
    }
    return sizeof(sHcNodeResult);
}

} // namespace

// ---------------------------------------------------------------------------
// Level-of-detail selector
// ---------------------------------------------------------------------------

cHcVisitorFindLODSelector::cHcVisitorFindLODSelector() : cHcVisitorPrimitive(mLodSelectorDispatchTable) {}

cHcVisitorFindLODSelector::cHcVisitorFindLODSelector(const cHcGeometryLODController* controller)
    : cHcVisitorPrimitive(mLodSelectorDispatchTable), mLODController(controller)
{
}

void cHcVisitorFindLODSelector::registerDispatchTable()
{
    mLodSelectorDispatchTable = createDispatchTable("cHcVisitorFindLODSelector");
    setDispatchEntry(mLodSelectorDispatchTable, "cHcSGNodeLODSelector",
                     hcVisitEntry<&cHcVisitorFindLODSelector::visitLODSelector>);
}

unsigned int cHcVisitorFindLODSelector::createNewResult(void* record) const
{
    return initNodeResult(record);
}

bool cHcVisitorFindLODSelector::visitLODSelector(cHcVisitorFindLODSelector& finder, cHcSGNodeLODSelector& node,
                                                 cHcVisitorContext& context, bool&)
{
    // A record already present means this finder has matched before, so later selectors of the
    // same controller are passed by and only the first one is kept.
    if (node.mLODController == finder.mLODController && context.mResultSet != nullptr &&
        context.mResultSet->findResult(&finder) == nullptr)
    {
        if (auto* record = static_cast<sHcNodeResult*>(context.mResultSet->addNew(&finder)))
            record->mNode = &node;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Level-of-detail bounds
// ---------------------------------------------------------------------------

cHcVisitorFindLODBounds::cHcVisitorFindLODBounds() : cHcVisitorPrimitive(mPrimSetFinderDispatchTable) {}

cHcVisitorFindLODBounds::cHcVisitorFindLODBounds(int controller, int lod, const cHcGeometry* geometry)
    : cHcVisitorPrimitive(mPrimSetFinderDispatchTable), mControllerIndex(controller), mLODIndex(lod),
      mGeometry(geometry)
{
}

unsigned int cHcVisitorFindLODBounds::createNewResult(void* record) const
{
    return initNodeResult(record);
}

// ---------------------------------------------------------------------------
// Named objects
// ---------------------------------------------------------------------------

cHcNamedObjectFinder::cHcNamedObjectFinder(uint32_t count, const cFxName<char>* names)
    : cHcVisitorPrimitive(mNamedObjectFinderDispatchTable), mNameCount(names != nullptr ? count : 0),
      mNames(names)
{
}

void cHcNamedObjectFinder::registerDispatchTable()
{
    mNamedObjectFinderDispatchTable = createDispatchTable("cHcNamedObjectFinder");
    constexpr tHcVisitFunction geometry = hcVisitEntry<&cHcNamedObjectFinder::visitGeometryNode>;
    setDispatchEntry(mNamedObjectFinderDispatchTable, "cHcGeometryNode", geometry);
    setDispatchEntry(mNamedObjectFinderDispatchTable, "cHcGeometryNodeSameState", geometry);
    setDispatchEntry(mNamedObjectFinderDispatchTable, "cHcGeometryNodeSameStateSkinned", geometry);
    setDispatchEntry(mNamedObjectFinderDispatchTable, "cHcSGNodeBlendTransforms",
                     hcVisitEntry<&cHcNamedObjectFinder::visitBlendTransformNode>);
}

unsigned int cHcNamedObjectFinder::createNewResult(void* record) const
{
    // Unlike initNodeResult, this also clears the material and blend-transforms pointers.
    if (record != nullptr)
    {
        auto* result = static_cast<sHcNamedObjectResult*>(record);
        result->mFlags = 0;
        result->mNode = nullptr;
        result->mMaterial = nullptr;
        result->mBlendTransforms = nullptr;
    }
    return sizeof(sHcNamedObjectResult);
}

bool cHcNamedObjectFinder::visitGeometryNode(cHcNamedObjectFinder& finder, cHcGeometryNode& node,
                                             cHcVisitorContext& context, bool&)
{
    if (node.mNamedObject == nullptr || context.mResultSet == nullptr)
        return true;
    const cFxName<char> name = node.mNamedObject->getName();
    // A name listed twice adds two records for the same node, one for each match.
    for (uint32_t i = 0; i < finder.mNameCount; ++i)
    {
        if (!(finder.mNames[i] == name))
            continue;
        auto* record = static_cast<sHcNamedObjectResult*>(context.mResultSet->addNew(&finder));
        // A full set takes nothing more.
        if (record == nullptr)
            return true;
        record->mNode = &node;
        // The material is read at the moment of the match, so later changes to the context's
        // material do not affect the record.
        record->mMaterial = context.mCurrentMaterial;
        record->mBlendTransforms = finder.mBlendTransforms;
    }
    return true;
}

bool cHcNamedObjectFinder::visitBlendTransformNode(cHcNamedObjectFinder& finder, cHcSGNodeBlendTransforms& node,
                                                   cHcVisitorContext&, bool&)
{
    // Each such node overwrites the pointer, so a record takes whichever one came last in walk
    // order.
    finder.mBlendTransforms = &node;
    return true;
}
