// Matrix pipeline: composites cached until a link on their path changes;
// transform sets and their copies.
#include "render/draw/matrix_pipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/untracked_stack_heap.h"

namespace
{

using eSpace = cHcMatrixPipeline::eCoordinateSpace;

// Builds an identity matrix with the offset in elements 12, 13 and 14, the slots the tests read
// back as a matrix's translation.
cFxMatrix4x4 translation(float x, float y, float z)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST(MatrixPipelineTest, ObjectToViewIsComputedOnceUntilALinkChanges)
{
    cHcMatrixPipeline pipeline;
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                  translation(0, 0, 10));
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE,
                                  translation(1, 2, 3));
    // The count is read after both links are set, so the difference measures only what the lookups
    // below compute.
    const uint32_t before = pipeline.getComputeCount();
    const cFxMatrix4x4* objectToView =
        pipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    // One compute gives object to view by chaining the two links: (1, 2, 3) plus (0, 0, 10) puts x
    // at 1 and z at 13.
    EXPECT_EQ(pipeline.getComputeCount(), before + 1);
    EXPECT_FLOAT_EQ(objectToView->m[12], 1);
    EXPECT_FLOAT_EQ(objectToView->m[14], 13);
    // A second lookup of the same pair is served from the cache, leaving the count unchanged.
    pipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    EXPECT_EQ(pipeline.getComputeCount(), before + 1);

    // A new camera: object to view and view to world are recomputed, object to world kept.
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                  translation(0, 0, 20));
    // With the world-to-view link now at z 20, object to view is rebuilt as 3 + 20 = 23.
    EXPECT_FLOAT_EQ(pipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::VIEW_SPACE)->m[14],
                    23);
    // View to world is the inverse of the new link, so its z translation is -20.
    EXPECT_FLOAT_EQ(pipeline.getMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::WORLD_SPACE)->m[14],
                    -20);
    const uint32_t after = pipeline.getComputeCount();
    EXPECT_FLOAT_EQ(
        pipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE)->m[13], 2);
    // Reading object to world must not raise the count taken after the two recomputed lookups.
    EXPECT_EQ(pipeline.getComputeCount(), after);
}

TEST(MatrixPipelineTest, TheTransposedBankHoldsTheTranspose)
{
    cHcMatrixPipeline pipeline;
    pipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                  translation(4, 5, 6));
    // In the transposed bank the translation moves to elements 3, 7 and 11, and element 12 takes
    // the identity's zero from element 3.
    const cFxMatrix4x4* t = pipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                               cHcMatrixPipeline::STORAGE_TRANSPOSED);
    EXPECT_FLOAT_EQ(t->m[3], 4);
    EXPECT_FLOAT_EQ(t->m[11], 6);
    EXPECT_FLOAT_EQ(t->m[12], 0);
}

TEST(TransformSetTest, GetTransformAndUniqueCopies)
{
    cFxMatrix4x4 matrices[4] = {translation(0, 0, 0), translation(1, 0, 0), translation(2, 0, 0),
                                translation(3, 0, 0)};
    const cFxMatrix4x4 instance = translation(9, 9, 9);
    cHcTransformSet set;
    // The set's fields are filled by hand: index -1 resolves to the instance matrix, other indices
    // to the array.
    set.mCount = 4;
    set.mMatrices = matrices;
    set.mInstanceMatrix = &instance;
    EXPECT_EQ(set.getTransform(-1), &instance);
    EXPECT_EQ(set.getTransform(2), &matrices[2]);

    cFxMemoryHeapUntrackedStack heap;
    ASSERT_TRUE(heap.init(gHcMainMemory, 1024));
    // After this call every index, including 5, past the four matrices, yields a heap copy holding
    // matrix 3's x translation of 3.
    set.ensureUniqueReferences(heap, true, 3);
    matrices[3].m[12] = 100; // the copy no longer follows the source
    for (int index : {0, 1, 5})
        EXPECT_FLOAT_EQ(set.getTransform(index)->m[12], 3) << index;

    cHcTransformSet identity;
    identity.setIdentity();
    EXPECT_EQ(identity.getTransform(-1), &gIdentity);
    // An identity set still resolves to the shared gIdentity after the call with false and 0.
    identity.ensureUniqueReferences(heap, false, 0);
    EXPECT_EQ(identity.getTransform(-1), &gIdentity);
    // The heap is shut down last, after the copies made in it are no longer read.
    heap.shutdown(false);
}

} // namespace
