/*
 * Implements the column-major matrix operations: full products, block products for rotation and
 * 3x3 multiply, basis scaling and scale queries. mulBlock is the shared kernel, so rotateX,
 * rotateY, rotateZ and mul3x3 sum each element in the same order and give the same bits for the
 * same block.
 */
#include "foundation/maths/matrix4x4.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/maths/maths.h"

namespace
{
// this = this * B for the 3x3 block B given column by column in b. Each
// element is summed from 0 in the order of k, as the general product forms
// it; with a rotation's block inlined the compiler drops only the exact
// multiplications by one, so the bits are those of the general product.
[[gnu::always_inline]] inline void mulBlock(float* m, const float (&b)[9])
{
    // The products go to a scratch block first, because every output element reads a whole row of
    // the old m.
    float block[9];
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = 0.0f;
            sum += m[r] * b[3 * c];
            sum += m[4 + r] * b[3 * c + 1];
            sum += m[8 + r] * b[3 * c + 2];
            block[3 * c + r] = sum;
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            m[4 * c + r] = block[3 * c + r];
        }
    }
}

float columnSquared3(const float* m, int column)
{
    const float* c = m + 4 * column;
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}

float columnLength4(const float* m, int column)
{
    const float* c = m + 4 * column;
    return fastSqrtf(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
}
} // namespace

void cFxMatrix4x4::setIdentity()
{
    for (float& e : m)
    {
        e = 0.0f;
    }
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void cFxMatrix4x4::setElement(unsigned int index, float value)
{
    FxAssert(index < 16);
    m[index] = value;
}

cFxMatrix4x4 cFxMatrix4x4::operator*(const cFxMatrix4x4& other) const
{
    cFxMatrix4x4 result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Column c of the result is this matrix applied to column c of other, so other's
                // transform acts first.
                sum += m[4 * k + r] * other.m[4 * c + k];
            }
            result.m[4 * c + r] = sum;
        }
    }
    return result;
}

cFxVector4 cFxMatrix4x4::operator*(const cFxVector4& v) const
{
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int r = 0; r < 4; ++r)
    {
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            // The fourth column is multiplied by w, so a point with w = 1 picks up the
            // translation.
            sum += m[4 * c + r] * in[c];
        }
        out[r] = sum;
    }
    return cFxVector4(out[0], out[1], out[2], out[3]);
}

void cFxMatrix4x4::mul3x3(const cFxMatrix4x4& other)
{
    // The block is copied first, so that `other` may be this matrix itself.
    const float* o = other.m;
    const float block[9] = {o[0], o[1], o[2], o[4], o[5], o[6], o[8], o[9], o[10]};
    mulBlock(m, block);
}

void cFxMatrix4x4::scaleBy(float sx, float sy, float sz)
{
    const float factors[3] = {sx, sy, sz};
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            m[4 * c + r] *= factors[c];
        }
    }
}

void cFxMatrix4x4::rotateX(float angle)
{
    float s, c;
    getSinCos(angle, s, c);
    // The block is given column by column: for X, the second column is (0, c, s) and the third is
    // (0, -s, c).
    mulBlock(m, {1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c});
}

void cFxMatrix4x4::rotateY(float angle)
{
    float s, c;
    getSinCos(angle, s, c);
    mulBlock(m, {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c});
}

void cFxMatrix4x4::rotateZ(float angle)
{
    float s, c;
    getSinCos(angle, s, c);
    mulBlock(m, {c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
}

void cFxMatrix4x4::initialiseRotationY(float angle)
{
    float s, c;
    getSinCos(angle, s, c);
    // m[3], m[7] and m[11] are set to 0 here, while m[12..15] keep their values.
    const float block[12] = {c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f};
    for (int i = 0; i < 12; ++i)
    {
        m[i] = block[i];
    }
}

bool cFxMatrix4x4::hasScaling() const
{
    constexpr float kTolerance = 0.001f;
    for (int c = 0; c < 3; ++c)
    {
        // Squared length is compared: a column (1.001, 0, 0) gives 1.002001 - 1 = 0.002 > 0.001
        // and reports scaling, while (0.5, 0, 0) gives a negative difference.
        if (columnSquared3(m, c) - 1.0f > kTolerance)
        {
            return true;
        }
    }
    return false;
}

float cFxMatrix4x4::getScaleX() const
{
    // The fourth element of the column is included, so a nonzero m[3] adds to the result.
    return columnLength4(m, 0);
}
float cFxMatrix4x4::getScaleY() const
{
    return columnLength4(m, 1);
}
float cFxMatrix4x4::getScaleZ() const
{
    return columnLength4(m, 2);
}
