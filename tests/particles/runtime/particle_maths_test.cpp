#include "particles/runtime/particle_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{

void expectMatrixEq(const FTMatrix& actual, const FTMatrix& expected)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(actual.m[i][j], expected.m[i][j]) << "row " << i << " entry " << j;
        }
    }
}

const FTMatrix kM{1.0f, 2.0f, 3.0f, 7.0f, 4.0f, 5.0f, 6.0f, 7.0f, 7.0f, 8.0f, 10.0f, 7.0f};
const FTMatrix kN{0.0f, 1.0f, 0.0f, 9.0f, -1.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 2.0f, 9.0f};

TEST(ParticleMaths, MatrixMultiplyIsTheThreeByThreeProductWithZeroFourthEntries)
{
    FTMatrix out;
    MatrixMultiply(out, kM, kN);
    expectMatrixEq(out,
                   FTMatrix{-2.0f, 1.0f, 6.0f, 0.0f, -5.0f, 4.0f, 12.0f, 0.0f, -8.0f, 7.0f, 20.0f, 0.0f});
}

TEST(ParticleMaths, MatrixMultiplyIntoAnOperandEqualsASeparateOutput)
{
    FTMatrix separate;
    MatrixMultiply(separate, kM, kN);

    FTMatrix intoLeft = kM;
    MatrixMultiply(intoLeft, intoLeft, kN);
    expectMatrixEq(intoLeft, separate);

    FTMatrix intoRight = kN;
    MatrixMultiply(intoRight, kM, intoRight);
    expectMatrixEq(intoRight, separate);

    FTMatrix both = kM;
    FTMatrix square;
    MatrixMultiply(square, kM, kM);
    MatrixMultiply(both, both, both);
    expectMatrixEq(both, square);
}

TEST(ParticleMaths, QuarterTurnAboutYTurnsByMinusTheAngle)
{
    FTMatrix r;
    MatrixNewMakeGeneralAxisRotationFast(r, FTVector(0.0f, 1.0f, 0.0f, 0.0f),
                                         std::numbers::pi_v<float> / 2.0f);
    const float eps = 1e-6f;
    EXPECT_NEAR(r.m[0][0], 0.0f, eps);
    EXPECT_NEAR(r.m[0][1], 0.0f, eps);
    EXPECT_NEAR(r.m[0][2], -1.0f, eps);
    EXPECT_EQ(r.m[0][3], 0.0f);
    EXPECT_NEAR(r.m[1][1], 1.0f, eps);
    EXPECT_NEAR(r.m[2][0], 1.0f, eps);

    // x turns to +z: a turn of -90 degrees about y in a right-handed frame.
    FTVector v(0.0f, 0.0f, 0.0f, 5.0f);
    v.SetMul(r, FTVector(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(v.x, 0.0f, eps);
    EXPECT_NEAR(v.z, 1.0f, eps);
    EXPECT_EQ(v.w, 5.0f);
}

TEST(ParticleMaths, VectorOperationsLeaveW)
{
    FTVector v(1.0f, 2.0f, 3.0f, 4.0f);
    v += FTVector(1.0f, 1.0f, 1.0f, 100.0f);
    v *= 2.0f;
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.y, 6.0f);
    EXPECT_EQ(v.z, 8.0f);
    EXPECT_EQ(v.w, 4.0f);
    v.SetSub(FTVector(1.0f, 1.0f, 1.0f, 9.0f), FTVector(1.0f, 2.0f, 3.0f, 9.0f));
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(v.w, 4.0f);
    v.SetMul(FTMatrix::Identity, FTVector(7.0f, 8.0f, 9.0f, 10.0f));
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_EQ(v.w, 4.0f);
}

TEST(ParticleMaths, ColourLerpTruncatesEachByte)
{
    struct Case
    {
        FTColour a, b;
        float t;
        FTColour expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 0.999f, {254, 254, 254, 254}},
        {{255, 0, 0, 255}, {0, 0, 255, 255}, 0.5f, {127, 0, 127, 255}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, 0.3f, {10, 20, 30, 40}},
        // Beyond the ends the value wraps to its low eight bits.
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 2.0f, {254, 254, 254, 254}},
        {{0, 0, 0, 0}, {100, 0, 0, 0}, -0.01f, {255, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        FTColour out;
        colourLerp(out, c.a, c.b, c.t);
        EXPECT_EQ(out.r, c.expected.r) << c.t;
        EXPECT_EQ(out.g, c.expected.g) << c.t;
        EXPECT_EQ(out.b, c.expected.b) << c.t;
        EXPECT_EQ(out.a, c.expected.a) << c.t;
        FTColour viaMember;
        viaMember.lerp(c.a, c.b, c.t);
        EXPECT_EQ(viaMember.r, out.r);
    }
}

TEST(ParticleMaths, FloatToIntTruncatesSaturatesAndTakesNaNAsLowest)
{
    struct Case
    {
        float in;
        std::int32_t out;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {382.5f, 382, 126},
        {-1.5f, -1, 255},
        {255.99f, 255, 255},
        {3e9f, std::numeric_limits<std::int32_t>::max(), 255},
        {-3e9f, std::numeric_limits<std::int32_t>::min(), 0},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max(), 255},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatToInt(c.in), c.out) << c.in;
        EXPECT_EQ(FloatToByte(c.in), c.byte) << c.in;
    }
}

TEST(ParticleMaths, ConstantsAndTheTwoFamiliesAgree)
{
    const SPSBaseVector& zero = SPSBaseVector::ZERO_PSVECTOR;
    EXPECT_EQ(zero.x + zero.y + zero.z + zero.w, 0.0f);
    expectMatrixEq(SPSBaseMatrix::ID_PSMATRIX, FTMatrix::Identity);
    expectMatrixEq(ID_FTMATRIX, FTMatrix::Identity);
    // An interface vector goes wherever a library vector is expected.
    FTVector v(0.0f, 0.0f, 0.0f, 0.0f);
    v += SPSBaseVector(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(v.z, 3.0f);
}

} // namespace
