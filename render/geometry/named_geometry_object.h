// A named part of a model (a door, a wheel, a breakable pane): its bounding
// sphere, the transforms it moves with and whether it shows and collides.
// The model owns an array of them; geometry nodes point into that array.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"
#include "foundation/text/name.h"

class cHcNamedGeometryObject
{
public:
    static constexpr uint32_t kHidden = 0x1;
    static constexpr uint32_t kNotCollidable = 0x2;
    static constexpr int kMaxTransformIDs = 16;

    cFxName<char> getName() const { return mName; }
    void setName(cFxName<char> name) { mName = name; }

    bool isHidden() const { return (mFlags & kHidden) != 0; }
    bool isCollidable() const { return (mFlags & kNotCollidable) == 0; }

    cFxName<char> mName;
    cFxVector4 mSphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float mSphereRadius = 0.0f;
    int32_t mSphereTransformID = -1;
    uint32_t mFlags = 0;
    uint32_t mTransformIDCount = 0;
    uint16_t mTransformIDs[kMaxTransformIDs] = {};
    uint16_t mIndex = 0;
};
