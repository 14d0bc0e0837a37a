#pragma once

#include "foundation/maths/vector4.h"

#include <type_traits>

// A 4x4 float matrix stored column by column: m[4c + r] is row r of column c.
// Vectors are columns multiplied on the right (M * v); the translation is
// m[12], m[13], m[14] and the basis vectors are the columns m[0..2], m[4..6]
// and m[8..10]. Read the same memory as rows, it is the row-vector convention
// (p * M, translation in row 3) that the renderer speaks of; both describe the
// same numbers. The reflection layer reads and writes it as a vector of 16
// floats in this storage order.
class cFxMatrix4x4
{
public:
    float m[16];

    // Left uninitialised: matrices are usually filled right after they are made.
    cFxMatrix4x4() = default;

    void setIdentity();
    // index 0..15 in storage order; any other index stops the program.
    void setElement(unsigned int index, float value);

    void getTranslation(cFxVector4& out) const { out.setXYZW(m[12], m[13], m[14], 1.0f); }
    // The vector's w is ignored; m[15] becomes 1.
    void setTranslation(const cFxVector4& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        m[15] = 1.0f;
    }

    // this * other: the other matrix's transform applies first.
    cFxMatrix4x4 operator*(const cFxMatrix4x4& other) const;
    // M * v over all four rows and columns, w included.
    cFxVector4 operator*(const cFxVector4& v) const;

    // Upper-left 3x3 becomes this3x3 * other3x3; the translation and the
    // fourth row are left as they are.
    void mul3x3(const cFxMatrix4x4& other);
    // this * diag(sx, sy, sz): scales the three basis columns.
    void scaleBy(float sx, float sy, float sz);

    // this = this * R, angles in radians: the same bits as mul3x3 with R's
    // block.
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);

    // Overwrites m[0..11] with a rotation about Y; the translation column is kept.
    void initialiseRotationY(float angle);

    // True when one basis column is longer than unit length by more than a
    // small tolerance; a matrix that only shrinks reports false.
    bool hasScaling() const;
    // Length of column 0, 1 or 2 taken over all four of its elements.
    float getScaleX() const;
    float getScaleY() const;
    float getScaleZ() const;
};

static_assert(sizeof(cFxMatrix4x4) == 64);
static_assert(std::is_standard_layout_v<cFxMatrix4x4> && std::is_trivially_copyable_v<cFxMatrix4x4>);
