/*
 * Checks the maths helpers the particle code uses against hand-worked numbers. It covers matrices
 * of three rows of four floats, four-component vectors whose w is normally left alone, byte
 * colours, and float-to-integer conversion. Each matrix check compares all twelve entries. Most
 * cases pin down a behaviour a caller could trip over: which sign a rotation takes, where the
 * fourth column is kept, zeroed or set to one, how colour bytes wrap or truncate, and how
 * out-of-range floats saturate.
 */
#include "particles/runtime/particle_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{

// Compares every entry of the three rows, the fourth column included, with gtest's few-ulp float
// equality, and names the failing row and entry.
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

// The 3x3 part has determinant 1*(50-48) - 2*(40-42) + 3*(32-35) = -3, so it is invertible for the
// inverse test. Every fourth entry is 7, so a product that copied it would show.
const FTMatrix kM{1.0f, 2.0f, 3.0f, 7.0f, 4.0f, 5.0f, 6.0f, 7.0f, 7.0f, 8.0f, 10.0f, 7.0f};
// A quarter turn in x and y with z doubled; its fourth entries of 9 also differ from kM's 7.
const FTMatrix kN{0.0f, 1.0f, 0.0f, 9.0f, -1.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 2.0f, 9.0f};

TEST(ParticleMaths, MatrixMultiplyIsTheThreeByThreeProductWithZeroFourthEntries)
{
    FTMatrix out;
    // Row 0 of the result is 1*(0,1,0) + 2*(-1,0,0) + 3*(0,0,2) = (-2,1,6). The fourth entry comes
    // out 0, not 7 or 9.
    MatrixMultiply(out, kM, kN);
    expectMatrixEq(out,
                   FTMatrix{-2.0f, 1.0f, 6.0f, 0.0f, -5.0f, 4.0f, 12.0f, 0.0f, -8.0f, 7.0f, 20.0f, 0.0f});
}

TEST(ParticleMaths, MatrixMultiplyIntoAnOperandEqualsASeparateOutput)
{
    FTMatrix separate;
    MatrixMultiply(separate, kM, kN);

    FTMatrix intoLeft = kM;
    // The output aliases the left operand, so rows it reads must not already be overwritten. The
    // result has to match the separate product exactly.
    MatrixMultiply(intoLeft, intoLeft, kN);
    expectMatrixEq(intoLeft, separate);

    FTMatrix intoRight = kN;
    MatrixMultiply(intoRight, kM, intoRight);
    expectMatrixEq(intoRight, separate);

    FTMatrix both = kM;
    FTMatrix square;
    MatrixMultiply(square, kM, kM);
    // All three arguments are one object; this must still give kM squared.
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
    // The fast builder writes an exact 0 in the fourth column, unlike NewMakeGeneralAxisRotationF
    // further down, which writes 1.
    EXPECT_EQ(r.m[0][3], 0.0f);
    EXPECT_NEAR(r.m[1][1], 1.0f, eps);
    EXPECT_NEAR(r.m[2][0], 1.0f, eps);

    // x turns to +z: a turn of -90 degrees about y in a right-handed frame.
    FTVector v(0.0f, 0.0f, 0.0f, 5.0f);
    // SetMul takes each output component as a matrix row dotted with the input: v.z = m[2]·(1,0,0)
    // = m[2][0] = 1. The existing w of 5 survives.
    v.SetMul(r, FTVector(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(v.x, 0.0f, eps);
    EXPECT_NEAR(v.z, 1.0f, eps);
    EXPECT_EQ(v.w, 5.0f);
}

TEST(ParticleMaths, MakeRotationFFillsTheRotationAndKeepsTheFourthEntries)
{
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
    struct SCase
    {
        float mYaw, mPitch, mRoll;
        FTMatrix mRows;
    };
    // One angle per case, so this fixes which axis each parameter turns about (yaw y, pitch x,
    // roll z) but not the order in which they compose.
    const SCase cases[] = {
        {0.0f, 0.0f, 0.0f, FTMatrix{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}},
        {kQuarter, 0.0f, 0.0f, FTMatrix{0, 0, -1, 5, 0, 1, 0, 6, 1, 0, 0, 7}},
        {0.0f, kQuarter, 0.0f, FTMatrix{1, 0, 0, 5, 0, 0, -1, 6, 0, 1, 0, 7}},
        {0.0f, 0.0f, kQuarter, FTMatrix{0, 1, 0, 5, -1, 0, 0, 6, 0, 0, 1, 7}},
    };
    for (const SCase& c : cases)
    {
        // The 9s show that all nine rotation entries are written; 5, 6 and 7 must stay in the
        // fourth column.
        FTMatrix m{9, 9, 9, 5, 9, 9, 9, 6, 9, 9, 9, 7};
        m.MakeRotationF(c.mYaw, c.mPitch, c.mRoll);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_NEAR(m.m[i][j], c.mRows.m[i][j], 1e-6f)
                    << "yaw " << c.mYaw << " pitch " << c.mPitch << " roll " << c.mRoll << " row " << i;
            }
        }
    }
}

TEST(ParticleMaths, VectorOperationsLeaveW)
{
    FTVector v(1.0f, 2.0f, 3.0f, 4.0f);
    // Only x, y and z are added and scaled: (1+1)*2 = 4, while w stays 4 despite the 100.
    v += FTVector(1.0f, 1.0f, 1.0f, 100.0f);
    v *= 2.0f;
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.y, 6.0f);
    EXPECT_EQ(v.z, 8.0f);
    EXPECT_EQ(v.w, 4.0f);
    // SetSub gives 2 - 2 = 0, 1 - 2 = -1 and 1 - 3 = -2 in xyz, and leaves v.w at 4.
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
    // Worked bytes: 255*0.999 = 254.7 becomes 254, and 255*0.5 = 127.5 becomes 127. At t = 2 the
    // value 510 keeps its low byte, 254. At t = -0.01, 100 * -0.01 = -1 keeps 255.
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
        // The member form is checked against the free function on red only.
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
    // The byte is the low eight bits of the saturated integer: 382 gives 126, -1 gives 255,
    // INT_MAX gives 255, and INT_MIN, which NaN also maps to, gives 0.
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
    // The interface vector is accepted as the right-hand side of +=.
    v += SPSBaseVector(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(v.z, 3.0f);
}

} // namespace

namespace
{

TEST(ParticleColourOperations, PackedWordsPutAlphaOnTopOrDropIt)
{
    const FTColour c{1, 2, 3, 4};
    // Alpha goes in the top byte, then red, green and blue. The RGB form leaves the top byte zero.
    EXPECT_EQ(c.getIntARGB(), 0x04010203u);
    EXPECT_EQ(c.getIntRGB(), 0x00010203u);
}

TEST(ParticleColourOperations, ScalingShiftsEachProductRightByEight)
{
    struct Case
    {
        const char* what;
        FTColour start;
        void (*op)(FTColour&);
        FTColour expected;
    };
    const Case cases[] = {
        // k = (int)(255 * 0.5) = 127; 200 * 127 >> 8 = 99.
        {"scaleRGB", {200, 100, 0, 77}, [](FTColour& c) { c.scaleRGB(0.5f); }, {99, 49, 0, 77}},
        {"scaleRGB256", {200, 100, 0, 77}, [](FTColour& c) { c.scaleRGB256(128.9f); }, {100, 50, 0, 77}},
        {"scaleAlpha", {200, 100, 0, 255}, [](FTColour& c) { c.scaleAlpha(0.5f); }, {200, 100, 0, 126}},
        {"scaleAlpha256", {200, 100, 0, 255}, [](FTColour& c) { c.scaleAlpha256(64.0f); }, {200, 100, 0, 63}},
        {"scaleRGBwithAlpha",
         {255, 128, 2, 128},
         [](FTColour& c) { c.scaleRGBwithAlpha(); },
         {127, 64, 1, 128}},
        {"scale",
         {255, 200, 100, 50},
         [](FTColour& c) {
             c.scale(FTColour{255, 128, 0, 255});
         },
         {254, 100, 0, 49}},
        {"setWhite", {1, 2, 3, 4}, [](FTColour& c) { c.setWhite(); }, {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        FTColour colour = c.start;
        c.op(colour);
        // Comparing packed words checks all four bytes at once.
        EXPECT_EQ(colour.getIntARGB(), c.expected.getIntARGB()) << c.what;
    }
}

TEST(ParticleColourOperations, MakealphaRisesFastThenFallsLinearly)
{
    // The rise is eight per step and caps at 255 (31 gives 248, 32 gives 255). The fall is (255 -
    // x) * 2, so 128 gives 254 and 254 gives 2.
    const int cases[][2] = {{0, 0},     {31, 248},  {32, 255}, {100, 255},
                            {127, 255}, {128, 254}, {254, 2},  {255, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(makealpha(c[0]), c[1]) << c[0];
    }
}

TEST(ParticleVectorOperations, OneOverMagnitudeIsTheLength)
{
    // For (3,4,0) OneOverMagnitude returns 5, the same as Magnitude. The w of 9 plays no part.
    EXPECT_FLOAT_EQ(FTVector(3.0f, 4.0f, 0.0f, 9.0f).OneOverMagnitude(), 5.0f);
    EXPECT_FLOAT_EQ(FTVector(3.0f, 4.0f, 0.0f, 9.0f).Magnitude(), 5.0f);
    // A length of 1e-19 is expected to come back as exactly 0.
    EXPECT_EQ(FTVector(1e-19f, 0.0f, 0.0f, 0.0f).Magnitude(), 0.0f);
    EXPECT_FLOAT_EQ(TSQRT(2.0f), std::sqrt(2.0f));
}

TEST(ParticleVectorOperations, ApproxNormaliseZeroesTheTinyAndKeepsTheZero)
{
    // A length this small is set to zero instead of being scaled up, and w stays 7.
    FTVector tiny(3e-19f, 0.0f, 0.0f, 7.0f);
    tiny.ApproxNormalise();
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.w, 7.0f);
    FTVector zero(0.0f, 0.0f, 0.0f, 2.0f);
    // A zero vector stays zero rather than being divided by its zero length.
    zero.ApproxNormalise();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 2.0f);
    FTVector v(0.0f, 3.0f, 4.0f, 1.0f);
    v.ApproxNormalise();
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST(ParticleVectorOperations, CrossProductDotAndColumns)
{
    FTVector c(0.0f, 0.0f, 0.0f, 5.0f);
    c.SetCrossProduct(FTVector(1.0f, 0.0f, 0.0f, 0.0f), FTVector(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.z, 1.0f);
    EXPECT_EQ(c.w, 5.0f);
    // The product of two vectors is the xyz dot product, 4 + 10 + 18 = 32; the w values of 100 are
    // ignored.
    EXPECT_EQ(FTVector(1.0f, 2.0f, 3.0f, 100.0f) * FTVector(4.0f, 5.0f, 6.0f, 100.0f), 32.0f);
    FTVector n;
    // Column 1 of kM is (2,5,8). It comes back negated with w set to 0.
    kM.NegColumn1(n);
    EXPECT_EQ(n.x, -2.0f);
    EXPECT_EQ(n.y, -5.0f);
    EXPECT_EQ(n.z, -8.0f);
    EXPECT_EQ(n.w, 0.0f);
}

TEST(ParticleVectorOperations, GeneralAxisRotationTurnsByMinusTheAngleWithFourthEntriesOne)
{
    FTMatrix r;
    // A quarter turn about z sends x to -y, again the opposite sense to the angle. This builder
    // writes 1 in every fourth entry.
    r.NewMakeGeneralAxisRotationF(FTVector(0.0f, 0.0f, 1.0f, 0.0f), std::numbers::pi_v<float> / 2.0f);
    FTVector v;
    v.SetMul(r, FTVector(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, -1.0f, 1e-6f);
    EXPECT_EQ(r.m[0][3], 1.0f);
    EXPECT_EQ(r.m[2][3], 1.0f);
}

TEST(ParticleVectorOperations, InverseUndoesTheMatrixAndRefusesASingularOne)
{
    FTMatrix inverse;
    // Only the 3x3 part is checked below; with determinant -3 the product with the inverse must be
    // the identity to 1e-5.
    ASSERT_TRUE(kM.Inverse(inverse));
    const FTMatrix product = kM * inverse;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
        }
    }
    const FTMatrix flat{1.0f, 2.0f, 3.0f, 0.0f, 2.0f, 4.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    FTMatrix untouched = FTMatrix::Identity;
    // Row 1 is twice row 0, so the determinant is 0. Inverse reports false and leaves its output
    // holding the identity it had.
    EXPECT_FALSE(flat.Inverse(untouched));
    EXPECT_EQ(untouched.m[0][0], 1.0f);
}

TEST(ParticleVectorOperations, RangeTransitionIsClampedAndSineCosineAreTheDoubleOnes)
{
    EXPECT_EQ(RangeTransition(100.0f, 300.0f, 1500.0f), 0.0f);
    // (900 - 300) / (1500 - 300) = 0.5. Values below 300 clamp to 0 and values above 1500 clamp to
    // 1.
    EXPECT_EQ(RangeTransition(900.0f, 300.0f, 1500.0f), 0.5f);
    EXPECT_EQ(RangeTransition(9000.0f, 300.0f, 1500.0f), 1.0f);
    float s = 0.0f;
    float c = 0.0f;
    FastSinCos(0.5f, s, c);
    // Both results must equal the double-precision functions rounded to float exactly, not just
    // nearly.
    EXPECT_EQ(s, static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(c, static_cast<float>(std::cos(0.5)));
}

} // namespace
