// Transforms and projection: the matrices loaded into the graphics processor
// and the checks of projection matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"

namespace
{

// The last recorded call of that name, as its float arguments.
std::vector<float> lastCall(const char* name)
{
    std::string found;
    const std::string prefix = std::string(name) + "({";
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        if (std::string(GXHostRecordedCall(i)).compare(0, prefix.size(), prefix) == 0)
            found = GXHostRecordedCall(i);
    std::vector<float> values;
    const char* p = found.c_str() + (found.empty() ? 0 : prefix.size());
    while (*p != '\0' && *p != '}')
    {
        char* end = nullptr;
        values.push_back(std::strtof(p, &end));
        p = end;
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
        GXHostReset();
        draw = new cHcDrawInterface();
        cFxMatrix4x4 identity;
        identity.setIdentity();
        draw->mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                   cHcMatrixPipeline::VIEW_SPACE, identity);
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        delete draw;
    }
    cHcDrawInterface* draw = nullptr;
};

TEST_F(TransformTest, ATransformLoadsAsColumnVectorsLookingDownMinusZ)
{
    const float c = std::cos(static_cast<float>(M_PI / 6));
    const float s = std::sin(static_cast<float>(M_PI / 6));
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
    const float expectedPosition[12] = {2 * c, -s, 0, 5, 2 * s, c, 0, 6, 0, 0, -1, -7};
    ASSERT_EQ(position.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(position[i], expectedPosition[i], 1e-5) << i;
    const std::vector<float> normal = lastCall("GXLoadNrmMtxImm");
    const float expectedNormal[9] = {c / 2, -s, 0, s / 2, c, 0, 0, 0, -1};
    ASSERT_EQ(normal.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(normal[i], expectedNormal[i], 1e-5) << i;

    // The same index again loads nothing; a new draw context loads again.
    GXHostSetRecording(true);
    draw->setTransform(0);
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
    EXPECT_TRUE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_PERSPECTIVE));
    EXPECT_FALSE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_ORTHOGRAPHIC));
    m.m[14] = -1.0000001f;
    EXPECT_FALSE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_PERSPECTIVE));
    m.setIdentity();
    EXPECT_TRUE(cHcDrawInterfaceWii::isProjectionValid(m, HC_WII_ORTHOGRAPHIC));
}

void printStopText()
{
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

TEST_F(TransformTest, AProjectionOfTheWrongShapeStops)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.m[14] = -1.0000001f;
    m.m[15] = 0;
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopText;
            draw->mWii.setWorldToTargetMatrices(gIdentity, m, gIdentity, HC_WII_PERSPECTIVE);
        },
        testing::ExitedWithCode(255), "ERROR: Projection matrix is not compliant to the given type");
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopText;
            cHcDrawInterfaceWii::isProjectionValid(m, static_cast<eHcWiiProjectionType>(2));
        },
        testing::ExitedWithCode(255), "ERROR: Unable to determine projection matrix type");
}

} // namespace
