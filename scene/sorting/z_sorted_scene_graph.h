// The depth-sorted list of a view port: subtrees queued during a frame with
// their view depth and a copy of the draw context current at that moment,
// drawn far to near after the view port's scene. The list is itself the
// stack heap "ZSort" its elements and their copied draw state come from, so
// one rewind releases them all.
//
// Queuing and drawing run on the main thread within the frame's drawing;
// only the registry of all lists is shared with threads that create view
// ports, and it is guarded.
#pragma once

#include <cstddef>

#include "foundation/containers/hash_table.h"
#include "foundation/containers/intrusive_list.h"
#include "foundation/memory/heaps/stack_heap.h"
#include "render/draw/draw_context.h"

class cHcSceneGraphNode;

class cHcZSortedSceneGraph : public cFxMemoryHeapStack
{
public:
    static constexpr int kBucketCount = 256;
    // Room for a few hundred queued subtrees with their copied transforms.
    static constexpr int kDefaultHeapSize = 64 * 1024;
    static constexpr int kElementAlignment = 16;

    class cSortedElement
    {
    public:
        // 1 - depth / far distance: larger is nearer.
        float mKey = 0.0f;
        const cHcSceneGraphNode* mNode = nullptr;
        // Draw the node's children (the base node's draw) rather than the
        // node itself.
        bool mDrawChildren = false;
        sFxIntrusiveDListLink mLinks;
        cHcDrawContext mDrawContext;
    };

    // The bucket of a key: 256 x key truncated toward zero, clamped to
    // 0 .. 255 (0 farthest).
    static int getZSortIndex(const float& key);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    using cBuckets =
        tFxIntrusiveFixedHashTableSorted<cSortedElement, float, offsetof(cSortedElement, mKey),
                                         offsetof(cSortedElement, mLinks), &getZSortIndex, kBucketCount>;
#pragma GCC diagnostic pop

    // The heap takes heapSize bytes from the heap gHcMainMemory designates
    // now; the list registers itself with every other list.
    explicit cHcZSortedSceneGraph(int heapSize = kDefaultHeapSize);
    cHcZSortedSceneGraph(const cHcZSortedSceneGraph&) = delete;
    cHcZSortedSceneGraph& operator=(const cHcZSortedSceneGraph&) = delete;
    ~cHcZSortedSceneGraph() override;

    // Empties the list for a frame and marks it open.
    void open();
    // Queues the node with a copy of the draw interface's current draw
    // context (singleChildTransform and childTransformID choose what of its
    // transform set is copied). False, queuing nothing, when the heap has no
    // room or while the list is being drawn: the caller then draws the node
    // at once.
    bool addNode(float depth, const cHcSceneGraphNode& node, bool drawChildren, bool singleChildTransform,
                 int childTransformID);
    // Draws the queued elements far to near, each under its own draw
    // context, then empties and closes the list.
    void draw();

    int getElementCount() const
    {
        return mBuckets.getCount();
    }
    const cBuckets& getBuckets() const
    {
        return mBuckets;
    }

    // Shuts down the heap of every list and empties the registry (draw
    // shutdown); the lists then queue nothing.
    static void shutdownAll();
    static void shutdownRegistry() {}

    // The view's far plane distance; the view port sets it before opening.
    float mFarDistance = 0.0f;
    bool mOpen = false;
    // Test support: opens and draws since construction.
    int mOpenCount = 0;
    int mDrawCount = 0;

private:
    void empty();

    int mMark = 0;
    cBuckets mBuckets;
    bool mDrawing = false;
    sFxIntrusiveDListLink mRegistryLink;

    class cRegistry;
    static cRegistry& getRegistry();
};
