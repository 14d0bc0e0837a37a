/*
 * Caches the matrix between any two coordinate spaces, computing it on demand from the links set
 * between parent and derived spaces, and keeps per-instance transform sets. setFundamentalMatrix
 * stores a link and clears the cached composites that run through it. getMatrix rebuilds a missing
 * entry in one of three ways: by inverting its cached reverse, by chaining through the parent of
 * the target space, or by inverting the forward composite. It fills the transposed cache from the
 * row-vector one.
 */
#include "render/draw/matrix_pipeline.h"

#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "render/draw/affine_inverse.h"

// The parent of each space: world from object, view from world, projected from view, target from
// projected, and both spares from view; -1 marks the root.
const int8_t cHcMatrixPipeline::mSpaceDerivedFrom[NUM_SPACES] = {-1, 0, 1, 2, 3, 2, 2};

namespace
{

cFxMatrix4x4 makeIdentity()
{
    cFxMatrix4x4 m;
    m.setIdentity();
    return m;
}

cFxMatrix4x4 transpose(const cFxMatrix4x4& a)
{
    cFxMatrix4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[c * 4 + r] = a.m[r * 4 + c];
    return t;
}

} // namespace

const cFxMatrix4x4 gIdentity = makeIdentity();

cFxMatrix4x4 hcMultiply(const cFxMatrix4x4& a, const cFxMatrix4x4& b)
{
    cFxMatrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r * 4 + c] = a.m[r * 4 + 0] * b.m[0 * 4 + c] + a.m[r * 4 + 1] * b.m[1 * 4 + c] +
                               a.m[r * 4 + 2] * b.m[2 * 4 + c] + a.m[r * 4 + 3] * b.m[3 * 4 + c];
    return out;
}

cHcMatrixPipeline::cHcMatrixPipeline()
{
    // Every cache entry starts invalid and every link unset, so the first requests compute from
    // identity links.
    std::memset(mValid, 0, sizeof mValid);
    std::memset(mLinkSet, 0, sizeof mLinkSet);
    mIdentity.setIdentity();
}

void cHcMatrixPipeline::setFundamentalMatrix(eCoordinateSpace from, eCoordinateSpace to,
                                             const cFxMatrix4x4& m)
{
    mCache[0][from][to] = m;
    const int hi = from > to ? from : to;
    const int lo = from > to ? to : from;
    // Walks each space from hi up through its ancestors; those that reach hi sit at or below the
    // new link. Setting world to view (1, 2) clears the pairs between spaces 2 to 6 and spaces 0
    // and 1, in both directions and both orders.
    for (int s = hi; s < NUM_SPACES; ++s)
    {
        int walk = s;
        while (walk > hi && walk != -1)
            walk = mSpaceDerivedFrom[walk];
        if (walk != hi)
            continue;
        for (int t = lo; t >= 0; --t)
        {
            mValid[0][s][t] = mValid[1][s][t] = 0;
            mValid[0][t][s] = mValid[1][t][s] = 0;
        }
    }
    mValid[0][from][to] = 1;
    mValid[1][from][to] = mValid[1][to][from] = 0;
    // Marks the derived space's link as set, so getMatrix stops treating it as the identity.
    mLinkSet[hi] = 1;
}

const cFxMatrix4x4* cHcMatrixPipeline::getMatrix(eCoordinateSpace from, eCoordinateSpace to,
                                                 eStorageOrder order)
{
    if (from == to)
        return &mIdentity;
    if (order == STORAGE_TRANSPOSED)
    {
        if (!mValid[1][from][to])
        {
            // The transposed entry is built from the row-vector one, which is computed first if
            // needed.
            mCache[1][from][to] = transpose(*getMatrix(from, to, STORAGE_ROW_VECTORS));
            mValid[1][from][to] = 1;
        }
        return &mCache[1][from][to];
    }
    if (mValid[0][from][to])
        return &mCache[0][from][to];
    ++mComputeCount;
    // A cached reverse only needs its affine inverse.
    if (mValid[0][to][from])
        mCache[0][from][to] = hcAffineInverse(mCache[0][to][from]);
    else if (to > from)
    {
        const auto parent = static_cast<eCoordinateSpace>(mSpaceDerivedFrom[to]);
        // A link never set is the identity; otherwise the path goes through the parent of to, so
        // object to view becomes (object to world) · (world to view).
        if (parent == from && !mLinkSet[to])
            mCache[0][from][to] = mIdentity;
        else
        {
            const cFxMatrix4x4 first = *getMatrix(from, parent);
            mCache[0][from][to] = hcMultiply(first, *getMatrix(parent, to));
        }
    }
    else
        mCache[0][from][to] = hcAffineInverse(*getMatrix(to, from));
    mValid[0][from][to] = 1;
    return &mCache[0][from][to];
}

void cHcTransformSet::setIdentity()
{
    mFlags |= kIdentityFlag;
    mInstanceMatrix = &gIdentity;
    mCount = 0;
    mMatrices = nullptr;
    mSingle = 0;
}

const cFxMatrix4x4* cHcTransformSet::getTransform(int index) const
{
    if (index == -1)
        return mInstanceMatrix;
    if (mSingle != 0)
        return mMatrices;
    return mMatrices + index;
}

void cHcTransformSet::ensureUniqueReferences(cFxMemoryHeap& heap, bool single, short index)
{
    // An identity set points at the shared gIdentity and has nothing of its own to copy.
    if ((mFlags & kIdentityFlag) != 0)
        return;
    if (single)
    {
        auto* copy = static_cast<cFxMatrix4x4*>(heap.alloc(sizeof(cFxMatrix4x4)));
        // Out of room: the set keeps pointing where it did.
        if (copy == nullptr)
            return;
        *copy = *getTransform(index);
        // With mSingle set, getTransform returns this one copy for every index other than -1.
        mSingle = 1;
        mSingleIndex = index;
        if (index != -1)
        {
            mMatrices = copy;
            mCount = 1;
            mInstanceMatrix = nullptr;
        }
        else
        {
            mInstanceMatrix = copy;
            mMatrices = nullptr;
            mCount = 0;
        }
        return;
    }
    if (mCount != 0)
    {
        // A failed allocation returns at once: the copies already made stay in place and mSingle
        // keeps its old value.
        auto* copy = static_cast<cFxMatrix4x4*>(heap.alloc(static_cast<int>(mCount * sizeof(cFxMatrix4x4))));
        if (copy == nullptr)
            return;
        std::memcpy(copy, mMatrices, mCount * sizeof(cFxMatrix4x4));
        mMatrices = copy;
    }
    if (mInstanceMatrix != nullptr)
    {
        auto* copy = static_cast<cFxMatrix4x4*>(heap.alloc(sizeof(cFxMatrix4x4)));
        if (copy == nullptr)
            return;
        *copy = *mInstanceMatrix;
        mInstanceMatrix = copy;
    }
    // getTransform indexes the copied array again.
    mSingle = 0;
}
