#include "scene/sorting/z_sorted_scene_graph.h"

#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/threads/mutex.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/render_target.h"
#include "render/viewports/view_port.h"
#include "scene/nodes/scene_graph_node.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class cHcZSortedSceneGraph::cRegistry
{
public:
    cFxMutex mMutex;
    cFxIntrusiveDList<cHcZSortedSceneGraph, offsetof(cHcZSortedSceneGraph, mRegistryLink)> mLists;
};
#pragma GCC diagnostic pop

cHcZSortedSceneGraph::cRegistry& cHcZSortedSceneGraph::getRegistry()
{
    // Never destroyed: lists owned by static objects may unlink themselves
    // after every function-local static is gone.
    alignas(cRegistry) static unsigned char storage[sizeof(cRegistry)];
    static cRegistry* registry = new (storage) cRegistry();
    return *registry;
}

namespace
{

// Each view port's list comes from the main heap, as the view port made by
// the display manager does.
cHcZSortedSceneGraph* createViewPortList()
{
    void* room = gHcMainMemory->allocAligned(sizeof(cHcZSortedSceneGraph), alignof(cHcZSortedSceneGraph));
    FxAssertMsg(room != nullptr, "No room for a view port's depth-sorted list.");
    return room != nullptr ? new (room) cHcZSortedSceneGraph() : nullptr;
}

void destroyViewPortList(cHcZSortedSceneGraph* list)
{
    list->~cHcZSortedSceneGraph();
    gHcMainMemory->freeAligned(list, sizeof(cHcZSortedSceneGraph));
}

void openViewPortList(cHcZSortedSceneGraph& list, float farDistance)
{
    if (list.mOpen)
        return;
    list.mFarDistance = farDistance;
    list.open();
}

// Installed while the program starts, before any view port is made: a view
// port is made at run time only.
[[maybe_unused]] const bool sViewPortHooksInstalled = []
{
    cHcViewPort::setZSortedListHooks({&createViewPortList, &destroyViewPortList, &openViewPortList});
    return true;
}();

} // namespace

int cHcZSortedSceneGraph::getZSortIndex(const float& key)
{
    // Compared as floats first: converting an out-of-range or NaN value to
    // an integer is undefined. A NaN key (depth 0 over a far distance of 0)
    // goes with the farthest.
    const float scaled = 256.0f * key;
    if (scaled >= 256.0f)
        return kBucketCount - 1;
    if (!(scaled >= 0.0f))
        return 0;
    return static_cast<int>(scaled);
}

cHcZSortedSceneGraph::cHcZSortedSceneGraph(int heapSize)
{
    init("ZSort", static_cast<cFxMemoryHeap*>(gHcMainMemory), heapSize, eFreePolicyReleaseBlocks,
         eShutdownPolicyDefault);
    mMark = mark();
    cRegistry& registry = getRegistry();
    cFxMutexLock lock(registry.mMutex);
    registry.mLists.insertLast(*this);
}

cHcZSortedSceneGraph::~cHcZSortedSceneGraph()
{
    empty();
    shutdown();
    cRegistry& registry = getRegistry();
    cFxMutexLock lock(registry.mMutex);
    if (mRegistryLink.mNext != nullptr)
        registry.mLists.remove(*this);
}

void cHcZSortedSceneGraph::empty()
{
    cSortedElement* element = mBuckets.getFirst();
    while (element != nullptr)
    {
        cSortedElement* next = mBuckets.getNext(*element);
        mBuckets.remove(*element);
        element = next;
    }
}

void cHcZSortedSceneGraph::open()
{
    empty();
    restoreToMark(mMark);
    mOpen = true;
    ++mOpenCount;
}

bool cHcZSortedSceneGraph::addNode(float depth, const cHcSceneGraphNode& node, bool drawChildren,
                                   bool singleChildTransform, int childTransformID)
{
    // Elements queued while the list is drawn would extend the walk in
    // progress; such nodes draw at once instead.
    if (mDrawing)
        return false;
    void* block = allocAligned(static_cast<int>(sizeof(cSortedElement)), kElementAlignment);
    if (block == nullptr)
        return false;
    cSortedElement* element = new (block) cSortedElement();
    element->mKey = 1.0f - depth / mFarDistance;
    element->mNode = &node;
    element->mDrawChildren = drawChildren;

    // Outside a model draw there is no context to copy: the element draws
    // with an identity transform set.
    const cHcDrawContext* current = cHcDrawInterface::mSingleInstance.mDrawContext;
    cHcDrawContext none;
    none.mTransformSet.setIdentity();
    element->mDrawContext.copy(current != nullptr ? *current : none, *this, singleChildTransform,
                               childTransformID);

    node.addedToZSorter();
    mBuckets.insert(*element);
    return true;
}

void cHcZSortedSceneGraph::draw()
{
    ++mDrawCount;
    cHcDrawInterface& drawInterface = cHcDrawInterface::mSingleInstance;
    // Before the open flag goes and before any element draws: the copy holds
    // the frame without the nodes drawn in depth order.
    if (cHcRenderTarget* target = drawInterface.mCurrentTarget; target != nullptr && target->mCopyRequested)
        target->copyCurrentTarget();
    mOpen = false;
    drawInterface.mZSortedDrawing = true;
    mDrawing = true;
    for (cSortedElement* element = mBuckets.getFirst(); element != nullptr;
         element = mBuckets.getNext(*element))
    {
        drawInterface.setDrawContext(element->mDrawContext, false);
        if (element->mDrawChildren)
            element->mNode->cHcSceneGraphNode::draw();
        else
            element->mNode->draw();
        drawInterface.clearDrawContext(element->mDrawContext, false);
    }
    mDrawing = false;
    drawInterface.mZSortedDrawing = false;
    empty();
    restoreToMark(mMark);
}

void cHcZSortedSceneGraph::shutdownAll()
{
    cRegistry& registry = getRegistry();
    cFxMutexLock lock(registry.mMutex);
    while (cHcZSortedSceneGraph* list = registry.mLists.getFirst())
    {
        list->empty();
        list->shutdown();
        registry.mLists.remove(*list);
    }
}
