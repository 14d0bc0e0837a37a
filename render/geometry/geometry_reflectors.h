// Reflected wrappers of the maths values a model file holds: each is exactly
// the floats of its vector class, reached element by element, and converts to
// that class.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

class cHcRMatrix4x4
{
public:
    static constexpr int kElements = 16;

    operator const cFxMatrix4x4&() const { return mMatrix; }

    cFxMatrix4x4 mMatrix{};
};

class cHcRVector4
{
public:
    static constexpr int kElements = 4;

    operator const cFxVector4&() const { return mVector; }

    // i lies in 0 .. 3 (the element count bounds every caller).
    float getElement(int i) const { return mVector.*kMembers[i]; }
    void setElement(int i, float value) { mVector.*kMembers[i] = value; }

    cFxVector4 mVector;

private:
    static constexpr float cFxVector4::*kMembers[kElements] = {&cFxVector4::x, &cFxVector4::y, &cFxVector4::z,
                                                               &cFxVector4::w};
};

class cHcRVector2
{
public:
    static constexpr int kElements = 2;

    operator const cFxVector2&() const { return mVector; }

    // i lies in 0 .. 1.
    float getElement(int i) const { return mVector.*kMembers[i]; }
    void setElement(int i, float value) { mVector.*kMembers[i] = value; }

    cFxVector2 mVector{0.0f, 0.0f};

private:
    static constexpr float cFxVector2::*kMembers[kElements] = {&cFxVector2::x, &cFxVector2::y};
};

static_assert(sizeof(cHcRMatrix4x4) == sizeof(cFxMatrix4x4) && sizeof(cHcRVector4) == sizeof(cFxVector4) &&
              sizeof(cHcRVector2) == sizeof(cFxVector2));
