/*
 * Implements the model component's asset handling and drawing. Assets are references taken with
 * requestGeom and requestTexGroup. The heap they came from is recorded in mHeap, and the hold
 * flags mark which references must go back through releaseGeom and releaseTexGroup. The optional
 * instanced copy is placement-constructed in that same heap and freed through it, so every path
 * destroys the copy before mHeap changes or is cleared.
 */
#include "entities/models/comp_model.h"

#include <new>

#include "entities/models/shared_assets.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "render/draw/draw_interface.h"
#include "render/lighting/lighting_rig.h"
#include "scene/geometry/geometry.h"
#include "services/debug/debug_menu.h"
#include "services/refcount/tex_replacer.h"

namespace Entity
{

cCompModel::cCompModel(cFxString<char> geomName, cFxString<char> texGroupName, const cFxVector4& position,
                       const cFxVector4& rotation, const cFxVector4& scale)
    : mPosition(position), mRotation(rotation), mScale(scale), mGeomName(geomName), mTexGroupName(texGroupName)
{
    // The world matrix is valid from construction, before any setter runs.
    updateMatrix();
}

cCompModel::~cCompModel()
{
    unloadGeom();
}

void cCompModel::forceSetGeom(cFxMemoryHeap& heap)
{
    // An empty group name requests no texture group, while the geometry is requested whatever its
    // name.
    if (mTexGroupName.length() > 0)
    {
        mTexGroup = requestTexGroup(mTexGroupName, heap);
        mHoldsTexGroup = true;
    }
    mGeom = requestGeom(mGeomName, heap);
    mHoldsGeom = true;
    mHeap = &heap;
}

void cCompModel::setGeom(cFxString<char> geomName, cFxString<char> texGroupName, cFxMemoryHeap& heap)
{
    if (!(texGroupName == mTexGroupName))
    {
        if (texGroupName.length() == 0)
        {
            if (mHoldsTexGroup && mHeap != nullptr)
                releaseTexGroup(mTexGroup, *mHeap);
            mTexGroup = nullptr;
            mHoldsTexGroup = false;
        }
        else
        {
            // Requested before the old group is released, so a group that both names refer to
            // never loses its last reference in between.
            cHcTextureGroup* group = requestTexGroup(texGroupName, heap);
            if (mHoldsTexGroup && mHeap != nullptr)
                releaseTexGroup(mTexGroup, *mHeap);
            mTexGroup = group;
            mHoldsTexGroup = true;
        }
        mTexGroupName = texGroupName;
    }
    if (!(geomName == mGeomName))
    {
        if (geomName.length() == 0)
        {
            // The copy is freed through mHeap, so it goes before the geometry it shares data with
            // is released.
            if (mInstanced)
                destroyInstancedGeometry();
            if (mHoldsGeom && mHeap != nullptr)
                releaseGeom(mGeom, *mHeap);
            mGeom = nullptr;
            mHoldsGeom = false;
        }
        else
        {
            // Remembered because destroying the copy clears mInstanced. The copy is rebuilt only
            // after mGeom and mHeap name the new geometry, which createInstancedGeometry requires.
            const bool instanced = mInstanced;
            if (instanced)
                destroyInstancedGeometry();
            cHcGeometry* geometry = requestGeom(geomName, heap);
            if (mHoldsGeom && mHeap != nullptr)
                releaseGeom(mGeom, *mHeap);
            mGeom = geometry;
            mHoldsGeom = true;
            mHeap = &heap;
            if (instanced)
                createInstancedGeometry();
        }
        mGeomName = geomName;
    }
    mHeap = &heap;
}

void cCompModel::unloadGeom()
{
    // Destroyed first, while mHeap still names the heap the copy was allocated in.
    if (mInstanced)
        destroyInstancedGeometry();
    // mHeap is set only by forceSetGeom and setGeom, so without it there is nothing to release.
    if (mHeap != nullptr)
    {
        if (mHoldsGeom)
            releaseGeom(mGeom, *mHeap);
        if (mHoldsTexGroup)
            releaseTexGroup(mTexGroup, *mHeap);
    }
    mGeom = nullptr;
    mTexGroup = nullptr;
    mHoldsGeom = false;
    mHoldsTexGroup = false;
    mHeap = nullptr;
}

void cCompModel::updateMatrix()
{
    mWorldMatrix.setIdentity();
    mWorldMatrix.rotateY(mRotation.y);
    mWorldMatrix.rotateX(mRotation.x);
    mWorldMatrix.rotateZ(mRotation.z);
    mWorldMatrix.scaleBy(mScale.x, mScale.y, mScale.z);
    mWorldMatrix.setTranslation(mPosition);
}

void cCompModel::render()
{
    if (!*Debug::getIsCompModelRenderEnabled())
        return;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 1);
    draw.setFrameAlphaMode(FIXED_ALPHA_MODE_BLEND);
    draw.setRenderState(HC_RENDER_STATE_CULL_MODE, 0);
    this->draw(nullptr);
}

void cCompModel::render(const cHcLightingRigPredetermined& rig)
{
    if (!*Debug::getIsCompModelRenderEnabled())
        return;
    // The draw reads the rig; the context only refers to it.
    draw(const_cast<cHcLightingRigPredetermined*>(&rig));
}

void cCompModel::draw(cHcLightingRigPredetermined* rig)
{
    cHcGeometry* geometry = getDrawnGeom();
    if (geometry == nullptr)
        return;
    geometry->draw(mWorldMatrix, nullptr, rig, mMaterialModifier, false, -1, false, nullptr);
}

bool cCompModel::createInstancedGeometry()
{
    if (mGeom == nullptr || mHeap == nullptr)
        return false;
    // Only one copy exists at a time, so an earlier one is destroyed first.
    if (mInstanced)
        destroyInstancedGeometry();
    void* block = mHeap->alloc(static_cast<int>(sizeof(cHcGeometry)));
    // After a failed allocation the component has no copy, and drawing falls back to the shared
    // geometry.
    if (block == nullptr)
        return false;
    // Placement construction in heap memory, matched in destroyInstancedGeometry by an explicit
    // destructor call and a sized free.
    mInstancedGeom = ::new (block) cHcGeometry();
    mInstancedGeom->copyAsInstanceOf(*mGeom);
    mInstanced = true;
    return true;
}

void cCompModel::destroyInstancedGeometry()
{
    if (mInstancedGeom != nullptr)
    {
        // The copy releases only its own transforms.
        mInstancedGeom->~cHcGeometry();
        mHeap->free(mInstancedGeom, static_cast<int>(sizeof(cHcGeometry)));
    }
    mInstancedGeom = nullptr;
    mInstanced = false;
}

const cFxMatrix4x4& cCompModel::getInstancedBoneMatrix(int index) const
{
    // Nothing is checked here: a copy must exist and the index must be in range.
    return mInstancedGeom->mLocalTransforms[index];
}

void cCompModel::setInstancedBoneMatrix(int index, const cFxMatrix4x4& matrix)
{
    mInstancedGeom->mLocalTransforms[index] = matrix;
}

int cCompModel::findTransformByName(const cFxString<char>& name) const
{
    if (!mInstanced || mInstancedGeom == nullptr)
        return -1;
    return findBone(*mInstancedGeom, name);
}

} // namespace Entity

namespace Graphics
{

cTexReplacer::cTexReplacer(Entity::cCompModel& model, cFxString<char> prefix)
{
    // The instanced copy when present, else the shared geometry; with neither, no texture is
    // looked up.
    cHcGeometry* geometry = model.getDrawnGeom();
    if (geometry == nullptr)
        return;
    for (uint32_t i = 0; i < geometry->mMaterialCount; ++i)
    {
        // Null materials are skipped.
        if (cHcBaseMaterial* material = geometry->getMaterial(static_cast<int>(i)))
            findTexture(*material, prefix);
    }
}

} // namespace Graphics
