// The model component: how an entity shows a model. It names a geometry and a
// texture group, holds one reference on each in the shared registries (so
// every entity naming the same model shares one loaded copy), keeps a
// position, rotation and scale with the world matrix made from them, may own
// a private instanced copy of the geometry whose bones the entity sets, and
// draws with an optional lighting rig and material modifier.
//
// Life: constructed with names → forceSetGeom (the owner's loadAssets) →
// optionally instanced → unloadGeom (unloadAssets). The owner draws only
// while loaded.
#pragma once

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcGeometry;
class cHcLightingRigPredetermined;
class cHcMaterialModifier;
class cHcTextureGroup;

namespace Entity
{

class cCompModel
{
public:
    // Compares the whole name, in any letter case.
    static constexpr int kBoneNameLength = 1024;

    cCompModel(cFxString<char> geomName, cFxString<char> texGroupName, const cFxVector4& position,
               const cFxVector4& rotation, const cFxVector4& scale);
    // Gives back whatever is still held.
    virtual ~cCompModel();
    cCompModel(const cCompModel&) = delete;
    cCompModel& operator=(const cCompModel&) = delete;

    virtual void calcWorldMatrix(cFxMatrix4x4& out) const { out = mWorldMatrix; }

    // Loads the named texture group (when named) and geometry through the
    // registries; expects nothing to be held yet.
    void forceSetGeom(cFxMemoryHeap& heap);
    // Changes the assets by name (exact comparison): a new group or geometry
    // is requested before the old one is given back, so an asset both names
    // share stays loaded; an empty group name releases the group. A changed
    // geometry of an instanced component gets a new instanced copy.
    void setGeom(cFxString<char> geomName, cFxString<char> texGroupName, cFxMemoryHeap& heap);
    // Gives back both assets and destroys the instanced copy.
    void unloadGeom();

    // Identity, then Ry, Rx, Rz; rows scaled; row 3 the position.
    void updateMatrix();
    void updateMatrix(const cFxMatrix4x4& matrix) { mWorldMatrix = matrix; }

    // With no rig: alpha test on, blended frame alpha, no culling; nothing
    // while the debug switch for model drawing is off.
    void render();
    // With the rig, the draw state left as it is.
    void render(const cHcLightingRigPredetermined& rig);

    void setMaterialModifier(cHcMaterialModifier* modifier) { mMaterialModifier = modifier; }
    cHcMaterialModifier* getMaterialModifier() const { return mMaterialModifier; }

    // A private copy of the geometry sharing its nodes, materials and vertex
    // data, with transforms of its own; false without a geometry.
    bool createInstancedGeometry();
    void destroyInstancedGeometry();
    bool isInstancedGeometry() const { return mInstanced; }
    // A local (bone to parent) matrix of the instanced copy, from which each
    // draw computes its world transforms; the index must be one of its
    // transforms.
    const cFxMatrix4x4& getInstancedBoneMatrix(int index) const;
    void setInstancedBoneMatrix(int index, const cFxMatrix4x4& matrix);
    // The named transform of the instanced copy; -1 when absent or not
    // instanced.
    int findTransformByName(const cFxString<char>& name) const;

    void setPosition(const cFxVector4& position) { mPosition = position; }
    void setRotation(const cFxVector4& rotation) { mRotation = rotation; }
    void setScale(const cFxVector4& scale) { mScale = scale; }
    const cFxVector4& getPosition() const { return mPosition; }
    const cFxVector4& getRotation() const { return mRotation; }
    const cFxVector4& getScale() const { return mScale; }
    const cFxMatrix4x4& getWorldMatrix() const { return mWorldMatrix; }
    const cFxString<char>& getGeomName() const { return mGeomName; }
    const cFxString<char>& getTexGroupName() const { return mTexGroupName; }
    void setGeomName(cFxString<char> name) { mGeomName = name; }
    void setTexGroupName(cFxString<char> name) { mTexGroupName = name; }
    // The shared geometry (not the instanced copy).
    cHcGeometry* getGeom() const { return mGeom; }
    cHcGeometry* getInstancedGeom() const { return mInstancedGeom; }
    // The instanced copy when there is one, else the shared geometry.
    cHcGeometry* getDrawnGeom() const { return mInstanced ? mInstancedGeom : mGeom; }
    cHcTextureGroup* getTexGroup() const { return mTexGroup; }
    cFxMemoryHeap* getHeap() const { return mHeap; }

private:
    void draw(cHcLightingRigPredetermined* rig);

    cFxVector4 mPosition;
    cFxVector4 mRotation;
    cFxVector4 mScale;
    cFxMatrix4x4 mWorldMatrix;
    cFxString<char> mGeomName;
    cFxString<char> mTexGroupName;
    cHcGeometry* mGeom = nullptr;
    cHcTextureGroup* mTexGroup = nullptr;
    cHcMaterialModifier* mMaterialModifier = nullptr;
    bool mInstanced = false;
    cHcGeometry* mInstancedGeom = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    // Whether a geometry reference is held (its item may be null when the
    // file did not load) and whether a texture group reference is.
    bool mHoldsGeom = false;
    bool mHoldsTexGroup = false;
};

} // namespace Entity
