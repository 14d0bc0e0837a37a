// The chain of coordinate spaces every vertex passes through, and a cache of
// the matrix between any two of them. Matrices are row-vector transforms
// (p' = p · M, translation in elements 12 to 14), so A to C = (A to B) · (B to C).
//
// Each space but the object space is derived from a parent; a link is the
// matrix from a parent to a space derived from it. A composite is computed
// at most once between changes of the links on its path.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"

class cFxMemoryHeap;

class cHcMatrixPipeline
{
public:
    enum eCoordinateSpace : int
    {
        OBJECT_SPACE = 0,
        WORLD_SPACE = 1,
        VIEW_SPACE = 2,
        PROJECTED_SPACE = 3,
        TARGET_SPACE = 4,
        SPARE_SPACE_0 = 5,
        SPARE_SPACE_1 = 6,
        NUM_SPACES = 7,
    };
    enum eStorageOrder : int
    {
        STORAGE_ROW_VECTORS = 0,
        STORAGE_TRANSPOSED = 1,
    };

    static const int8_t mSpaceDerivedFrom[NUM_SPACES];

    cHcMatrixPipeline();

    // `to` must be derived from `from`.
    void setFundamentalMatrix(eCoordinateSpace from, eCoordinateSpace to, const cFxMatrix4x4& m);
    // Valid for the life of the pipeline; the contents change when a link on
    // its path is set and the matrix is asked for again. A link never set
    // counts as the identity; from equal to to gives the identity.
    const cFxMatrix4x4* getMatrix(eCoordinateSpace from, eCoordinateSpace to,
                                  eStorageOrder order = STORAGE_ROW_VECTORS);

    // Test support: composites computed since construction.
    uint32_t getComputeCount() const { return mComputeCount; }

private:
    cFxMatrix4x4 mCache[2][NUM_SPACES][NUM_SPACES];
    uint8_t mValid[2][NUM_SPACES][NUM_SPACES];
    // Which links have been set since construction.
    uint8_t mLinkSet[NUM_SPACES];
    cFxMatrix4x4 mIdentity;
    uint32_t mComputeCount = 0;
};

// The matrices of one model instance: one per transform of the geometry, and
// the instance's own (index -1).
class cHcTransformSet
{
public:
    static constexpr uint16_t kIdentityFlag = 2;

    cHcTransformSet() = default;

    void setIdentity();
    const cFxMatrix4x4* getTransform(int index) const;
    // Copies what the set points to into blocks from heap (never freed by the set).
    void ensureUniqueReferences(cFxMemoryHeap& heap, bool single, short index);

    uint16_t mFlags = 0;
    uint8_t mSingle = 0;
    int16_t mSingleIndex = 0;
    uint32_t mCount = 0;
    const cFxMatrix4x4* mMatrices = nullptr;
    const cFxMatrix4x4* mInstanceMatrix = nullptr;
};

extern const cFxMatrix4x4 gIdentity;

cFxMatrix4x4 hcMultiply(const cFxMatrix4x4& a, const cFxMatrix4x4& b);
