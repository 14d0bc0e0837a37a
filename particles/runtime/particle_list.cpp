/*
 * Keeps each particle list as a ring through its sentinel and draws every node from one static
 * pool. Init builds the pool onto the free list, AppendItem moves a node from the free list to a
 * list's back, and RemoveItem and clear give nodes back to the free list's front. Sort measures
 * each item's camera distance through the interface, merge-sorts the mpNext chain by key, then
 * rebuilds the mpPrev links. Term deletes the pool array, so every list must be cleared before it.
 */
#include "particles/runtime/particle_list.h"

#include "particles/runtime/particle.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <cstdint>

constinit CParticleListNode* CParticleList::mpItems = nullptr;
constinit CParticleList CParticleList::mFreeList;

bool CParticleList::Init(unsigned int n)
{
    // Term first, so a second Init drops the old pool and does not link new nodes onto a free list
    // that still points into the old one.
    Term();
    if (n == 0)
    {
        return true;
    }
    mpItems = new CParticleListNode[n];
    if (mpItems == nullptr)
    {
        return false;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        mpItems[i].mpItem = nullptr;
        mFreeList.pushBack(&mpItems[i]);
    }
    return true;
}

void CParticleList::Term()
{
    delete[] mpItems;
    mpItems = nullptr;
    // Only the free list is reset to an empty ring; any other list still holding pool nodes is
    // left untouched.
    mFreeList.miCount = 0;
    mFreeList.mSentinel.mpNext = &mFreeList.mSentinel;
    mFreeList.mSentinel.mpPrev = &mFreeList.mSentinel;
}

bool CParticleList::AppendItem(CParticle* p)
{
    if (mFreeList.miCount == 0)
    {
        return false;
    }
    // The front node is taken, and freed nodes are pushed to the front, so the most recently freed
    // node is reused first.
    CParticleListNode* node = mFreeList.mSentinel.mpNext;
    mFreeList.unlink(node);
    node->mpItem = p;
    pushBack(node);
    return true;
}

void CParticleList::RemoveItem(CParticle* p)
{
    // A linear search from the front, so the cost grows with the list's length.
    for (CParticleListNode* node = mSentinel.mpNext; node != &mSentinel; node = node->mpNext)
    {
        if (node->mpItem == p)
        {
            node->mpItem = nullptr;
            unlink(node);
            mFreeList.pushFront(node);
            return;
        }
    }
}

void CParticleList::clear()
{
    // Each pass unlinks the front node, and unlink lowers miCount, so the loop ends when the ring
    // is back to the bare sentinel.
    while (miCount != 0)
    {
        CParticleListNode* node = mSentinel.mpNext;
        node->mpItem = nullptr;
        unlink(node);
        mFreeList.pushFront(node);
    }
}

void CParticleList::unlink(CParticleListNode* node)
{
    node->mpPrev->mpNext = node->mpNext;
    node->mpNext->mpPrev = node->mpPrev;
    node->mpPrev = nullptr;
    node->mpNext = nullptr;
    --miCount;
}

void CParticleList::pushFront(CParticleListNode* node)
{
    node->mpPrev = &mSentinel;
    node->mpNext = mSentinel.mpNext;
    mSentinel.mpNext->mpPrev = node;
    mSentinel.mpNext = node;
    ++miCount;
}

void CParticleList::pushBack(CParticleListNode* node)
{
    node->mpNext = &mSentinel;
    node->mpPrev = mSentinel.mpPrev;
    mSentinel.mpPrev->mpNext = node;
    mSentinel.mpPrev = node;
    ++miCount;
}

namespace
{
// The depth key: the squared distance plus four times the sort order taken as
// unsigned, so that a negative order lies beyond every distance.
float sortKey(const CParticle* p)
{
    const CParticleDescriptor* pd = p->mpDescriptor;
    // A negative order wraps to a huge unsigned value: -1 becomes 4294967295, about 1.7e10 once
    // times four. For order 2 at squared distance 10 the key is 18.
    const std::uint32_t order = pd != nullptr ? static_cast<std::uint32_t>(pd->Render_Order) : 0u;
    return p->mCameraDistSq + 4.0f * static_cast<float>(order);
}
} // namespace

void CParticleList::Sort()
{
    if (miCount == 0)
    {
        return;
    }
    const CParticleInterface* pi = CParticleInterface::mPI;
    for (CParticleListNode* node = mSentinel.mpNext; node != &mSentinel; node = node->mpNext)
    {
        FTVector world = ZERO_FTVector;
        node->mpItem->GetWorldPos(world);
        node->mpItem->mCameraDistSq = pi->getSquareDistanceToClosestCamera(world);
    }

    // Bottom-up merge sort on the chain of mpNext links, detached from the
    // sentinel: runs of 1, 2, 4, ... merged pairwise from the left until a
    // pass makes at most one merge.
    CParticleListNode* chain = mSentinel.mpNext;
    // Breaks the ring at the last node so the chain ends in null, which the run counting and
    // merging rely on.
    mSentinel.mpPrev->mpNext = nullptr;
    for (unsigned int run = 1;; run *= 2)
    {
        CParticleListNode* left = chain;
        CParticleListNode* tail = nullptr;
        chain = nullptr;
        unsigned int merges = 0;
        while (left != nullptr)
        {
            ++merges;
            CParticleListNode* right = left;
            unsigned int leftSize = 0;
            // The last left run may be shorter than run when the chain ends early.
            while (right != nullptr && leftSize < run)
            {
                right = right->mpNext;
                ++leftSize;
            }
            unsigned int rightSize = run;
            while (leftSize > 0 || (rightSize > 0 && right != nullptr))
            {
                CParticleListNode* take;
                // The right head goes first only when its key is strictly
                // greater, which keeps equal keys in their order.
                if (leftSize == 0 ||
                    (rightSize > 0 && right != nullptr && sortKey(right->mpItem) > sortKey(left->mpItem)))
                {
                    take = right;
                    right = right->mpNext;
                    --rightSize;
                }
                else
                {
                    take = left;
                    left = left->mpNext;
                    --leftSize;
                }
                if (tail != nullptr)
                {
                    tail->mpNext = take;
                }
                else
                {
                    chain = take;
                }
                tail = take;
            }
            left = right;
        }
        // tail is never null here because miCount was checked to be nonzero. Keys 1, 5, 3 give 5,
        // 1, 3 with two merges, then 5, 3, 1 with one merge, which ends the sort.
        tail->mpNext = nullptr;
        if (merges <= 1)
        {
            break;
        }
    }

    // Merging only rewrote mpNext, so the mpPrev links and the ring are rebuilt in one walk.
    CParticleListNode* previous = &mSentinel;
    for (CParticleListNode* node = chain; node != nullptr; node = node->mpNext)
    {
        node->mpPrev = previous;
        previous->mpNext = node;
        previous = node;
    }
    previous->mpNext = &mSentinel;
    mSentinel.mpPrev = previous;
}
