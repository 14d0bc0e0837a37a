// The basic model entity ("basicModel"): a frame that shows a model through
// its model component. Scripts choose the model, preload alternatives, draw
// it through a material modifier, rotate single bones of a private instanced
// copy, rotate the whole model about an axis, mark it pickable or
// shadow-casting, and draw it through another camera. And the small
// code-only model entity cBasicModel.
#pragma once

#include "entities/effects/material_modifiers.h"
#include "entities/frames/lua_frame.h"
#include "entities/models/comp_model.h"
#include "entities/models/resources.h"
#include "foundation/maths/vector4.h"

class cHcGeometry;
class cHcLightingRigPredetermined;

namespace Entity
{

class cLightingInfo;
class iLevelContext;
struct sFactoryData;

class cLuaBasicModel : public cLuaFrame
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Which material modifier the model draws with.
    enum eModifierMode : int
    {
        kModifierNone = 0,
        kModifierAlpha = 1,
        kModifierSwapTexture = 2,
        kModifierSetUVs = 4,
        kModifierWrapMode = 5,
        kModifierColour = 6,
    };

    // The level (through which camera overrides find their cameras) and the
    // lighting entity come from the factory data; both null without it.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cLuaBasicModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                   Script::cScript& script, iLevelContext* level = nullptr, cLightingInfo* lighting = nullptr);

    // Full reads: "hasCollision", "canBePicked", the material modifier, the
    // model (reloaded only on a change), the axis-angle switch, the cameras
    // and the bones of an instanced model. Every frame the component follows
    // the frame. Always true.
    bool update(float time, float timeStep) override;
    void render() override;
    // With the reflected modifier, no camera change.
    void renderReflected() override;
    // Preloads the alternatives of "models", loads "model" and, with
    // "useInstanceGeometry", makes the instanced copy.
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    // The bones of the drawn geometry. An index outside its transforms
    // (a bone the model lacks is -1) answers with the frame's matrix.
    bool hasNamedBone(cFxString<char> name) const override;
    void getFramefromBone(cFxString<char> name, cFxMatrix4x4& out) const override;
    int getBoneIdx(cFxString<char> name) const override;
    cFxMatrix4x4 getFramefromBoneIdx(int index) const override;

    // Chooses the modifier from the table on top of the Lua stack: the first
    // of "baseAlpha", "setUVs", "ambientColourMod", "diffuseColourMod",
    // "useTexClamp", "texSwap_doSwap" that applies; else none.
    virtual void updateLuaMaterialModifiers();
    // Applies the camera to use and sets the chosen modifier.
    virtual void commonRenderBegin();
    // Applies the normal camera again after a camera to use.
    virtual void commonRenderEnd();

    cCompModel& getModel() { return mModel; }
    const cCompModel& getModel() const { return mModel; }
    // The instanced copy when there is one, else the shared geometry.
    cHcGeometry* getGeom() const { return mModel.getDrawnGeom(); }
    bool getIsPickable() const { return mCanBePicked; }
    bool getCastsShadow() const { return mCastsShadow; }
    bool getHasCollision() const { return mHasCollision; }
    bool getLightAmbientOnly() const { return mLightAmbientOnly; }
    bool getUseAxisAngleRotation() const { return mUseAxisAngleRotation; }
    bool getHasOnHit() const { return mHasOnHit; }
    bool getHasOnCollidedWithDudizu() const { return mHasOnCollidedWithDudizu; }
    int getMaterialModifierMode() const { return mMaterialModifierMode; }
    const cFxString<char>& getCameraToUse() const { return mCameraToUse; }
    const cFxString<char>& getNormalCamera() const { return mNormalCamera; }
    cLightingInfo* getLightingInfo() const { return mLighting; }
    iLevelContext* getLevel() const { return mLevel; }
    const cCompAssetPreloader& getPreloader() const { return mPreloader; }
    // The rig the model draws with: null without a lighting entity.
    cHcLightingRigPredetermined* chooseLightingRig() const;

    // The geometry's box scaled by the frame's scale about the frame's
    // position; the radius is a quarter of the box's diagonal. Rotation is
    // ignored.
    void calcBoundingSphere(cFxVector4& centre, float& radius) const;
    // With "modelsValidate": each alternative whose "<name>.GeoWii" cannot be
    // opened becomes "unavailable" in the table.
    void modelsValidate();
    // World matrix = scale, then the rotation by "rotationAngle" about the
    // orientation as axis, then the position.
    void updateMatrixWithAxisAngleRotation();

protected:
    ~cLuaBasicModel() override = default;

    // Step 2 of render: the rig chosen, the component drawn.
    void renderModel();

    Effects::cMaterialModifierAlpha mAlphaModifier;
    Effects::cMaterialModifierSwapTexture mSwapTextureModifier;
    Effects::cMaterialModifierReflected mReflectedModifier;
    Effects::cMaterialModifierSetUVs mSetUVsModifier;
    Effects::cMaterialModifierColour mColourModifier;
    Effects::cMaterialModifierWrapMode mWrapModeModifier;

private:
    cHcMaterialModifier* modifierOfMode() ;
    // The camera entity `name` of the list `list` applied; false (with a
    // debug message) when it cannot be found.
    bool applyCamera(const cFxString<char>& list, const cFxString<char>& name);
    void readBones();
    // Sets `text` to the field's text (as stackReadString reads it) of the
    // table on top, making a string only when the text differs.
    void readTextIfChanged(const Script::cKey& key, cFxString<char>& text);

    cCompModel mModel;
    cCompAssetPreloader mPreloader;
    cLightingInfo* mLighting;
    iLevelContext* mLevel;
    cFxString<char> mCameraToUse;
    cFxString<char> mNormalCamera;
    int mMaterialModifierMode = kModifierNone;
    bool mHasCollision = false;
    bool mCanBePicked = true;
    bool mLightAmbientOnly = false;
    bool mUseAxisAngleRotation = false;
    bool mHasOnHit = false;
    bool mHasOnCollidedWithDudizu = false;
    bool mCastsShadow = true;
    float mRotationAngle = 0.0f;
};

// A model entity made by code (the title screen's): no Lua table.
class cBasicModel : public iEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    cBasicModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> name,
                cFxString<char16_t> geomName, cFxString<char16_t> texGroupName, const cFxVector4& position,
                const cFxVector4& rotation, const cFxVector4& scale);

    // Recomputes the component's matrix. Always true.
    bool update(float time, float timeStep) override;
    void render() override { mModel.render(); }
    void renderReflected() override {}
    void loadAssets(cFxMemoryHeap& heap) override { mModel.forceSetGeom(heap); }
    void unloadAssets() override { mModel.unloadGeom(); }
    // Used at the next update.
    void setPosition(const cFxVector4& position) { mModel.setPosition(position); }
    cCompModel& getModel() { return mModel; }

protected:
    ~cBasicModel() override = default;

private:
    cCompModel mModel;
};

} // namespace Entity
