/*
 * Tests cFxMatrix4x4 through its column-major element array m, where element 4c + r holds column
 * c, row r, and translation sits in elements 12 to 14. The helpers build identity, translation and
 * distinct-valued matrices. The tests cover products, mul3x3 on the upper 3x3 block, the three
 * rotations, scaling, the scale queries and the stop raised for an out-of-range index. Rotations
 * and scaling multiply on the right, so the last call made is the first one applied to a vector.
 */
#include "foundation/maths/matrix4x4.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/maths/maths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include <numbers>

namespace
{

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

cFxMatrix4x4 identity()
{
    cFxMatrix4x4 m;
    m.setIdentity();
    return m;
}

cFxMatrix4x4 translation(float x, float y, float z)
{
    // setTranslation ignores w, so passing 0 still leaves m[15] at 1.
    cFxMatrix4x4 m = identity();
    m.setTranslation(cFxVector4(x, y, z, 0.0f));
    return m;
}

// Every element differs, so a transposed or mis-ordered formula shows up.
cFxMatrix4x4 filled(float first)
{
    cFxMatrix4x4 m;
    for (unsigned int i = 0; i < 16; ++i)
    {
        m.setElement(i, first + static_cast<float>(i));
    }
    return m;
}

void expectNear(const cFxVector4& v, float x, float y, float z, float w, const char* what = "")
{
    // An absolute tolerance, since rotations by pi/2 leave rounding residue near zero.
    constexpr float kEps = 1e-6f;
    EXPECT_NEAR(v.x, x, kEps) << what;
    EXPECT_NEAR(v.y, y, kEps) << what;
    EXPECT_NEAR(v.z, z, kEps) << what;
    EXPECT_NEAR(v.w, w, kEps) << what;
}

TEST(Matrix4x4, SetIdentity)
{
    cFxMatrix4x4 m = filled(1.0f);
    m.setIdentity();
    for (int i = 0; i < 16; ++i)
    {
        // i % 5 == 0 picks the diagonal, elements 0, 5, 10 and 15.
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
    }
}

TEST(Matrix4x4, SetElementUsesColumnMajorStorage)
{
    cFxMatrix4x4 m = identity();
    m.setElement(13, 5.0f); // column 3, row 1: the y translation
    cFxVector4 t;
    m.getTranslation(t);
    // getTranslation returns m[15] as w, which is 1 in an identity.
    EXPECT_TRUE(t == cFxVector4(0.0f, 5.0f, 0.0f, 1.0f));
}

TEST(Matrix4x4, SetTranslationIgnoresWAndSetsM15)
{
    cFxMatrix4x4 m = identity();
    // m[15] is set to 3 first to show that setTranslation resets it to 1.
    m.m[15] = 3.0f;
    m.setTranslation(cFxVector4(1.0f, 2.0f, 3.0f, 9.0f));
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // Every component starts at 7, so a component that getTranslation does not write fails.
    cFxVector4 t(7.0f, 7.0f, 7.0f, 7.0f);
    m.getTranslation(t);
    EXPECT_TRUE(t == cFxVector4(1.0f, 2.0f, 3.0f, 1.0f));
}

TEST(Matrix4x4, MatrixProductElements)
{
    // Worked by hand from result[4c + r] = sum over k of a[4k + r] * b[4c + k].
    const cFxMatrix4x4 a = filled(0.0f);
    const cFxMatrix4x4 b = filled(16.0f);
    const cFxMatrix4x4 p = a * b;
    // For example p.m[0] = 68 + 144 + 228 = 440, which is row 0 of a times column 0 of b.
    EXPECT_EQ(p.m[0], 0 * 16 + 4 * 17 + 8 * 18 + 12 * 19);
    EXPECT_EQ(p.m[1], 1 * 16 + 5 * 17 + 9 * 18 + 13 * 19);
    EXPECT_EQ(p.m[6], 2 * 20 + 6 * 21 + 10 * 22 + 14 * 23);
    EXPECT_EQ(p.m[15], 3 * 28 + 7 * 29 + 11 * 30 + 15 * 31);
}

TEST(Matrix4x4, ProductAppliesTheRightHandMatrixFirst)
{
    cFxMatrix4x4 turn = identity();
    turn.rotateZ(kHalfPi);
    const cFxMatrix4x4 move = translation(1.0f, 0.0f, 0.0f);
    const cFxVector4 point(1.0f, 0.0f, 0.0f, 1.0f);

    // turn maps (1,0,0) to (0,1,0), then move adds 1 to x, giving (1,1,0). The other order moves
    // first to (2,0,0) and then turns it to (0,2,0).
    expectNear((move * turn) * point, 1.0f, 1.0f, 0.0f, 1.0f, "turn, then move");
    expectNear((turn * move) * point, 0.0f, 2.0f, 0.0f, 1.0f, "move, then turn");
}

TEST(Matrix4x4, IdentityIsNeutralForProducts)
{
    const cFxMatrix4x4 a = filled(3.0f);
    const cFxMatrix4x4 left = identity() * a;
    const cFxMatrix4x4 right = a * identity();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(left.m[i], a.m[i]) << "element " << i;
        EXPECT_EQ(right.m[i], a.m[i]) << "element " << i;
    }
}

TEST(Matrix4x4, VectorProductUsesAllFourRowsAndColumns)
{
    const cFxMatrix4x4 move = translation(10.0f, 20.0f, 30.0f);
    // With w = 0 the translation column is multiplied by zero, so a direction is not moved.
    expectNear(move * cFxVector4(1.0f, 2.0f, 3.0f, 1.0f), 11.0f, 22.0f, 33.0f, 1.0f, "point");
    expectNear(move * cFxVector4(1.0f, 2.0f, 3.0f, 0.0f), 1.0f, 2.0f, 3.0f, 0.0f, "direction");

    // The fourth row takes part too.
    const cFxVector4 r = filled(0.0f) * cFxVector4(1.0f, 1.0f, 1.0f, 1.0f);
    // Row r sums 4c + r over the four columns c, which is 24 + 4r: 24, 28, 32, 36.
    expectNear(r, 24.0f, 28.0f, 32.0f, 36.0f, "row sums");
}

TEST(Matrix4x4, Mul3x3LeavesTheFourthRowAndColumnAlone)
{
    cFxMatrix4x4 m = filled(1.0f);
    cFxMatrix4x4 doubling = identity();
    doubling.scaleBy(2.0f, 2.0f, 2.0f);
    doubling.m[3] = doubling.m[12] = doubling.m[15] = 100.0f; // must not be read
    m.mul3x3(doubling);
    for (int i = 0; i < 16; ++i)
    {
        // inBlock marks columns 0 to 2, rows 0 to 2. Right-multiplying by a block of 2 times the
        // identity doubles exactly these twelve elements minus the fourth row, and leaves the rest
        // as they were.
        const bool inBlock = i < 12 && i % 4 != 3;
        EXPECT_EQ(m.m[i], (1.0f + static_cast<float>(i)) * (inBlock ? 2.0f : 1.0f)) << "element " << i;
    }
}

TEST(Matrix4x4, Mul3x3WithItself)
{
    cFxMatrix4x4 m = identity();
    m.rotateZ(kHalfPi);
    // The argument is the matrix itself, so mul3x3 must give the right product when source and
    // target are the same. Two quarter turns make a half turn, which maps x to -x.
    m.mul3x3(m);
    expectNear(m * cFxVector4(1.0f, 0.0f, 0.0f, 0.0f), -1.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Matrix4x4, RotationsFollowTheirBlocks)
{
    struct Case
    {
        const char* what;
        void (cFxMatrix4x4::*rotate)(float);
        cFxVector4 in, out;
    };
    const Case cases[] = {
        {"Z maps x to y", &cFxMatrix4x4::rotateZ, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"Z maps y to -x", &cFxMatrix4x4::rotateZ, {0, 1, 0, 0}, {-1, 0, 0, 0}},
        {"X maps y to z", &cFxMatrix4x4::rotateX, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"X keeps x", &cFxMatrix4x4::rotateX, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"Y maps x to -z", &cFxMatrix4x4::rotateY, {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"Y maps z to x", &cFxMatrix4x4::rotateY, {0, 0, 1, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        cFxMatrix4x4 m = identity();
        (m.*c.rotate)(kHalfPi);
        expectNear(m * c.in, c.out.x, c.out.y, c.out.z, c.out.w, c.what);
    }
}

// Each rotation must give the same bits as mul3x3 with the explicit rotation block. memcmp tells
// apart +0 from -0 and compares NaN bit patterns, which == cannot do.
TEST(Matrix4x4, RotationsGiveTheBitsOfTheProductWithTheirBlock)
{
    // Zeros of either sign, infinities and NaN: a rotation that skipped a
    // product with 0 or an addition of 0 would differ here.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float starts[][9] = {
        {1.5f, -0.25f, 3.0f, 0.0f, -0.0f, 2.0f, -7.0f, 0.5f, 1.0f},
        {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {inf, 1.0f, -0.0f, 2.0f, -inf, 0.0f, 1.0f, 1.0f, 1.0f},
        {nan, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, nan, 0.0f},
    };
    const float angles[] = {0.0f, -0.0f, 0.7f, -kHalfPi, 3.0f};
    struct sAxis
    {
        const char* what;
        void (cFxMatrix4x4::*rotate)(float);
        int axis;
    };
    const sAxis axes[] = {{"X", &cFxMatrix4x4::rotateX, 0}, {"Y", &cFxMatrix4x4::rotateY, 1},
                          {"Z", &cFxMatrix4x4::rotateZ, 2}};
    for (const auto& start : starts)
        for (float angle : angles)
            for (const sAxis& a : axes)
            {
                // filled(10) gives the fourth row and column values that differ from one another,
                // so a rotation that touched them would not match mul3x3.
                cFxMatrix4x4 rotated = filled(10.0f);
                for (int i = 0; i < 9; ++i)
                    rotated.m[4 * (i / 3) + i % 3] = start[i];
                cFxMatrix4x4 general = rotated;
                float s, c;
                getSinCos(angle, s, c);
                cFxMatrix4x4 block = identity();
                // The blocks are listed column by column in the same i / 3, i % 3 order as the
                // start values.
                const float x[9] = {1, 0, 0, 0, c, s, 0, -s, c};
                const float y[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
                const float z[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
                const float* chosen = a.axis == 0 ? x : a.axis == 1 ? y : z;
                for (int i = 0; i < 9; ++i)
                    block.m[4 * (i / 3) + i % 3] = chosen[i];
                (rotated.*a.rotate)(angle);
                // general receives the same rotation as a plain block product, which is the
                // reference result.
                general.mul3x3(block);
                EXPECT_EQ(std::memcmp(rotated.m, general.m, sizeof rotated.m), 0)
                    << a.what << " by " << angle << " from " << start[0];
            }
}

TEST(Matrix4x4, RotationsComposeOnTheRightAndKeepTheTranslation)
{
    cFxMatrix4x4 m = translation(5.0f, 6.0f, 7.0f);
    m.rotateX(kHalfPi);
    m.rotateZ(kHalfPi);
    // M = T * Rx * Rz: Rz applies first (x to y), then Rx (y to z), then T.
    expectNear(m * cFxVector4(1.0f, 0.0f, 0.0f, 1.0f), 5.0f, 6.0f, 8.0f, 1.0f);
}

TEST(Matrix4x4, ScaleByScalesTheBasisColumns)
{
    cFxMatrix4x4 m = translation(1.0f, 2.0f, 3.0f);
    m.rotateZ(kHalfPi);
    // Scaling on the right stretches the local axes before the turn: x is doubled and then turned
    // to (0,2,0), and y is tripled and then turned to (-3,0,0). The translation column stays
    // unchanged.
    m.scaleBy(2.0f, 3.0f, 4.0f);
    expectNear(m * cFxVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 2.0f, 0.0f, 0.0f, "x axis");
    expectNear(m * cFxVector4(0.0f, 1.0f, 0.0f, 0.0f), -3.0f, 0.0f, 0.0f, 0.0f, "y axis");
    expectNear(m * cFxVector4(0.0f, 0.0f, 1.0f, 0.0f), 0.0f, 0.0f, 4.0f, 0.0f, "z axis");
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix4x4, InitialiseRotationYOverwritesTheBlockAndKeepsTranslation)
{
    cFxMatrix4x4 m = filled(1.0f);
    // The starting values of the whole matrix are nonzero, so the block must be overwritten rather
    // than multiplied.
    m.initialiseRotationY(kHalfPi);

    cFxMatrix4x4 expected = identity();
    expected.rotateY(kHalfPi);
    // Elements 3, 7 and 11 fall in this range and equal 0 in the expected matrix; they are checked
    // exactly below.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(m.m[i], expected.m[i], 1e-7f) << "element " << i;
    }
    // The fourth row of the first three columns is cleared, not left at filled's values.
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    // The translation column, elements 12 to 15, keeps filled's values 13 to 16.
    for (int i = 12; i < 16; ++i)
    {
        EXPECT_EQ(m.m[i], 1.0f + static_cast<float>(i)) << "element " << i;
    }
}

TEST(Matrix4x4, HasScalingOnlyForEnlargingColumns)
{
    struct Case
    {
        float sx, sy, sz;
        bool scaling;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, false},  {2.0f, 2.0f, 2.0f, true},
        {0.5f, 0.5f, 0.5f, false},  {1.0f, 1.0f, 1.0004f, false}, // squared length 1.0008: within tolerance
        {1.0f, 1.0f, 1.001f, true},                               // squared length 1.002
        {1.0f, 3.0f, 0.1f, true},
    };
    for (const Case& c : cases)
    {
        cFxMatrix4x4 m = identity();
        // The turn about y mixes the x and z columns, so the result cannot come from diagonal
        // entries alone.
        m.rotateY(0.3f);
        m.scaleBy(c.sx, c.sy, c.sz);
        // Only a column that is longer than unit length beyond the tolerance counts: 0.5 shrinks
        // and gives false, and 1, 3, 0.1 gives true because of its 3.
        EXPECT_EQ(m.hasScaling(), c.scaling) << c.sx << ", " << c.sy << ", " << c.sz;
    }
}

TEST(Matrix4x4, ScaleGettersMeasureFullColumns)
{
    cFxMatrix4x4 m = identity();
    m.rotateX(0.7f);
    m.scaleBy(2.0f, 3.0f, 4.0f);
    EXPECT_TRUE(m.hasScaling());
    EXPECT_FLOAT_EQ(m.getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(m.getScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(m.getScaleZ(), 4.0f);

    // The fourth element of a column counts for the length but not for hasScaling.
    cFxMatrix4x4 projective = identity();
    // Element 3 is column 0, row 3, so column 0 has length sqrt(1 + 1) = sqrt(2).
    projective.setElement(3, 1.0f);
    EXPECT_FALSE(projective.hasScaling());
    EXPECT_FLOAT_EQ(projective.getScaleX(), std::numbers::sqrt2_v<float>);

    cFxMatrix4x4 flat = identity();
    flat.scaleBy(0.0f, 1.0f, 1.0f);
    // A column of zeros gives a scale of exactly 0, not a non-number.
    EXPECT_EQ(flat.getScaleX(), 0.0f);
}

void printStopTextInMatrix4x4()
{
    std::fputs(cDebugStream::mStopBuf, stderr);
}

TEST(Matrix4x4DeathTest, SetElementOutsideTheMatrixStops)
{
    cFxMatrix4x4 m = identity();
    // Index 16 is one past the last element. The callback is set inside the death statement, so
    // only the child process is changed, and that child must exit with code 255.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInMatrix4x4;
            m.setElement(16, 1.0f);
        },
        testing::ExitedWithCode(255), "ERROR: index < 16\nFILE: matrix4x4.cpp");
}

} // namespace
