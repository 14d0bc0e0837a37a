// A named part of a model (a door, a wheel, a breakable pane): its bounding
// sphere, the transforms it moves with and whether it shows and collides.
// The model owns an array of them; geometry nodes point into that array.
#pragma once

#include <cstdint>

#include "foundation/debug/debug_stream.h"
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

    // The file's TransformID count. The array holds kMaxTransformIDs entries:
    // a count outside 0 .. kMaxTransformIDs stops the program (a load refuses
    // the file), and should a hook let it go on, the entries are capped.
    void setTransformIDCount(int n)
    {
        FxAssertMsg(n >= 0 && n <= kMaxTransformIDs, "Named object %s: %d TransformIDs, at most %d are held",
                    mName.getCStr(), n, kMaxTransformIDs);
        mTransformIDCount = static_cast<uint32_t>(n < 0 ? 0 : n > kMaxTransformIDs ? kMaxTransformIDs : n);
    }
    void setVisible(bool visible) { mFlags = visible ? (mFlags & ~kHidden) : (mFlags | kHidden); }
    void setCollidable(bool collidable)
    {
        mFlags = collidable ? (mFlags & ~kNotCollidable) : (mFlags | kNotCollidable);
    }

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
