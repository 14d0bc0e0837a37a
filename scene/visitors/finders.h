// Visitors that look things up in a model's scene graph instead of testing
// geometry: the level-of-detail selector of one controller, the geometry
// nodes that carry given names, and a level-of-detail bounds finder that has
// no visit functions (its table is never built, so it passes every node by
// and records nothing). None of them finishes a visit.
//
// Finders are made for one visit on their users' stacks and read back
// through the result set.
#pragma once

#include <cstdint>

#include "foundation/text/name.h"
#include "scene/visitors/visitor_result_set.h"

class cHcBaseMaterial;
class cHcGeometry;
class cHcGeometryLODController;
class cHcGeometryNode;
class cHcSGNodeBlendTransforms;
class cHcSGNodeLODSelector;
class cHcSceneGraphNode;

// The record of both level-of-detail finders.
struct sHcNodeResult
{
    uint32_t mFlags;
    uint32_t mUserWord;
    cHcSceneGraphNode* mNode;
};
static_assert(hcFitsResultSlot<sHcNodeResult>());

struct sHcNamedObjectResult
{
    uint32_t mFlags;
    uint32_t mUserWord;
    cHcGeometryNode* mNode;
    // The current material at the node, possibly null.
    cHcBaseMaterial* mMaterial;
    // The blend-transforms node most recently visited, possibly null.
    cHcSGNodeBlendTransforms* mBlendTransforms;
};
static_assert(hcFitsResultSlot<sHcNamedObjectResult>());

class cHcVisitorFindLODSelector : public cHcVisitorPrimitive
{
public:
    // For the type registry only: the controller is left unset.
    cHcVisitorFindLODSelector();
    explicit cHcVisitorFindLODSelector(const cHcGeometryLODController* controller);

    // Run last of the start-up registrations: "cHcSGNodeLODSelector".
    static void registerDispatchTable();

    void setupForVisit(const cHcVisitorContext&) override {}
    unsigned int createNewResult(void* record) const override;

    // Records the first selector of the controller; always goes on below.
    static bool visitLODSelector(cHcVisitorFindLODSelector& finder, cHcSGNodeLODSelector& node,
                                 cHcVisitorContext& context, bool& done);

    const cHcGeometryLODController* mLODController = nullptr;

    static inline cHcVisitorDispatchTable* mLodSelectorDispatchTable = nullptr;
};

class cHcVisitorFindLODBounds : public cHcVisitorPrimitive
{
public:
    cHcVisitorFindLODBounds();
    cHcVisitorFindLODBounds(int controller, int lod, const cHcGeometry* geometry);

    void setupForVisit(const cHcVisitorContext&) override {}
    unsigned int createNewResult(void* record) const override;

    int mControllerIndex = -1;
    int mLODIndex = -1;
    const cHcGeometry* mGeometry = nullptr;

    // Never created: stays null.
    static inline cHcVisitorDispatchTable* mPrimSetFinderDispatchTable = nullptr;
};

class cHcNamedObjectFinder : public cHcVisitorPrimitive
{
public:
    // Looks for `count` names (interned: they compare by identity), which
    // must outlive the visit. Its result set needs a slot for every match.
    cHcNamedObjectFinder(uint32_t count = 0, const cFxName<char>* names = nullptr);

    // Run after the collision primitives': the three geometry node classes
    // and "cHcSGNodeBlendTransforms".
    static void registerDispatchTable();

    void setupForVisit(const cHcVisitorContext&) override {}
    unsigned int createNewResult(void* record) const override;

    // One record per listed name the node's named object carries.
    static bool visitGeometryNode(cHcNamedObjectFinder& finder, cHcGeometryNode& node,
                                  cHcVisitorContext& context, bool& done);
    // Remembers the node; nothing forgets it when the walk leaves its subtree.
    static bool visitBlendTransformNode(cHcNamedObjectFinder& finder, cHcSGNodeBlendTransforms& node,
                                        cHcVisitorContext& context, bool& done);

    uint32_t mNameCount;
    const cFxName<char>* mNames;
    cHcSGNodeBlendTransforms* mBlendTransforms = nullptr;

    static inline cHcVisitorDispatchTable* mNamedObjectFinderDispatchTable = nullptr;
};
