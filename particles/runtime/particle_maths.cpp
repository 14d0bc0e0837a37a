/*
 * Supplies the particle library's float vector, 3 x 4 matrix and byte colour arithmetic, along
 * with scalar helpers for square roots, sine and cosine, clamping and float-to-integer conversion.
 * The matrix routines write through a temporary or through locals, so an output may be one of its
 * own inputs. Colour scaling rounds each float factor to an integer with FloatToInt and then
 * applies the shared (byte * k) >> 8 rule. Square roots start from ReciprocalSqrtEstimate, so
 * every length computed here comes from that one function.
 */
#include "particles/runtime/particle_maths.h"

#include <cmath>
#include <limits>

void FTVector::SetMul(const FTMatrix& mat, const FTVector& v)
{
    // Copying v into locals before any write means this may be v itself.
    const float vx = v.x;
    const float vy = v.y;
    const float vz = v.z;
    x = mat.m[0][0] * vx + mat.m[0][1] * vy + mat.m[0][2] * vz;
    y = mat.m[1][0] * vx + mat.m[1][1] * vy + mat.m[1][2] * vz;
    z = mat.m[2][0] * vx + mat.m[2][1] * vy + mat.m[2][2] * vz;
}

void FTMatrix::multiply(const FTMatrix& a, const FTMatrix& b)
{
    MatrixMultiply(*this, a, b);
}

void MatrixMultiply(FTMatrix& out, const FTMatrix& a, const FTMatrix& b)
{
    // Computed into a temporary first so that out may alias a or b.
    FTMatrix result;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            // Only the first three entries of each row take part, so the fourth entries of a and b
            // have no effect on the result.
            result.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        result.m[i][3] = 0.0f;
    }
    out = result;
}

void MatrixNewMakeGeneralAxisRotationFast(FTMatrix& out, const FTVector& axis, float angle)
{
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    // k is 1 - cos, so angle 0 gives s = 0, c = 1, k = 0, and the matrix is the identity.
    const float k = 1.0f - c;

    // This equals c + k * x * x only when x^2 + y^2 + z^2 = 1, which is why the axis must already
    // be unit length.
    out.m[0][0] = 1.0f - k * (y * y + z * z);
    out.m[0][1] = k * x * y + s * z;
    out.m[0][2] = k * x * z - s * y;
    out.m[0][3] = 0.0f;

    out.m[1][0] = k * x * y - s * z;
    out.m[1][1] = 1.0f - k * (x * x + z * z);
    out.m[1][2] = k * y * z + s * x;
    out.m[1][3] = 0.0f;

    out.m[2][0] = k * x * z + s * y;
    out.m[2][1] = k * y * z - s * x;
    out.m[2][2] = 1.0f - k * (x * x + y * y);
    out.m[2][3] = 0.0f;
}

namespace
{
std::uint8_t lerpByte(std::uint8_t from, std::uint8_t to, float t)
{
    const float start = static_cast<float>(from);
    // Going through FloatToByte wraps values outside 0..255 instead of clamping them; from 0 to
    // 200 at t = -0.5 gives -100, whose low byte is 156.
    return FloatToByte(start + (static_cast<float>(to) - start) * t);
}
} // namespace

void colourLerp(FTColour& out, const FTColour& a, const FTColour& b, float t)
{
    // The temporary lets out alias a or b.
    FTColour result;
    result.r = lerpByte(a.r, b.r, t);
    result.g = lerpByte(a.g, b.g, t);
    result.b = lerpByte(a.b, b.b, t);
    result.a = lerpByte(a.a, b.a, t);
    out = result;
}

void FTColour::lerp(const FTColour& from, const FTColour& to, float t)
{
    colourLerp(*this, from, to, t);
}

std::int32_t FloatToInt(float v)
{
    if (std::isnan(v))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    // 2147483648.0f is exactly 2^31, so every float at or above it saturates, while -2^31 itself
    // converts exactly.
    if (v >= 2147483648.0f)
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v < -2147483648.0f)
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

void FTVector::SetCrossProduct(const FTVector& a, const FTVector& b)
{
    // The locals let this alias a or b; (1,0,0) x (0,1,0) gives cz = 1 and so (0,0,1).
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
}

float FTVector::Magnitude() const
{
    return TSQRT(MagnitudeSq());
}

void FTVector::ApproxNormalise()
{
    const float q = MagnitudeSq();
    // The negated test also catches NaN, which leaves the vector untouched.
    if (!(q > 0.0f))
    {
        return;
    }
    if (q <= kSmallestSquare)
    {
        x = y = z = 0.0f;
        return;
    }
    *this *= ReciprocalSqrtEstimate(q);
}

FTMatrix FTMatrix::operator*(const FTMatrix& b) const
{
    FTMatrix out;
    MatrixMultiply(out, *this, b);
    return out;
}

void FTMatrix::NegColumn1(FTVector& out) const
{
    out.x = -m[0][1];
    out.y = -m[1][1];
    out.z = -m[2][1];
    out.w = 0.0f;
}

void FTMatrix::NewMakeGeneralAxisRotationF(const FTVector& axis, float angle)
{
    MatrixNewMakeGeneralAxisRotationFast(*this, axis, angle);
    // This overrides the 0 that the fast builder stores in each row's fourth entry.
    m[0][3] = 1.0f;
    m[1][3] = 1.0f;
    m[2][3] = 1.0f;
}

void FTMatrix::MakeRotationF(float yaw, float pitch, float roll)
{
    float sa, ca, sb, cb, sc, cc;
    FastSinCos(yaw, sa, ca);
    FastSinCos(pitch, sb, cb);
    FastSinCos(roll, sc, cc);
    // All angles 0 give sa = sb = sc = 0 and ca = cb = cc = 1, which produces the identity.
    m[0][0] = ca * cc + sa * sb * sc;
    m[0][1] = ca * sc - sa * sb * cc;
    m[0][2] = -sa * cb;
    m[1][0] = -sc * cb;
    m[1][1] = cc * cb;
    m[1][2] = -sb;
    m[2][0] = sa * cc - ca * sb * sc;
    m[2][1] = sa * sc + ca * sb * cc;
    m[2][2] = ca * cb;
}

bool FTMatrix::Inverse(FTMatrix& out) const
{
    // c00, c01 and c02 are the cofactors of row 0, and the determinant is expanded along that row.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // An infinite or NaN determinant also fails, and out stays untouched.
    if (det == 0.0f || !std::isfinite(det))
    {
        return false;
    }
    const float k = 1.0f / det;
    FTMatrix r;
    // The adjugate is the transpose of the cofactors, so the cofactor for row 0, column j goes to
    // r.m[j][0].
    r.m[0][0] = c00 * k;
    r.m[1][0] = c01 * k;
    r.m[2][0] = c02 * k;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    out = r;
    return true;
}

namespace
{
// (byte * k) >> 8 as a byte; the product is formed wide so that no factor
// overflows it.
std::uint8_t scaledByte(std::uint8_t byte, std::int32_t k)
{
    // Storing to a byte keeps the low eight bits: 200 with k = 255 gives 51000 >> 8 = 199, and 200
    // with k = 512 gives 400, which stores as 144.
    return static_cast<std::uint8_t>((static_cast<std::int64_t>(byte) * k) >> 8);
}
} // namespace

void FTColour::scale(const FTColour& c)
{
    r = scaledByte(r, c.r);
    g = scaledByte(g, c.g);
    b = scaledByte(b, c.b);
    a = scaledByte(a, c.a);
}

void FTColour::scaleRGB(float f)
{
    // f = 1 gives k = 255, so even a factor of 1 takes a byte of 255 down to 254.
    scaleRGB256(255.0f * f);
}

void FTColour::scaleRGB256(float f)
{
    const std::int32_t k = FloatToInt(f);
    r = scaledByte(r, k);
    g = scaledByte(g, k);
    b = scaledByte(b, k);
}

void FTColour::scaleAlpha(float f)
{
    scaleAlpha256(255.0f * f);
}

void FTColour::scaleAlpha256(float f)
{
    a = scaledByte(a, FloatToInt(f));
}

void FTColour::scaleRGBwithAlpha()
{
    r = scaledByte(r, a);
    g = scaledByte(g, a);
    b = scaledByte(b, a);
}

float ReciprocalSqrtEstimate(float x)
{
    // At x = 0 this is infinity.
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
}

float TSQRT(float x)
{
    // The negated test sends NaN and negative input to 0 as well.
    if (!(x > kSmallestSquare))
    {
        return 0.0f;
    }
    const float e = ReciprocalSqrtEstimate(x);
    // This is one Newton step toward 1 / sqrt(x); x = 4 gives e = 0.5, r = 0.5, and a result of 2.
    float r = 0.5f * e * (3.0f - x * e * e);
    if (r < 0.0f)
    {
        r = x;
    }
    return x * r;
}

float RangeTransition(float x, float lo, float hi)
{
    // x = 5 on [0, 10] gives 0.5; when lo == hi, x above lo gives 1, x below gives 0, and x == lo
    // lets NaN through because neither comparison holds.
    const float t = (x - lo) / (hi - lo);
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float FastSin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float FastCos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

void FastSinCos(float x, float& s, float& c)
{
    s = FastSin(x);
    c = FastCos(x);
}

int makealpha(int a)
{
    // The long arithmetic keeps 8 * a from overflowing int. a = 16 gives 128, a = 32 caps at 255,
    // a = 200 gives 110, and a negative a stays negative.
    const long value = a <= 127 ? 8L * a : 2L * (255L - a);
    return value > 255 ? 255 : static_cast<int>(value);
}
