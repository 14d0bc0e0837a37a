// Frames and model entities. Stand-in until the frame and model entities
// land: a world matrix, a model, whether it may be picked and its bounding
// sphere, as far as picking reads them; the ground reflection has its class
// tag only.
#pragma once

#include "entities/entity.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"

class cHcGeometry;

namespace Entity
{

class cLuaFrame : public iEntity
{
public:
    static int mDummyType;
    static constexpr const void* Type = &mDummyType;

    explicit cLuaFrame(cFxString<char> name) : iEntity(name) { mMatrix.setIdentity(); }
    bool update(float, float) override { return true; }
    void render() override {}
    const void* getType() const override { return Type; }

    const cFxMatrix4x4& getMatrix() const { return mMatrix; }
    void setMatrix(const cFxMatrix4x4& matrix) { mMatrix = matrix; }

private:
    cFxMatrix4x4 mMatrix;
};

class cLuaBasicModel : public cLuaFrame
{
public:
    static int mDummyType;
    static constexpr const void* Type = &mDummyType;

    using cLuaFrame::cLuaFrame;
    const void* getType() const override { return Type; }

    cHcGeometry* getGeom() const { return mGeom; }
    void setGeom(cHcGeometry* geom) { mGeom = geom; }
    // The Lua key "canBePicked".
    bool getIsPickable() const { return mPickable; }
    void setIsPickable(bool pickable) { mPickable = pickable; }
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
    bool mPickable = false;
    cFxVector4 mSphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float mSphereRadius = 0.0f;
};

class cLuaGroundReflection : public cLuaBasicModel
{
public:
    static int mDummyType;
    static constexpr const void* Type = &mDummyType;

    using cLuaBasicModel::cLuaBasicModel;
    const void* getType() const override { return Type; }
};

inline int cLuaFrame::mDummyType = 0;
inline int cLuaBasicModel::mDummyType = 0;
inline int cLuaGroundReflection::mDummyType = 0;

} // namespace Entity
