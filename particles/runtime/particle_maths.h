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
    void SetSub(const FTVector& a, const FTVector& b)
    {
        x = a.x - b.x;
        y = a.y - b.y;
        z = a.z - b.z;
    }
    // Component i becomes row i of m dotted with (v.x, v.y, v.z).
    void SetMul(const FTMatrix& m, const FTVector& v);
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

// Float to integer as the console converted: towards zero, saturated to the
// signed 32-bit range, NaN giving the lowest value.
std::int32_t FloatToInt(float v);

// Every float-to-byte store of the library: FloatToInt, then the low eight bits
// (so 382.5 gives 126, not 255).
inline std::uint8_t FloatToByte(float v)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(FloatToInt(v)) & 0xFFu);
}
