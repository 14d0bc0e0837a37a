/*
 * Drives a script-described model entity. The constructor reads the table's switches and builds
 * the model component from "model" and the frame's transform. loadAssets preloads the alternative
 * models and loads the chosen one. update re-reads the table when the entity reads this frame,
 * then moves the component with the frame. render wraps drawing between an optional camera switch
 * and the chosen material modifier. Every table access is bracketed by pushLuaSelf and popLuaSelf,
 * and the private readers expect the table to be on top already. A small code-only model at the
 * end owns just a component.
 */
#include "entities/models/basic_model.h"

#include <cmath>

extern "C"
{
#include "lua.h"
}

#include "entities/camera/camera.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "entities/lua/entity_keys.h"
#include "entities/models/shared_assets.h"
#include "entities/lights/lighting_info.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "game/script/script.h"
#include "scene/geometry/geometry.h"

namespace Entity
{

namespace
{
// Squared lengths at or below this count as zero, both when normalising the rotation axis and for
// the bounding sphere's radius.
constexpr float kZeroFloor = 1.2472600019587101e-37f;
// Buffer size passed to the file open when modelsValidate probes a model file.
constexpr int kValidateBufferSize = 16384;
// Marker that modelsValidate writes over missing entries of "models"; loadAssets skips entries
// holding it.
const char* const kUnavailable = "unavailable";

cHcColour modelColour(const cFxVector4& v)
{
    return cHcColour(v.x, v.y, v.z, v.w);
}

// Writes row `row` of the flat 16-float matrix; for example, row 1 fills m[4] to m[7].
void setRow(cFxMatrix4x4& m, int row, float x, float y, float z, float w)
{
    m.m[4 * row] = x;
    m.m[4 * row + 1] = y;
    m.m[4 * row + 2] = z;
    m.m[4 * row + 3] = w;
}

} // namespace

iEntity* cLuaBasicModel::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                       sFactoryData* data)
{
    // Without factory data, the level and lighting are null. Camera overrides then only report a
    // failure, and no lighting rig is chosen.
    return create<cLuaBasicModel>(nullptr, owner, Type, cFxString<char16_t>(path), script,
                                  data != nullptr ? data->mLevel : nullptr,
                                  data != nullptr ? data->mLightingMngrEnt : nullptr);
}

// The base is built first, so readString can already push the table while mModel is initialised.
// Both the geometry and the texture group start as the "model" name, together with the frame's
// position, rotation and scale.
cLuaBasicModel::cLuaBasicModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                               Script::cScript& script, iLevelContext* level, cLightingInfo* lighting)
    : cLuaFrame(owner, type, fullName, script),
      mModel(readString("model"), readString("model"), getPosition(), getRotation(), getScale()),
      mLighting(lighting), mLevel(level)
{
    Script::cScript& s = getScript();
    pushLuaSelf();
    s.tryStackReadBool("hasCollision", mHasCollision);
    s.tryStackReadBool("lightAmbientOnly", mLightAmbientOnly);
    s.tryStackReadBool("useAxisAngleRotation", mUseAxisAngleRotation);
    popLuaSelf();
    // Builds the component's matrix once from the constructor-time transform, before any update.
    mModel.updateMatrix();
    // Checked once here, so a method added to the table later is not seen.
    mHasOnHit = s.doesMethodExist(getFullName(), "onHit");
    mHasOnCollidedWithDudizu = s.doesMethodExist(getFullName(), "onCollidedWithDudizu");
    pushLuaSelf();
    // Pickable unless the table says otherwise.
    mCanBePicked = true;
    s.tryStackReadBool("canBePicked", mCanBePicked);
    bool swap = false;
    if (s.tryStackReadBool("texSwap_doSwap", swap) && swap)
    {
        mMaterialModifierMode = kModifierSwapTexture;
        // The swap names are read only when texSwap_doSwap is true.
        mSwapTextureModifier.setTextureToBeSwappedIn(s.stackReadString("texSwap_replaceWith"));
        mSwapTextureModifier.setOriginalTextureName(s.stackReadString("texSwap_lookFor"));
    }
    bool noShadow = false;
    // noShadow is inverted; without the key, the model keeps casting shadows.
    if (s.tryStackReadBool("noShadow", noShadow))
        mCastsShadow = !noShadow;
    popLuaSelf();
}

bool cLuaBasicModel::update(float time, float timeStep)
{
    cLuaFrame::update(time, timeStep);
    Script::cScript& s = getScript();
    pushLuaSelf();
    if (shouldReadFromLua())
    {
        s.tryStackReadBool(Keys::kHasCollision, mHasCollision);
        // Reset before the read, so removing canBePicked from the table makes the model pickable
        // again.
        mCanBePicked = true;
        s.tryStackReadBool(Keys::kCanBePicked, mCanBePicked);
        updateLuaMaterialModifiers();
        // The name is compared where Lua keeps it: setGeom with the names the
        // model has changes nothing, so no string is made for it then.
        const char* const text = s.stackPushFieldText(Keys::kModel);
        const bool sameGeom = mModel.getGeomName() == text;
        const bool sameTexGroup = mModel.getTexGroupName() == text;
        // The string is built while the field is still pushed, because `text` points into the
        // value on the stack that the pop below removes.
        const cFxString<char> model = sameGeom ? mModel.getGeomName() : cFxString<char>(text);
        lua_pop(s.getLuaState(), 1);
        bool loadTextureGroup = true;
        s.tryStackReadBool(Keys::kLoadTextureGroup, loadTextureGroup);
        // Only a loaded model changes; before loadAssets the names wait for it.
        const bool same =
            sameGeom && (loadTextureGroup ? sameTexGroup : mModel.getTexGroupName().length() == 0);
        if (mModel.getHeap() != nullptr && !same)
            mModel.setGeom(model, loadTextureGroup ? model : cFxString<char>(), *mModel.getHeap());
        s.tryStackReadBool(Keys::kUseAxisAngleRotation, mUseAxisAngleRotation);
        readTextIfChanged(Keys::kCameraToUse, mCameraToUse);
        readTextIfChanged(Keys::kNormalCamera, mNormalCamera);
        // Bone overrides apply only to the instanced copy that loadAssets makes.
        if (mModel.isInstancedGeometry())
            readBones();
    }
    if (!isAttachedToEntity())
    {
        mModel.setPosition(getPosition());
        mModel.setRotation(getRotation());
        mModel.setScale(getScale());
        if (mUseAxisAngleRotation)
            updateMatrixWithAxisAngleRotation();
        else
            mModel.updateMatrix();
    }
    else
        mModel.updateMatrix(getMatrix());
    popLuaSelf();
    return true;
}

void cLuaBasicModel::readTextIfChanged(const Script::cKey& key, cFxString<char>& text)
{
    Script::cScript& s = getScript();
    // The field stays pushed while it is compared and copied, because `current` points into it.
    const char* const current = s.stackPushFieldText(key);
    if (!(text == current))
        text = current;
    lua_pop(s.getLuaState(), 1);
}

void cLuaBasicModel::readBones()
{
    lua_State* L = getScript().getLuaState();
    getScript().stackPushField(Keys::kBones);
    // A missing or non-table "bones" is popped and ignored.
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    // lua_next leaves the key at -2 and the value at -1. Only the value is popped each turn, which
    // keeps the key for the next step.
    while (lua_next(L, -2) != 0)
    {
        // Only string keys are read, because lua_tostring on a number key would turn it into a
        // string in place and break lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1))
        {
            const cFxString<char> bone(lua_tostring(L, -2));
            cFxVector4 angles(0.0f, 0.0f, 0.0f, 0.0f);
            // Reads "orientation" from the bone's table on top; any missing angle stays zero.
            getScript().tryStackReadXyz(Keys::kOrientation, angles);
            const int index = mModel.findTransformByName(bone);
            // A bone name the model lacks is skipped silently.
            if (index >= 0)
            {
                cFxMatrix4x4 rotation;
                rotation.setIdentity();
                // The new rotation replaces the bone's old one and is built about Y, then X, then
                // Z. The bone keeps its current translation.
                rotation.rotateY(angles.y);
                rotation.rotateX(angles.x);
                rotation.rotateZ(angles.z);
                cFxVector4 translation;
                mModel.getInstancedBoneMatrix(index).getTranslation(translation);
                rotation.setTranslation(translation);
                mModel.setInstancedBoneMatrix(index, rotation);
            }
        }
        lua_pop(L, 1);
    }
    // Pops the bones table.
    lua_pop(L, 1);
}

void cLuaBasicModel::updateLuaMaterialModifiers()
{
    Script::cScript& s = getScript();
    float alpha = 0.0f;
    cFxVector2 uv(0.0f, 0.0f);
    cFxVector4 colour;
    bool flag = false;
    // Runs each frame the entity reads. With none of the keys present, the mode returns to none,
    // so removing the keys clears the modifier.
    if (s.tryStackReadFloat(Keys::kBaseAlpha, alpha))
    {
        mMaterialModifierMode = kModifierAlpha;
        mAlphaModifier.setAlpha(alpha);
        // The reflected modifier takes the same alpha, so renderReflected fades along with the
        // model.
        mReflectedModifier.setAlpha(alpha);
    }
    else if (s.tryStackReadXy(Keys::kSetUVs, uv))
    {
        mMaterialModifierMode = kModifierSetUVs;
        mSetUVsModifier.setUVOffset(cFxVector4(uv.x, uv.y, 0.0f, 1.0f));
    }
    else if (s.tryStackReadRgba(Keys::kAmbientColourMod, colour))
    {
        mMaterialModifierMode = kModifierColour;
        mColourModifier.setAmbientColour(modelColour(colour));
    }
    else if (s.tryStackReadRgba(Keys::kDiffuseColourMod, colour))
    {
        mMaterialModifierMode = kModifierColour;
        mColourModifier.setDiffuseColour(modelColour(colour));
    }
    else if (s.tryStackReadBool(Keys::kUseTexClamp, flag) && flag)
        mMaterialModifierMode = kModifierWrapMode;
    else if (s.tryStackReadBool(Keys::kTexSwapDoSwap, flag) && flag)
    {
        mMaterialModifierMode = kModifierSwapTexture;
        mSwapTextureModifier.setTextureToBeSwappedIn(s.stackReadString("texSwap_replaceWith"));
        mSwapTextureModifier.setOriginalTextureName(s.stackReadString("texSwap_lookFor"));
    }
    else
        mMaterialModifierMode = kModifierNone;
}

cHcMaterialModifier* cLuaBasicModel::modifierOfMode()
{
    // kModifierNone, and any value outside the enum, gives null, so the model draws without a
    // modifier.
    switch (mMaterialModifierMode)
    {
    case kModifierAlpha:
        return &mAlphaModifier;
    case kModifierSwapTexture:
        return &mSwapTextureModifier;
    case kModifierSetUVs:
        return &mSetUVsModifier;
    case kModifierWrapMode:
        return &mWrapModeModifier;
    case kModifierColour:
        return &mColourModifier;
    default:
        return nullptr;
    }
}

bool cLuaBasicModel::applyCamera(const cFxString<char>& list, const cFxString<char>& name)
{
    // Each step tolerates a miss. No level, no list of that name or no entity of that name all
    // lead to the message below.
    const iEntityOwner* owner = mLevel != nullptr ? mLevel->findEntityOwner(list) : nullptr;
    const iEntity* entity = owner != nullptr ? owner->contains(name.getCStr()) : nullptr;
    // The exact type is compared, so only an entity whose getType is cCamera::Type counts.
    const auto* camera = entity != nullptr && entity->getType() == cCamera::Type
                             ? static_cast<const cCamera*>(entity)
                             : nullptr;
    if (camera == nullptr)
    {
        // The current camera stays applied, so the model is still drawn.
        cDebugStream::outputString("%s: no camera \"%s\" in the list \"%s\"%s; drawn with the current camera\n",
                                   getFullName().getCStr(), name.getCStr(), list.getCStr(),
                                   mLevel == nullptr ? " (made without a level)" : "");
        return false;
    }
    camera->getCompCamera().apply();
    return true;
}

void cLuaBasicModel::commonRenderBegin()
{
    if (mCameraToUse.length() > 0)
    {
        // The list is "g_cameras" unless the table names another one in cameraToUseEntityOwner.
        cFxString<char> list("g_cameras");
        tryReadString("cameraToUseEntityOwner", list);
        applyCamera(list, mCameraToUse);
    }
    // Set on every render, so the reflected modifier left by renderReflected is replaced.
    mModel.setMaterialModifier(modifierOfMode());
}

void cLuaBasicModel::commonRenderEnd()
{
    // The normal camera is always looked up in "g_cameras", whatever list the camera to use came
    // from.
    if (mCameraToUse.length() > 0)
        applyCamera("g_cameras", mNormalCamera);
}

cHcLightingRigPredetermined* cLuaBasicModel::chooseLightingRig() const
{
    if (mLighting == nullptr)
        return nullptr;
    if (mLightAmbientOnly)
        return &mLighting->getAmbientOnlyLightingRig();
    // Example: with a HUD render priority of 100, a model at priority 50 takes the normal rig and
    // one at 100 or more takes the HUD rig. lightAmbientOnly overrides both.
    return getRenderPriority() < mLighting->getHUDRenderPriority() ? &mLighting->getLightingRig()
                                                                   : &mLighting->getHUDLightingRig();
}

void cLuaBasicModel::renderModel()
{
    cHcLightingRigPredetermined* rig = chooseLightingRig();
    // Without a rig, the component draws with its current matrix, and the attachment matrix is not
    // applied.
    if (rig == nullptr)
    {
        mModel.render();
        return;
    }
    // With a rig, an attached model's matrix is refreshed from the attachment right before
    // drawing.
    if (isAttachedToEntity())
    {
        cFxMatrix4x4 attached;
        getAttachmentMatrix(attached);
        mModel.updateMatrix(attached);
    }
    mModel.render(*rig);
}

void cLuaBasicModel::render()
{
    commonRenderBegin();
    renderModel();
    commonRenderEnd();
}

void cLuaBasicModel::renderReflected()
{
    // This modifier stays set until the next commonRenderBegin replaces it.
    mModel.setMaterialModifier(&mReflectedModifier);
    renderModel();
}

void cLuaBasicModel::loadAssets(cFxMemoryHeap& heap)
{
    // The preloader gets the heap before anything is loaded through it.
    mPreloader.init(&heap);
    // Validation runs first, so missing alternatives are already marked "unavailable" and skipped
    // below.
    modelsValidate();
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    pushLuaSelf();
    bool loadTextureGroup = true;
    s.tryStackReadBool("loadTextureGroup", loadTextureGroup);
    // The values of "models" are the names. Keys are ignored, and non-string values are skipped.
    lua_getfield(L, -1, "models");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                const cFxString<char> name(lua_tostring(L, -1));
                if (!(name == kUnavailable))
                {
                    if (loadTextureGroup)
                        mPreloader.load(cCompAssetPreloader::kTextureGroup, name);
                    // Each alternative is preloaded as geometry, plus its texture group when
                    // loadTextureGroup is set.
                    mPreloader.load(cCompAssetPreloader::kGeometry, name);
                }
            }
            lua_pop(L, 1);
        }
    }
    // Pops "models", or the non-table value that lua_getfield pushed.
    lua_pop(L, 1);
    const cFxString<char> model = s.stackReadString("model");
    bool instanced = false;
    s.tryStackReadBool("useInstanceGeometry", instanced);
    popLuaSelf();

    // A second load replaces what the first took.
    mModel.unloadGeom();
    mModel.setGeomName(model);
    // An empty texture group name means no texture group is loaded; update's change test follows
    // the same rule.
    mModel.setTexGroupName(loadTextureGroup ? model : cFxString<char>());
    mModel.forceSetGeom(heap);
    if (instanced)
        mModel.createInstancedGeometry();
}

void cLuaBasicModel::unloadAssets()
{
    mModel.unloadGeom();
    // The model is released before the preloaded alternatives.
    mPreloader.unload();
}

void cLuaBasicModel::modelsValidate()
{
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    pushLuaSelf();
    bool validate = false;
    s.tryStackReadBool("modelsValidate", validate);
    lua_getfield(L, -1, "models");
    // Nothing happens unless modelsValidate is true and "models" is a table.
    if (lua_istable(L, -1) && validate)
    {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                const cFxString<char> name(lua_tostring(L, -1));
                cFxFile file;
                // The probe only checks that the file opens; its contents are not read.
                if (file.open(cFxPath(name + ".GeoWii"), cFxFile::kModeRead, 0, nullptr, kValidateBufferSize, 0))
                    file.close();
                else
                {
                    // The stack here is self, models, key, value. The key is copied and the marker
                    // pushed, which puts models at -5, so settable stores models[key] =
                    // "unavailable" and pops both. Overwriting an existing field during lua_next
                    // is allowed.
                    lua_pushvalue(L, -2);
                    lua_pushstring(L, kUnavailable);
                    lua_settable(L, -5);
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    popLuaSelf();
}

void cLuaBasicModel::updateMatrixWithAxisAngleRotation()
{
    // Without rotationAngle in the table, the last angle is kept.
    tryReadFloat("rotationAngle", mRotationAngle);
    const cFxVector4& axis = getRotation();
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;
    const float lengthSquared = x * x + y * y + z * z;
    // The axis is normalised only when every component is non-zero and its squared length is above
    // the floor; otherwise it is used as read.
    if (x != 0.0f && y != 0.0f && z != 0.0f && lengthSquared > kZeroFloor)
    {
        const float scale = 1.0f / std::sqrt(lengthSquared);
        x *= scale;
        y *= scale;
        z *= scale;
    }
    // Standard axis-angle rotation matrix. For example, angle 0 gives c=1, s=0, t=0 and so the
    // identity.
    const float c = std::cos(mRotationAngle);
    const float s = std::sin(mRotationAngle);
    const float t = 1.0f - c;
    cFxMatrix4x4 rotation;
    rotation.setIdentity();
    setRow(rotation, 0, t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0.0f);
    setRow(rotation, 1, t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0.0f);
    setRow(rotation, 2, t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0.0f);
    // S·R: row i of the rotation scaled by the frame's scale i.
    rotation.scaleBy(getScale().x, getScale().y, getScale().z);
    // The translation is set last, so the position is neither scaled nor rotated.
    rotation.setTranslation(getPosition());
    const cFxMatrix4x4& world = rotation;
    mModel.updateMatrix(world);
}

bool cLuaBasicModel::hasNamedBone(cFxString<char> name) const
{
    return getBoneIdx(name) >= 0;
}

void cLuaBasicModel::getFramefromBone(cFxString<char> name, cFxMatrix4x4& out) const
{
    out = getFramefromBoneIdx(getBoneIdx(name));
}

int cLuaBasicModel::getBoneIdx(cFxString<char> name) const
{
    const cHcGeometry* geometry = getGeom();
    // With no geometry yet, the answer is -1, as for a bone the model lacks.
    return geometry != nullptr ? findBone(*geometry, name)
                               : -1;
}

cFxMatrix4x4 cLuaBasicModel::getFramefromBoneIdx(int index) const
{
    const cHcGeometry* geometry = getGeom();
    // Null world transforms also fall back to the frame's matrix.
    if (geometry == nullptr || index < 0 || index >= static_cast<int>(geometry->mNumTransforms) ||
        geometry->mWorldTransforms == nullptr)
        return getMatrix();
    return geometry->mWorldTransforms[index];
}

void cLuaBasicModel::calcBoundingSphere(cFxVector4& centre, float& radius) const
{
    const cHcGeometry* geometry = getGeom();
    const cFxVector4& position = getPosition();
    // Before loading, the sphere is a point at the frame's position with radius 0.
    if (geometry == nullptr)
    {
        centre = cFxVector4(position.x, position.y, position.z, 1.0f);
        radius = 0.0f;
        return;
    }
    cFxVector4 min;
    cFxVector4 max;
    geometry->getBoundingBox(min, max);
    const cFxVector4& scale = getScale();
    // w is set to 0 so that the difference below is a pure direction.
    min = cFxVector4(min.x * scale.x, min.y * scale.y, min.z * scale.z, 0.0f);
    max = cFxVector4(max.x * scale.x, max.y * scale.y, max.z * scale.z, 0.0f);
    centre = cFxVector4(position.x + (min.x + max.x) * 0.5f, position.y + (min.y + max.y) * 0.5f,
                        position.z + (min.z + max.z) * 0.5f, 1.0f);
    const cFxVector4 diagonal = max - min;
    const float lengthSquared = diagonal.magnitude3Squared();
    // Example: box (-1,-1,-1) to (1,1,1), scale 2, position (10,0,0). The scaled box runs from -2
    // to 2, the centre is (10,0,0), and the diagonal (4,4,4) has length about 6.93, so the radius
    // is about 1.73.
    radius = lengthSquared <= kZeroFloor ? 0.0f : std::sqrt(lengthSquared) * 0.25f;
}

// --- code-only model ------------------------------------------------------------

cBasicModel::cBasicModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> name,
                         cFxString<char16_t> geomName, cFxString<char16_t> texGroupName, const cFxVector4& position,
                         const cFxVector4& rotation, const cFxVector4& scale)
    : iEntity(owner, type, name, nullptr),
      mModel(cFxString<char>(geomName), cFxString<char>(texGroupName), position, rotation, scale)
{
}

bool cBasicModel::update(float, float)
{
    // Built from the component's own position, rotation and scale, so a setPosition takes effect
    // here.
    mModel.updateMatrix();
    return true;
}

} // namespace Entity
