/*
 * Holds the node-type registry, which maps keys to class names, plus a fixed log of the first
 * registrations for tests. It also holds the base node's child management, in which the ownership
 * mask decides which children the node deletes. Drawing, multi-drawing, distance queries and
 * visiting all walk the child slots in order and skip null slots. A node's allocation and release
 * both go through the main heap that is current at that moment.
 */
#include "scene/nodes/scene_graph_node.h"

#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "scene/visitors/visitor_context.h"
#include "scene/visitors/visitor_graph_node.h"

tFxNameToItemTable<cFxName<char>, cFxName<char16_t>> cHcSceneGraphNode::mTypeRegistry;

namespace
{

struct sLogEntry
{
    cFxName<char16_t> mKey;
    cFxName<char> mClassName;
};

bool sRegistryReady = false;
int sRegistrations = 0;
// Constructed by initRegistry and destroyed by shutdownRegistry, never by the
// static destructors: names must not outlive the string memory.
alignas(sLogEntry) unsigned char sLogStore[cHcSceneGraphNode::kMaxRegistrationLog][sizeof(sLogEntry)];

sLogEntry& logEntry(int index)
{
    // std::launder is needed because the entry lives in raw byte storage that placement new
    // filled; it gives a usable pointer to that object.
    return *std::launder(reinterpret_cast<sLogEntry*>(sLogStore[index]));
}

void clearLog()
{
    // Only the first kMaxRegistrationLog entries were ever built, while the count keeps rising.
    // With 70 registrations, 64 entries are destroyed.
    const int kept = sRegistrations < cHcSceneGraphNode::kMaxRegistrationLog
                         ? sRegistrations
                         : cHcSceneGraphNode::kMaxRegistrationLog;
    for (int i = 0; i < kept; ++i)
        logEntry(i).~sLogEntry();
    sRegistrations = 0;
}

} // namespace

void cHcSceneGraphNode::initRegistry()
{
    // A second init shuts the table down first, so the log and count start over.
    if (sRegistryReady)
        shutdownRegistry();
    mTypeRegistry.init(*gHcMainMemory, true, 0);
    sRegistryReady = true;
}

void cHcSceneGraphNode::registerNodeType(const cFxName<char16_t>& key, const cFxName<char>& className)
{
    // Calls made before init are dropped. So is any key the table refuses, and a refused key is
    // neither logged nor counted.
    if (!sRegistryReady || !mTypeRegistry.add(className, key))
        return;
    // The count goes on rising past the log, so getRegistrationCount reports every registration,
    // including those that were not kept.
    if (sRegistrations < kMaxRegistrationLog)
        new (sLogStore[sRegistrations]) sLogEntry{key, className};
    ++sRegistrations;
}

void cHcSceneGraphNode::shutdownRegistry()
{
    mTypeRegistry.shutdown();
    clearLog();
    sRegistryReady = false;
}

bool cHcSceneGraphNode::findNodeType(const cFxName<char16_t>& key, cFxName<char>& className)
{
    return mTypeRegistry.find(key, className);
}

int cHcSceneGraphNode::getRegistrationCount()
{
    return sRegistrations;
}

cFxName<char16_t> cHcSceneGraphNode::getRegisteredKey(int index)
{
    // The index must lie below both the count and the log size, because entries past the log were
    // never built.
    if (index < 0 || index >= sRegistrations || index >= kMaxRegistrationLog)
        return cFxName<char16_t>();
    return logEntry(index).mKey;
}

cFxName<char> cHcSceneGraphNode::getRegisteredClassName(int index)
{
    if (index < 0 || index >= sRegistrations || index >= kMaxRegistrationLog)
        return cFxName<char>();
    return logEntry(index).mClassName;
}

bool cHcSceneGraphNode::isRegistryReady()
{
    return sRegistryReady;
}

void* cHcSceneGraphNode::operator new(std::size_t size) noexcept
{
    // Because this new is noexcept, a null return makes the new-expression yield null without
    // running a constructor.
    return gHcMainMemory->allocAligned(static_cast<int>(size), kAlignment);
}

void cHcSceneGraphNode::operator delete(void* p, std::size_t size) noexcept
{
    // The size must match the allocation, since freeAligned is given it.
    if (p != nullptr)
        gHcMainMemory->freeAligned(p, static_cast<int>(size));
}

cHcSceneGraphNode::~cHcSceneGraphNode()
{
    releaseChildren();
}

bool cHcSceneGraphNode::ownsChild(int i) const
{
    // A zero mask means the node owns every child.
    if (mChildOwnership == 0)
        return true;
    if ((mChildOwnership & kOwnershipHandleBit) != 0)
        return false;
    // Bit 15 is the handle bit, so only slots 0 to 14 can be marked as references. A child at slot
    // 15 or higher is always owned.
    return i >= 15 || (mChildOwnership & (1u << i)) == 0;
}

void cHcSceneGraphNode::releaseChildren()
{
    for (int i = 0; i < mChildCount; ++i)
    {
        // Null slots and referenced children are skipped; only owned children are deleted.
        if (mChildren[i] != nullptr && ownsChild(i))
            delete mChildren[i];
    }
    if (mChildren != nullptr)
        gHcMainMemory->free(mChildren, static_cast<int>(mChildCapacity * sizeof(cHcSceneGraphNode*)));
    mChildren = nullptr;
    mChildCount = 0;
    mChildCapacity = 0;
}

void cHcSceneGraphNode::setChildCount(int n)
{
    releaseChildren();
    // The old children are already released, so even a refused count leaves the node empty. A
    // count of 0 is quiet; a negative or oversized count is logged.
    if (n <= 0 || n > kMaxChildren)
    {
        if (n != 0)
            cDebugStream::outputError("A scene-graph node cannot have %d children\n", n);
        return;
    }
    const int bytes = static_cast<int>(n * sizeof(cHcSceneGraphNode*));
    void* block = gHcMainMemory->alloc(bytes);
    // Running out of heap leaves the node without children and logs nothing.
    if (block == nullptr)
        return;
    // Zero-filled: slots the loader never sets must read as no child, or the
    // destructor would delete whatever the heap left there.
    mChildren = static_cast<cHcSceneGraphNode**>(block);
    for (int i = 0; i < n; ++i)
        mChildren[i] = nullptr;
    mChildCount = static_cast<uint16_t>(n);
    mChildCapacity = static_cast<uint16_t>(n);
}

void cHcSceneGraphNode::setChild(int i, cHcSceneGraphNode* child)
{
    FxAssertMsg(i >= 0 && i < mChildCapacity, "Child slot %d outside a node of %d slots", i, mChildCapacity);
    if (i < 0 || i >= mChildCapacity)
        return; // an assertion hook let execution go on
    mChildren[i] = child;
    // Setting slot 3 on a count of 0 gives a count of 4; slots 0 to 2 read as null from the zero
    // fill.
    if (mChildCount < i + 1)
        mChildCount = static_cast<uint16_t>(i + 1);
}

int cHcSceneGraphNode::countChildrenRecursive() const
{
    int count = 0;
    for (int i = 0; i < mChildCount; ++i)
    {
        if (mChildren[i] != nullptr)
            count += 1 + mChildren[i]->countChildrenRecursive();
    }
    return count;
}

void cHcSceneGraphNode::draw() const
{
    for (int i = 0; i < mChildCount; ++i)
    {
        cHcSceneGraphNode* child = mChildren[i];
        if (child == nullptr)
            continue;
        // This overwrites the child's loaded value on every draw, so the parent's flag wins.
        child->mIgnoreCullCheck = mIgnoreCullCheck;
        child->draw();
    }
}

void cHcSceneGraphNode::drawMulti(cHcMultiDrawContext& multi) const
{
    for (int i = 0; i < mChildCount; ++i)
    {
        // Unlike draw, this does not pass the cull flag down.
        if (mChildren[i] != nullptr)
            mChildren[i]->drawMulti(multi);
    }
}

float cHcSceneGraphNode::findMaxVisibleDistance()
{
    // Starting from 0 means a negative answer from a child never lowers the result.
    float largest = 0.0f;
    for (int i = 0; i < mChildCount; ++i)
    {
        if (mChildren[i] == nullptr)
            continue;
        const float distance = mChildren[i]->findMaxVisibleDistance();
        if (distance > largest)
            largest = distance;
    }
    return largest;
}

void cHcSceneGraphNode::visitAll(cHcVisitorGraphNode* visitor, cHcVisitorContext& context,
                                 unsigned long long skipMask)
{
    unsigned long long mask = skipMask;
    unsigned int index = 0;
    // The visitor may add bits to mask, which it receives by reference, before the children are
    // entered.
    visitor->visitAllWithSingleSceneNode(*this, context, mask, index);
    mask |= context.mFinishedMask;
    // Bit 0 is the root visitor: once it skips or has finished, nothing below
    // is entered.
    for (int i = 0; i < mChildCount && (mask & 1u) == 0; ++i)
    {
        if (mChildren[i] != nullptr)
            mChildren[i]->visitAll(visitor, context, mask);
        // Finished bits are merged after each child, so a visitor that finishes inside child i
        // skips the later siblings.
        mask |= context.mFinishedMask;
    }
}
