#include "particles/runtime/particle_list.h"

constinit CParticleListNode* CParticleList::mpItems = nullptr;
constinit CParticleList CParticleList::mFreeList;

bool CParticleList::Init(unsigned int n)
{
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
    CParticleListNode* node = mFreeList.mSentinel.mpNext;
    mFreeList.unlink(node);
    node->mpItem = p;
    pushBack(node);
    return true;
}

void CParticleList::RemoveItem(CParticle* p)
{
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
