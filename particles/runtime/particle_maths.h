#pragma once

#include <cstdint>

// The particle library's own maths vocabulary: FTVector, FTMatrix and FTColour
// inside the library, SPSBaseVector and SPSBaseMatrix at its interface with the
// platform. The two families share one layout; an SPS value is usable wherever
// the FT one is expected, and converts back by copy.

struct FTMatrix;

// Four floats x, y, z, w. The arithmetic touches x, y and z only: positions keep
// whatever w their producer gave them, directions carry w = 0.
struct FTVector
{
    float x, y, z, w;

    // Left unset: vectors are filled right after they are made.
    FTVector() = default;
    constexpr FTVector(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    FTVector& operator+=(const FTVector& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    FTVector& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    FTVector& operator-=(const FTVector& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    FTVector& operator/=(float f)
    {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    // The dot product of x, y and z.
    float operator*(const FTVector& v) const { return x * v.x + y * v.y + z * v.z; }
    void setZero() { x = y = z = w = 0.0f; }
    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    void SetAdd(const FTVector& a, const FTVector& b)
    {
        x = a.x + b.x;
        y = a.y + b.y;
        z = a.z + b.z;
    }
    void SetSub(const FTVector& a, const FTVector& b)
    {
        x = a.x - b.x;
        y = a.y - b.y;
        z = a.z - b.z;
    }
    // Component i becomes row i of m dotted with (v.x, v.y, v.z).
    void SetMul(const FTMatrix& m, const FTVector& v);
    // this = v * s.
    void SetMul(const FTVector& v, float s)
    {
        x = v.x * s;
        y = v.y * s;
        z = v.z * s;
    }
    // this = a x b.
    void SetCrossProduct(const FTVector& a, const FTVector& b);
    float MagnitudeSq() const { return x * x + y * y + z * z; }
    // TSQRT of the squared length.
    float Magnitude() const;
    // Despite its name the length, not its reciprocal: the same arithmetic as
    // Magnitude.
    float OneOverMagnitude() const { return Magnitude(); }
    // Scales to unit length by the unrefined reciprocal square root; a
    // squared length at most 1.24726e-37 becomes the zero vector, and the zero
    // vector stays as it is.
    void ApproxNormalise();
};

// x, y and z only.
struct FTVector3
{
    float x, y, z;

    FTVector3& operator=(const FTVector& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }
};

// Three rows of four floats; the first three entries of each row form the
// rotation, and a local vector maps to the one whose component i is row i
// dotted with it. The fourth entry of a row is 0 in every matrix the library
// builds.
struct FTMatrix
{
    float m[3][4];

    // Left unset: matrices are filled right after they are made.
    FTMatrix() = default;
    constexpr FTMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                       float m20, float m21, float m22, float m23)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}}
    {
    }

    void multiply(const FTMatrix& a, const FTMatrix& b);
    // this x b on the 3 x 3 parts, fourth entries 0.
    FTMatrix operator*(const FTMatrix& b) const;
    // out = minus the second column, w 0.
    void NegColumn1(FTVector& out) const;
    // The rotation about axis (not normalised here) by angle, with sine and
    // cosine in double rounded to float; the fourth entry of every row is 1.
    void NewMakeGeneralAxisRotationF(const FTVector& axis, float angle);
    // The inverse of the 3 x 3 part by cofactors, fourth entries 0. False, with
    // this left as it was, when the determinant is 0.
    bool Inverse(FTMatrix& out) const;
    // The rotation part from yaw, pitch and roll; the fourth entry of each row
    // is left as it was.
    void MakeRotationF(float yaw, float pitch, float roll);

    static const FTMatrix Identity;
};

inline constexpr FTMatrix FTMatrix::Identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                             0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// The bytes red, green, blue, alpha in that order; copied as a whole.
struct FTColour
{
    std::uint8_t r, g, b, a;

    // Each byte becomes the truncated a.c + (b.c - a.c) * t.
    void lerp(const FTColour& from, const FTColour& to, float t);

    // Every product of a byte and an integer factor k is (byte * k) >> 8,
    // stored back as a byte; a float factor becomes k by truncation.
    void setWhite() { r = g = b = a = 255; }
    void scale(const FTColour& c);
    // k = (int)(255 * f).
    void scaleRGB(float f);
    // k = (int)f.
    void scaleRGB256(float f);
    void scaleAlpha(float f);
    void scaleAlpha256(float f);
    // Red, green and blue times alpha.
    void scaleRGBwithAlpha();
    std::uint32_t getIntARGB() const
    {
        return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
               static_cast<std::uint32_t>(g) << 8 | b;
    }
    std::uint32_t getIntRGB() const { return getIntARGB() & 0x00FFFFFFu; }
};

struct SPSBaseVector : FTVector
{
    SPSBaseVector() = default;
    constexpr SPSBaseVector(float ax, float ay, float az, float aw) : FTVector(ax, ay, az, aw) {}
    constexpr SPSBaseVector(const FTVector& v) : FTVector(v) {}

    static const SPSBaseVector ZERO_PSVECTOR;
};

inline constexpr SPSBaseVector SPSBaseVector::ZERO_PSVECTOR{0.0f, 0.0f, 0.0f, 0.0f};

struct SPSBaseMatrix : FTMatrix
{
    SPSBaseMatrix() = default;
    constexpr SPSBaseMatrix(const FTMatrix& m) : FTMatrix(m) {}

    static const SPSBaseMatrix ID_PSMATRIX;
};

inline constexpr SPSBaseMatrix SPSBaseMatrix::ID_PSMATRIX{FTMatrix::Identity};

inline constexpr FTVector ZERO_FTVector{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr FTMatrix ID_FTMATRIX = FTMatrix::Identity;

static_assert(sizeof(FTVector) == 16 && alignof(FTVector) == 4);
static_assert(sizeof(FTMatrix) == 48 && alignof(FTMatrix) == 4);
static_assert(sizeof(FTColour) == 4);
static_assert(sizeof(SPSBaseVector) == sizeof(FTVector) && sizeof(SPSBaseMatrix) == sizeof(FTMatrix));

// out = a x b on the 3 x 3 parts; the fourth entry of each row of out is 0.
// out may be a or b.
void MatrixMultiply(FTMatrix& out, const FTMatrix& a, const FTMatrix& b);

// Rotation about a unit axis (not normalised here). With the row convention
// above it turns vectors by -angle about the axis in a right-handed frame.
void MatrixNewMakeGeneralAxisRotationFast(FTMatrix& out, const FTVector& axis, float angle);

void colourLerp(FTColour& out, const FTColour& a, const FTColour& b, float t);

// Squared lengths at most this count as zero.
inline constexpr float kSmallestSquare = 1.24726e-37f;

// The estimate of 1 / sqrt(x) that every square root of the library starts
// from: exact here, so that runs repeat on every host.
float ReciprocalSqrtEstimate(float x);

// sqrt(x) from the estimate refined once: 0 for x at most kSmallestSquare.
float TSQRT(float x);

// (x - lo) / (hi - lo), clamped to [0, 1].
float RangeTransition(float x, float lo, float hi);

// Sine and cosine in double, rounded to float.
float FastSin(float x);
float FastCos(float x);
void FastSinCos(float x, float& s, float& c);

// 8a up to a = 127, 2(255 - a) above, capped at 255.
int makealpha(int a);

// Float to integer as the console converted: towards zero, saturated to the
// signed 32-bit range, NaN giving the lowest value.
std::int32_t FloatToInt(float v);

// Every float-to-byte store of the library: FloatToInt, then the low eight bits
// (so 382.5 gives 126, not 255).
inline std::uint8_t FloatToByte(float v)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(FloatToInt(v)) & 0xFFu);
}
