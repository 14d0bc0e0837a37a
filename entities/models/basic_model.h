// The basic model entity: a frame that shows a model. Stand-in until the
// model entities land: the class tag, the model, whether it may be picked
// ("canBePicked", read at construction, true when absent) and its bounding
// sphere, as far as picking reads them. Nothing is loaded or drawn; the
// model and the sphere are given by whoever makes the entity.
#pragma once

#include "entities/frames/lua_frame.h"
#include "foundation/maths/vector4.h"

class cHcGeometry;

namespace Entity
{

class cLuaBasicModel : public cLuaFrame
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    cLuaBasicModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                   Script::cScript& script)
        : cLuaFrame(owner, type, fullName, script)
    {
        tryReadBool("canBePicked", mCanBePicked);
    }

    cHcGeometry* getGeom() const { return mGeom; }
    void setGeom(cHcGeometry* geom) { mGeom = geom; }
    bool getIsPickable() const { return mCanBePicked; }
    void setIsPickable(bool pickable) { mCanBePicked = pickable; }
    // In world space.
    void calcBoundingSphere(cFxVector4& centre, float& radius) const
    {
        centre = mSphereCentre;
        radius = mSphereRadius;
    }
    void setBoundingSphere(const cFxVector4& centre, float radius)
    {
        mSphereCentre = centre;
        mSphereRadius = radius;
    }

private:
    cHcGeometry* mGeom = nullptr;
    bool mCanBePicked = true;
    cFxVector4 mSphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float mSphereRadius = 0.0f;
};

} // namespace Entity
