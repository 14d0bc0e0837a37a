// Transforms and projection: the matrices loaded into the graphics processor
// and the checks of projection matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "platform/gx/gx_host.h"
#include "platform/os/cache.h"
#include "render/draw/affine_inverse.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"

namespace
{

// The last recorded call of that name, as its float arguments.
std::vector<float> lastCall(const char* name)
{
    // Each record that starts with the prefix overwrites found, so the last matching call wins;
    // found stays empty when no call of that name was recorded.
    std::string found;
    // The prefix includes "({", so a call whose name only begins with this one and then goes on
    // does not match.
    const std::string prefix = std::string(name) + "({";
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        if (std::string(GXHostRecordedCall(i)).compare(0, prefix.size(), prefix) == 0)
            found = GXHostRecordedCall(i);
    std::vector<float> values;
    // With nothing found, p points at the empty string's terminator, the loop never runs and an
    // empty vector comes back; otherwise parsing starts just after the opening brace.
    const char* p = found.c_str() + (found.empty() ? 0 : prefix.size());
    while (*p != '\0' && *p != '}')
    {
        char* end = nullptr;
        // strtof reads one number and sets end just past it, which becomes the next starting
        // point.
        values.push_back(std::strtof(p, &end));
        p = end;
        // Any run of commas, semicolons and spaces between values is skipped, so the loop ends on
        // the closing brace or the terminator.
        while (*p == ',' || *p == ';' || *p == ' ')
            ++p;
    }
    return values;
}

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Host state is shared by every test, so each one begins from a reset host.
        GXHostReset();
        draw = new cHcDrawInterface();
        cFxMatrix4x4 identity;
        identity.setIdentity();
        // With world-to-view as the identity, what gets loaded for a transform is that transform
        // alone, turned into the graphics processor's layout.
        draw->mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                   cHcMatrixPipeline::VIEW_SPACE, identity);
    }
    void TearDown() override
    {
        // Recording is host-wide; switching it off keeps it from running on into the next test.
        GXHostSetRecording(false);
        delete draw;
    }
    cHcDrawInterface* draw = nullptr;
};

TEST_F(TransformTest, ATransformLoadsAsColumnVectorsLookingDownMinusZ)
{
    const float c = std::cos(static_cast<float>(M_PI / 6));
    const float s = std::sin(static_cast<float>(M_PI / 6));
    // Row-vector layout: the x row is scaled by 2 and turned 30° about z, the y row is only
    // turned, and the last row holds the translation (5, 6, 7); c ≈ 0.866, s = 0.5.
    const float rows[16] = {2 * c, 2 * s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    cFxMatrix4x4 transform;
    std::memcpy(transform.m, rows, sizeof rows);
    cHcDrawContext context;
    context.mTransformSet.mCount = 1;
    context.mTransformSet.mMatrices = &transform;
    draw->setDrawContext(context, false);
    GXHostSetRecording(true);
    draw->setTransform(0);
    const std::vector<float> position = lastCall("GXLoadPosMtxImm");
    // The position matrix comes as three rows of four, each a column of the transform with its
    // translation last, and the z row is negated: column (0, 0, 1, 7) becomes (0, 0, −1, −7).
    const float expectedPosition[12] = {2 * c, -s, 0, 5, 2 * s, c, 0, 6, 0, 0, -1, -7};
    ASSERT_EQ(position.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(position[i], expectedPosition[i], 1e-5) << i;
    const std::vector<float> normal = lastCall("GXLoadNrmMtxImm");
    // The normal matrix is the inverse transpose of the upper 3×3 in the same layout, so the x
    // scale of 2 turns into halves, c/2 and s/2, and its z row is negated too.
    const float expectedNormal[9] = {c / 2, -s, 0, s / 2, c, 0, 0, 0, -1};
    ASSERT_EQ(normal.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(normal[i], expectedNormal[i], 1e-5) << i;

    // The same index again loads nothing; a new draw context loads again.
    GXHostSetRecording(true);
    draw->setTransform(0);
    // A zero count here means that switching recording on again starts from no records, since the
    // first load above was recorded.
    EXPECT_EQ(GXHostRecordCount(), 0u);
    draw->setDrawContext(context, false);
    draw->setTransform(0);
    EXPECT_GT(GXHostRecordCount(), 0u);
}

TEST_F(TransformTest, ProjectionShapesAreCheckedExactly)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.m[14] = -1;
    m.m[15] = 0;
    // A 0 in m[15] with −1 in m[14] is the perspective shape; the same matrix fails as
    // orthographic.
    EXPECT_TRUE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_PERSPECTIVE));
    EXPECT_FALSE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_ORTHOGRAPHIC));
    // One float step away from −1 already fails, so the shape is compared exactly, with no
    // tolerance.
    m.m[14] = -1.0000001f;
    EXPECT_FALSE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_PERSPECTIVE));
    m.setIdentity();
    // The identity, with 0 in m[14] and 1 in m[15], is the orthographic shape.
    EXPECT_TRUE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_ORTHOGRAPHIC));
}

// Copies the 16 floats in storage order, so rows are given as in the first test, with the
// translation last.
cFxMatrix4x4 fromRows(const float (&rows)[16])
{
    cFxMatrix4x4 m;
    std::memcpy(m.m, rows, sizeof rows);
    return m;
}

TEST_F(TransformTest, AViewerFacingTransformTakesTheCamerasOrientationAndKeepsItsScaleAndPlace)
{
    // The camera's orientation as rows; its affine inverse becomes world-to-view.
    const float viewToWorld[16] = {0.766f, 0,    -0.643f, 0, 0.2f, 0.9f, 0.3f, 0,
                                   0.643f, 0.1f, 0.766f,  0, 0,    0,    0,    1};
    draw->mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE,
                                               hcAffineInverse(fromRows(viewToWorld)));
    // Scale 2, 3 and 4 along x, y and z, translation (7, 8, 9).
    const cFxMatrix4x4 transform = fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1});
    cHcDrawContext context;
    context.mTransformSet.mCount = 1;
    context.mTransformSet.mMatrices = &transform;
    draw->setDrawContext(context, false);
    draw->setTransform(0);
    GXHostSetRecording(true);
    // Recording starts only now, so the position matrix read back below is the one this call
    // loads, not the one setTransform loaded.
    draw->makeViewerFacing();

    // The rotation is the camera's and rows keep the object's scale: the x row is 2 · (0.766, 0,
    // −0.643) = (1.532, 0, −1.286), the z row 4 · (0.643, 0.1, 0.766); the translation row stays
    // (7, 8, 9).
    const float expected[16] = {1.532f, 0, -1.286f, 0, 0.6f, 3, 0.9f, 0, 2.572f, 0.4f, 3.064f, 0, 7, 8, 9, 1};
    const cFxMatrix4x4& objectToWorld =
        *draw->mMatrixPipeline.getMatrix(cHcMatrixPipeline::OBJECT_SPACE, cHcMatrixPipeline::WORLD_SPACE);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(objectToWorld.m[i], expected[i], 1e-3) << i;
        // The result is stored both in the pipeline's object-to-world matrix and in the world
        // matrix the Wii side keeps.
        EXPECT_NEAR(draw->mWii.mWorldMatrix.m[i], expected[i], 1e-3) << i;
    }
    // The index is not reset, so by the rule of the first test a later setTransform(0) would count
    // as a repeat and load nothing.
    EXPECT_EQ(draw->mCurrentTransformIndex, 0);
    // Loaded in view space: the object's origin lands where the camera sees (7, 8, 9).
    const std::vector<float> position = lastCall("GXLoadPosMtxImm");
    ASSERT_EQ(position.size(), 12u);
    const cFxMatrix4x4& worldToView =
        *draw->mMatrixPipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    const float* w = worldToView.m;
    for (int c = 0; c < 3; ++c)
    {
        // Row vector (7, 8, 9, 1) times world-to-view, column c: where the object's origin lands
        // in view space.
        const float viewTranslation = 7 * w[c] + 8 * w[4 + c] + 9 * w[8 + c] + w[12 + c];
        // Each row's fourth value is that translation, with z negated as in the layout of the
        // first test.
        EXPECT_NEAR(position[c * 4 + 3], c == 2 ? -viewTranslation : viewTranslation, 1e-3) << c;
    }
}

TEST_F(TransformTest, NothingFacesTheViewerWithoutATransform)
{
    const cFxMatrix4x4 transform = fromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1});
    cHcDrawContext context;
    context.mTransformSet.mCount = 1;
    context.mTransformSet.mMatrices = &transform;
    GXHostSetRecording(true);
    draw->makeViewerFacing(); // no draw context
    draw->setDrawContext(context, false);
    draw->makeViewerFacing(); // no transform loaded in it yet
    // Neither call loads anything.
    EXPECT_EQ(GXHostRecordCount(), 0u);
    // After setDrawContext and no setTransform the index reads −2, and makeViewerFacing leaves it
    // there.
    EXPECT_EQ(draw->mCurrentTransformIndex, -2);
}

TEST_F(TransformTest, BlendingTransformsAreCopiedIntoTheLockedCache)
{
    // init comes before the copies, which are read back from the locked cache; shutdown at the end
    // pairs with it.
    draw->init();
    cFxMatrix4x4 transforms[3];
    for (int i = 0; i < 3; ++i)
    {
        transforms[i].setIdentity();
        // Translations 1, 2 and 3 tell the three transforms apart.
        transforms[i].m[12] = static_cast<float>(i + 1);
    }
    cHcDrawContext context;
    context.mTransformSet.mCount = 3;
    context.mTransformSet.mMatrices = transforms;
    draw->setDrawContext(context, false);
    // The transform index comes first, then the slot: transform 2 into slot 0, then transform 0
    // into slot 7.
    draw->setBlendingTransform(2, 0);
    draw->setBlendingTransform(0, 7);
    draw->setBlendingTransform(1, 8); // beyond the eight: ignored
    draw->setNumBlendingTransforms(8);

    const struct
    {
        unsigned int slot;
        float translation;
    } cases[] = {{0, 3}, {7, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(draw->mWii.mBlendMatrices[c.slot].m[12], c.translation);
        // Slot k's copy lies 64 bytes, one 4×4 of floats, after that of slot k − 1.
        const auto* locked = static_cast<const float*>(LCHostAddress(0xE0003E00u + 64 * c.slot));
        ASSERT_NE(locked, nullptr);
        // The translation leads back to the source: 3 means transforms[2], 1 means transforms[0].
        EXPECT_EQ(std::memcmp(locked, &transforms[static_cast<int>(c.translation) - 1], 64), 0);
    }
    for (unsigned int slot = 1; slot < 7; ++slot)
        EXPECT_EQ(draw->mWii.mBlendMatrices[slot].m[12], 0.0f) << slot;
    EXPECT_EQ(draw->mWii.mBlendTransformCount, 8u);
    draw->shutdown();
}

void printStopTextInTransforms()
{
    // Writes the stop text to standard error, where EXPECT_EXIT looks for its pattern.
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

TEST_F(TransformTest, AProjectionOfTheWrongShapeStops)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.m[14] = -1.0000001f;
    m.m[15] = 0;
    // EXPECT_EXIT runs the block in a child process, so installing the callback there leaves the
    // parent's untouched; the matrix one float step off makes setWorldToTargetMatrices stop with
    // exit code 255.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInTransforms;
            draw->mWii.setWorldToTargetMatrices(gIdentity, m, gIdentity, HC_WII_PERSPECTIVE);
        },
        testing::ExitedWithCode(255), "ERROR: Projection matrix is not compliant to the given type");
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInTransforms;
            cHcDrawInterfaceWii::isProjectionValid(m, static_cast<eHcWiiProjectionType>(2));
        },
        testing::ExitedWithCode(255), "ERROR: Unable to determine projection matrix type");
}

} // namespace
