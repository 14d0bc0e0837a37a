// The base of every node of a model's scene graph and of every visitor (a
// visitor is a node whose children are its sub-visitors). A node owns its
// child array and, unless its ownership mask says otherwise, its children.
//
// Also the node-type registry: each type key (a 16-bit name) maps to the
// reflected class that implements it, empty for abstract kinds.
//
// Trees are built on the loading thread and then drawn and visited on the
// main thread only; nodes take no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/name_to_item_table.h"
#include "foundation/text/name.h"

class cHcMultiDrawContext;
class cHcSceneGraphCopier;
class cHcVisitorContext;
class cHcVisitorGraphNode;

class cHcSceneGraphNode
{
public:
    static constexpr int kMaxRegistrationLog = 64;
    // The most children one node can have: the count is 16 bits wide.
    static constexpr int kMaxChildren = 0xFFFF;
    // A child-ownership value with this bit set keeps its ownership bits
    // outside the node; no such record exists, so such a node owns no child.
    static constexpr uint16_t kOwnershipHandleBit = 0x8000;
    // Nodes come from the main heap on this alignment.
    static constexpr int kAlignment = 16;

    cHcSceneGraphNode() = default;
    cHcSceneGraphNode(const cHcSceneGraphNode&) = delete;
    cHcSceneGraphNode& operator=(const cHcSceneGraphNode&) = delete;

    // Class-level allocation from the heap gHcMainMemory designates at the
    // moment of the call: a node must be freed while that heap is current.
    // Null when the heap has no room.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    // Draws each child in order after handing it this node's
    // mIgnoreCullCheck, so culling is switched off for a whole subtree by
    // setting the flag on its top node.
    virtual void draw() const;
    virtual void drawMulti(cHcMultiDrawContext& multi) const;
    // Walks this subtree with a visitor tree; skipMask holds one bit per
    // visitor (pre-order numbering) that skips this subtree.
    virtual void visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                          unsigned long long skipMask);
    // The largest answer of the children, 0.0 without children.
    virtual float findMaxVisibleDistance();
    virtual bool isVisitorGraphNode() const { return false; }
    virtual void copyReferences(cHcSceneGraphCopier&) {}
    // Called by the depth-sorted list when it queues the node.
    virtual void addedToZSorter() const {}
    virtual ~cHcSceneGraphNode();
    virtual bool isCollidable() const { return true; }
    virtual int getSkinnedPrimitiveSetCount() const { return 0; }
    virtual int getReflectivePrimitiveSetCount() const { return 0; }

    // A fresh array of n null child slots (none for 0); count and capacity
    // become n. Children of an earlier array are released as the destructor
    // would release them, and the array is returned to the main heap. A count
    // outside 0 .. kMaxChildren, or one the heap cannot supply, leaves the
    // node without children.
    void setChildCount(int n);
    // Stores the child in slot i and raises the count to i + 1 when it is
    // smaller. i must lie below the capacity.
    void setChild(int i, cHcSceneGraphNode* child);
    int getChildCount() const { return mChildCount; }
    // Null outside 0 .. count - 1.
    cHcSceneGraphNode* getChild(int i) const { return i >= 0 && i < mChildCount ? mChildren[i] : nullptr; }
    // All descendants: children, their children, and so on.
    int countChildrenRecursive() const;

    // Gives the registry the current main heap.
    static void initRegistry();
    static void registerNodeType(const cFxName<char16_t>& key, const cFxName<char>& className);
    static void shutdownRegistry();
    // The class name registered for a key; false when the key is unknown.
    static bool findNodeType(const cFxName<char16_t>& key, cFxName<char>& className);

    // Test support: the registrations since initRegistry, in their order (the
    // first kMaxRegistrationLog are kept).
    static int getRegistrationCount();
    static cFxName<char16_t> getRegisteredKey(int index);
    static cFxName<char> getRegisteredClassName(int index);
    static bool isRegistryReady();

    static tFxNameToItemTable<cFxName<char>, cFxName<char16_t>> mTypeRegistry;

    uint16_t mChildCount = 0;
    uint16_t mChildCapacity = 0;
    // This node's class index in the visitor dispatch key set; -1 until the
    // first visit resolves it (on the main thread).
    int16_t mDispatchIndex = -1;
    // 0: the node owns every child; otherwise a set bit i means child i is a
    // reference the node does not delete.
    uint16_t mChildOwnership = 0;
    cHcSceneGraphNode** mChildren = nullptr;
    // Set when the depth-sorted list queues the node (during a const draw).
    mutable uint8_t mAddedToSorter = 0;
    // The reflected property "IgnoreCullCheck"; the loader sets it.
    bool mIgnoreCullCheck = false;

private:
    bool ownsChild(int i) const;
    // Destroys the owned children and returns the child array.
    void releaseChildren();
};
