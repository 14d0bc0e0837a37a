/*
 * Builds the animated model entity from its Lua table and drives its cCompAnims component every
 * frame. The constructor reads the animation list once and maps each Lua name to a component
 * record. loadAssets then loads clips, bone-rotation storage, props and extra meshes, and
 * unloadAssets gives them back in a fixed order. Each update reads the table when due (always on
 * the first frame) and switches geometry or animation when the named one changed. It then advances
 * the component, moves the entity by root displacement, wraps procedural bone rotations around the
 * world computation, toggles props and writes progress back. render draws the posed geometry,
 * first taking object-space poses into the world.
 */
#include "entities/anims/anim_model.h"

#include <utility>

extern "C"
{
#include "lua.h"
}

#include "entities/factory.h"
#include "entities/lights/lighting_info.h"
#include "entities/lua/entity_keys.h"
#include "entities/lua/lua_entity.h"
#include "entities/models/shared_assets.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "scene/animation/animation.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/geometry/geometry.h"
#include "services/debug/debug_menu.h"

namespace Entity
{

namespace
{

// Pairs a Lua style text with its enum value; animStyleFromString searches kStyleNames in this
// order.
struct sStyleName
{
    const char* mName;
    eAnimStyle mStyle;
};

constexpr sStyleName kStyleNames[] = {
    {"forward", eAnimStyle_Forward},
    {"forwardLooped", eAnimStyle_ForwardLooped},
    {"reverse", eAnimStyle_Reverse},
    {"reverseLooped", eAnimStyle_ReverseLooped},
};

} // namespace

// Factory entry: the Lua path is widened into the entity's full name, and without factory data the
// entity gets no level and no lighting manager.
iEntity* cLuaAnimModel::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                      sFactoryData* data)
{
    return create<cLuaAnimModel>(nullptr, owner, Type, cFxString<char16_t>(path), script,
                                 data != nullptr ? data->mLevel : nullptr,
                                 data != nullptr ? data->mLightingMngrEnt : nullptr);
}

// mDeclaredCount is the number of children under "<full name>/anims" and sizes both the
// component's records and the name tables. It must be initialised before mAnims, which the member
// declaration order keeps.
cLuaAnimModel::cLuaAnimModel(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                             Script::cScript& script, iLevelContext* level, cLightingInfo* lighting)
    : cLuaBasicModel(owner, type, fullName, script, level, lighting),
      mDeclaredCount(script.getChildCount(getFullName() + "/anims")), mAnims(getModel(), mDeclaredCount)
{
    // The two flags live in the entity's own table, so it is pushed for the reads and popped
    // after; a missing field leaves the member default.
    pushLuaSelf();
    script.tryStackReadBool("enableProceduralAnimations", mProcedural);
    script.tryStackReadBool("useObjectSpaceTransforms", mObjectSpace);
    popLuaSelf();
    // With no declared animations both name arrays stay null and mNameCount stays 0, so every name
    // lookup finds nothing and addAnim returns at once.
    if (mDeclaredCount >= 1)
    {
        mLuaNames = new cFxString<char>[mDeclaredCount];
        mAnimIndices = new int[mDeclaredCount];
        registerAnims();
    }
}

cLuaAnimModel::~cLuaAnimModel()
{
    // freeSavedMatrices nulls its pointers, so calling it here after unloadAssets already freed
    // them is harmless.
    freeSavedMatrices();
    delete[] mDrawnMatrices;
    delete[] mLuaNames;
    delete[] mAnimIndices;
}

// Collects name, file and priority for each "anims" entry, sorts them by priority and registers
// them in that order, so lower priorities are added first.
void cLuaAnimModel::registerAnims()
{
    const int count = mDeclaredCount;
    auto* names = new cFxString<char>[count];
    auto* files = new cFxString<char>[count];
    auto* priorities = new float[count];
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    pushLuaSelf();
    // animPath is shared by every entry; addAnim supplies the trailing slash.
    const cFxString<char> path = s.stackReadString("animPath");
    // The stack is now self and animPriorities; that value stays on the stack even when it is not
    // a table, so the fixed indexes below still hold.
    lua_getfield(L, -1, "animPriorities");
    const bool hasPriorities = lua_istable(L, -1);
    lua_getfield(L, -2, "anims");
    int n = 0;
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        // For hash keys lua_next follows no fixed order, so "the table's order" means the order of
        // this walk.
        while (lua_next(L, -2) != 0)
        {
            // Entries beyond the declared count are dropped; lua_next pushed a key and a value, so
            // both are popped before leaving.
            if (n >= count)
            {
                lua_pop(L, 2); // the value and the key: the walk ends here
                break;
            }
            // A copy of the key: converting the key itself would break the walk.
            lua_pushvalue(L, -2);
            const char* key = lua_tostring(L, -1);
            names[n] = key != nullptr ? key : "";
            lua_pop(L, 1);
            // A value that is not a string gives an empty file name, and the entry is still
            // registered.
            files[n] = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
            priorities[n] = 0.0f;
            if (hasPriorities)
            {
                // The stack here is self, priorities, anims, key, value, key copy, so -5 is the
                // priorities table. A missing or non-number priority stays 0.
                lua_pushvalue(L, -2);
                lua_gettable(L, -5);
                if (lua_type(L, -1) == LUA_TNUMBER)
                    priorities[n] = static_cast<float>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
            // Pops the value and leaves the key for the next lua_next.
            lua_pop(L, 1);
            ++n;
        }
    }
    // Pops anims and animPriorities, leaving self for popLuaSelf.
    lua_pop(L, 2);
    popLuaSelf();

    // Equal priorities keep the table's order.
    for (int pass = 0; pass < n; ++pass)
        for (int j = 0; j + 1 < n; ++j)
            if (priorities[j] > priorities[j + 1])
            {
                // Names and files move with their priority so the three arrays stay aligned; for
                // example, priorities 2, 1, 1 end as 1, 1, 2.
                std::swap(priorities[j], priorities[j + 1]);
                std::swap(names[j], names[j + 1]);
                std::swap(files[j], files[j + 1]);
            }
    // Only the n entries actually collected are registered, which may be fewer than the declared
    // count.
    for (int i = 0; i < n; ++i)
        addAnim(names[i], path, files[i]);
    delete[] names;
    delete[] files;
    delete[] priorities;
}

void cLuaAnimModel::addAnim(const cFxString<char>& luaName, cFxString<char> path, const cFxString<char>& fileName)
{
    // Once every declared name slot is filled, later names are ignored.
    if (mNameCount >= mDeclaredCount)
        return;
    // Ensures one trailing slash: "anims" becomes "anims/" and an empty path becomes "/".
    if (path.length() == 0 || path[path.length() - 1] != '/')
        path = path + "/";
    // The component returns its existing record for a file name it already holds. Records
    // therefore never outnumber names, and the component's capacity equals mDeclaredCount.
    const int index = mAnims.addAnim(path.getCStr(), fileName.getCStr());
    mLuaNames[mNameCount] = luaName;
    mAnimIndices[mNameCount] = index;
    ++mNameCount;
}

eAnimStyle cLuaAnimModel::animStyleFromString(const cFxString<char>& style)
{
    // Exact, case-sensitive comparison against each table entry in turn.
    for (const sStyleName& entry : kStyleNames)
        if (style == entry.mName)
            return entry.mStyle;
    return eAnimStyle_None;
}

int cLuaAnimModel::findAnimIndex(const cFxString<char>& name, bool caseSensitive) const
{
    if (caseSensitive)
    {
        for (int i = 0; i < mNameCount; ++i)
            if (mLuaNames[i] == name)
                return mAnimIndices[i];
        return -1;
    }
    // The case-insensitive path upper-cases the query once and each stored name on every
    // comparison; the first match wins.
    const cFxString<char> upper = name.toUpper();
    for (int i = 0; i < mNameCount; ++i)
        if (mLuaNames[i].toUpper() == upper)
            return mAnimIndices[i];
    return -1;
}

float cLuaAnimModel::getAnimDuration(const cFxString<char>& name) const
{
    const int index = findAnimIndex(name, false);
    // const_cast only reaches the non-const getAnim; a record whose clip did not load reports a
    // duration of 0.
    return index >= 0 ? const_cast<cCompAnims&>(mAnims).getAnim(index).getDuration() : 0.0f;
}

int cLuaAnimModel::boneIndex(const cFxString<char>& name) const
{
    const cHcGeometry* geometry = getGeom();
    return geometry != nullptr ? findBone(*geometry, name) : -1;
}

void cLuaAnimModel::getFramefromBone(cFxString<char> name, cFxMatrix4x4& out) const
{
    out = getFramefromBoneIdx(boneIndex(name));
}

cFxMatrix4x4 cLuaAnimModel::getFramefromBoneIdx(int index) const
{
    const cShapeAnimationController* controller = mAnims.getAnimController();
    // With no controller (no geometry bound) or a bone outside the controller's transform count,
    // the entity's own matrix is returned.
    if (controller == nullptr || index < 0 || index >= static_cast<int>(controller->getTransformCount()))
        return getMatrix();
    // Final transforms are read one past the bone index, the same offset cCompAnims uses for its
    // transform set, so bone 0 is the first drawn matrix.
    const cFxMatrix4x4& posed = controller->getFinalTransforms()[index + 1];
    // In object space the pose is model-relative, so the model's world matrix is applied;
    // otherwise the controller's matrix is used as it is.
    return mObjectSpace ? hcMultiply(posed, getModel().getWorldMatrix()) : posed;
}

cFxMatrix4x4* cLuaAnimModel::getRelativeBoneTransformMatrix(const cFxString<char>& bone)
{
    cShapeAnimationController* controller = mAnims.getAnimController();
    const int index = boneIndex(bone);
    if (controller == nullptr || index < 0 || index >= static_cast<int>(controller->getTransformCount()))
        return nullptr;
    // Local transforms are indexed by the bone index directly, without the +1 used for final
    // transforms. The pointer lives only as long as this controller, which a model change or an
    // unload destroys.
    return &controller->getLocalTransforms()[index];
}

void cLuaAnimModel::allocateSavedMatrices()
{
    const cShapeAnimationController* controller = mAnims.getAnimController();
    const int count = controller != nullptr ? static_cast<int>(controller->getTransformCount()) : 0;
    // The storage is kept when the transform count is unchanged. A different count reallocates it,
    // and a count of zero (no controller) leaves it unallocated, which applyBoneTransformations
    // checks.
    if (count == mSavedMatrixCount && mSavedBoneMatrices != nullptr)
        return;
    freeSavedMatrices();
    if (count == 0)
        return;
    mSavedBoneMatrices = new cFxMatrix4x4[count];
    // The () value-initialises every flag to false, so no slot is restored before it has been
    // saved.
    mSavedBoneMatrixSet = new bool[count]();
    mSavedMatrixCount = count;
}

void cLuaAnimModel::freeSavedMatrices()
{
    delete[] mSavedBoneMatrices;
    delete[] mSavedBoneMatrixSet;
    mSavedBoneMatrices = nullptr;
    mSavedBoneMatrixSet = nullptr;
    mSavedMatrixCount = 0;
}

void cLuaAnimModel::loadAssets(cFxMemoryHeap& heap)
{
    cLuaBasicModel::loadAssets(heap);
    // Clips load into the global animation heap when one exists, otherwise into the entity's heap.
    mAnims.loadAssets(Mem::animations != nullptr ? *Mem::animations : heap);
    // Whatever the flag says now: a script may turn the rotations on later.
    allocateSavedMatrices();
    // Props find their animation by Lua name, so this relies on the names the constructor
    // registered.
    loadPropAttachments();
    // The heap is kept for model changes in update and for releasing the extra meshes.
    mAssetHeap = &heap;
    loadExtraMeshes(heap);
    // Recording the loaded model name means the first update sees no change unless the script set
    // another name.
    mCurrentModel = readString("model");
}

void cLuaAnimModel::loadPropAttachments()
{
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    // Reads props[1], props[2] and so on until an entry is not a table or kMaxProps is reached;
    // each entry's fields are read while it is on top of the stack.
    mPropCount = 0;
    pushLuaSelf();
    lua_getfield(L, -1, "props");
    if (lua_istable(L, -1))
    {
        for (int k = 1; mPropCount < kMaxProps; ++k)
        {
            lua_rawgeti(L, -1, k);
            if (!lua_istable(L, -1))
            {
                lua_pop(L, 1);
                break;
            }
            sProp& prop = mProps[mPropCount++];
            cFxString<char> anim;
            cFxString<char> entity;
            s.tryStackReadString("anim", anim);
            s.tryStackReadString("entity", entity);
            // -1 marks a time as unset, and updateProps never fires an unset time.
            prop.mStartTime = -1.0f;
            prop.mEndTime = -1.0f;
            s.tryStackReadFloat("startTime", prop.mStartTime);
            s.tryStackReadFloat("endTime", prop.mEndTime);
            // The entity is found by name among the owner's entities; an unknown name or a missing
            // owner leaves it null, and updateProps skips it.
            prop.mEntity = getOwner() != nullptr ? getOwner()->contains(entity.getCStr()) : nullptr;
            // Prop animations match in any letter case; -1 when none matches.
            prop.mAnim = findAnimIndex(anim, false);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    popLuaSelf();
}

void cLuaAnimModel::loadExtraMeshes(cFxMemoryHeap& heap)
{
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    // Counting restarts from 0 on every load.
    mExtraMeshCount = 0;
    pushLuaSelf();
    // This flag also decides whether update passes a texture-group name on model changes, and
    // whether release gives texture groups back.
    s.tryStackReadBool("loadTextureGroup", mLoadTextureGroup);
    lua_getfield(L, -1, "allMeshes");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            if (mExtraMeshCount >= kMaxExtraMeshes)
            {
                lua_pop(L, 2); // the value and the key: the walk ends here
                break;
            }
            // Only string values take a slot; others are skipped. Reaching kMaxExtraMeshes ends
            // the walk.
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                const cFxString<char> name(lua_tostring(L, -1));
                const int i = mExtraMeshCount++;
                mExtraTexGroups[i] = mLoadTextureGroup ? requestTexGroup(name, heap) : nullptr;
                mExtraMeshes[i] = requestGeom(name, heap);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    popLuaSelf();
}

void cLuaAnimModel::releaseExtraMeshes()
{
    // Without a prior load there is no heap, and nothing was requested.
    if (mAssetHeap == nullptr)
        return;
    // A name that did not load still holds its reference (null).
    for (int i = 0; i < mExtraMeshCount; ++i)
    {
        // The flag is checked again, as at load, so each texture-group release pairs with a
        // request.
        if (mLoadTextureGroup)
            releaseTexGroup(mExtraTexGroups[i], *mAssetHeap);
        releaseGeom(mExtraMeshes[i], *mAssetHeap);
        mExtraTexGroups[i] = nullptr;
        mExtraMeshes[i] = nullptr;
    }
    mExtraMeshCount = 0;
}

void cLuaAnimModel::unloadAssets()
{
    // Order: the base model first, then the component (which destroys the controller), then the
    // bone storage sized by that controller, then the extra meshes.
    cLuaBasicModel::unloadAssets();
    mAnims.unloadAssets();
    freeSavedMatrices();
    releaseExtraMeshes();
}

bool cLuaAnimModel::update(float time, float timeStep)
{
    Script::cScript& s = getScript();
    // On the first frame the table is read whatever shouldReadFromLua says, so the initial model,
    // animation and flags take effect.
    if (mFirstUpdate || shouldReadFromLua())
    {
        pushLuaSelf();
        // Both names are compared where Lua keeps them: a string is made only
        // when one has changed.
        lua_State* L = s.getLuaState();
        // stackPushFieldText pushes the field and returns its text, hence the pop right after.
        const bool modelChanged = !(mCurrentModel == s.stackPushFieldText(Keys::kModel));
        lua_pop(L, 1);
        // Before loadAssets there is no heap, so a changed name is noticed but not acted on, and
        // mCurrentModel keeps the old name.
        if (modelChanged && mAssetHeap != nullptr)
        {
            const cFxString<char> model = s.stackReadString(Keys::kModel);
            getModel().setGeom(model, mLoadTextureGroup ? model : cFxString<char>(), *mAssetHeap);
            // Also for no model: the controller must not outlive the
            // geometry it was bound to.
            mAnims.resetAnimController();
            // The new controller may have a different transform count, so the bone storage is
            // resized to match it.
            allocateSavedMatrices();
            mCurrentModel = model;
        }
        const char* const requested = s.stackPushFieldText(Keys::kCurrentAnim);
        // An empty or unchanged request starts nothing.
        const bool animChanged = requested[0] != '\0' && !(mRequestedAnim == requested);
        lua_pop(L, 1);
        if (animChanged)
        {
            const cFxString<char> anim = s.stackReadString(Keys::kCurrentAnim);
            cFxString<char> styleName;
            // Without animStyle the animation loops forwards; an unrecognised style text gives
            // eAnimStyle_None.
            const eAnimStyle style =
                s.tryStackReadString(Keys::kAnimStyle, styleName) ? animStyleFromString(styleName) : eAnimStyle_ForwardLooped;
            // Requests from the table always play on channel 0 and are interruptible.
            changeAnim(anim, style, 0, eAnimInterruptible_Yes, nullptr);
        }
        s.tryStackReadFloat(Keys::kAnimRateModifier, mRateModifier);
        s.tryStackReadBool(Keys::kEnableProceduralAnimations, mProcedural);
        popLuaSelf();
        mFirstUpdate = false;
    }

    float forcedTime = 0.0f;
    // The forced time is read every frame, not only on frames whose table is read. The component
    // applies it only when fewer than two animations are active.
    const bool forced = tryReadFloat(Keys::kForcedAnimTime, forcedTime);
    // The rate modifier scales the step; for example, 0.5 advances every animation at half speed.
    mAnims.updateAnimation(timeStep * mRateModifier, forced, forced ? forcedTime : 0.0f);

    // Root displacement from animations that ended during this step moves the entity before the
    // base update runs.
    updateTranslations();

    // A false base update ends the frame before posing, props and progress.
    if (!cLuaBasicModel::update(time, timeStep))
        return false;

    const bool hasGeometry = getGeom() != nullptr;
    // Rotations go onto the local transforms before the world computation and come off right after
    // it. They therefore shape this frame's pose only and never accumulate.
    if (mProcedural && hasGeometry)
        applyBoneTransformations();
    if (hasGeometry)
    {
        mAnims.updateWorldTransform(mObjectSpace);
        updateProps(timeStep);
        if (mProcedural)
            resetBoneTransformations();
    }

    if (mPlayingAnim.length() > 0)
    {
        const int index = mPlayingIndex;
        // An end is detected here: once the recorded index stops playing, both names are cleared
        // so the same name can start again, and the table is told nothing plays.
        if (index >= 0 && mAnims.isPlaying(index))
        {
            if (shouldWriteToLua())
                writeFloat(Keys::kCurrentAnimProgress, mAnims.getAnimProgress(index));
        }
        else
        {
            mRequestedAnim = cFxString<char>();
            mPlayingAnim = cFxString<char>();
            mPlayingIndex = -1;
            if (shouldWriteToLua())
            {
                pushLuaSelf();
                s.stackWriteString(Keys::kCurrentAnim, "");
                s.stackWriteString(Keys::kPlayingAnim, "");
                s.stackWriteFloat(Keys::kCurrentAnimProgress, 0.0f);
                popLuaSelf();
            }
        }
    }
    else if (shouldWriteToLua())
        writeFloat(Keys::kCurrentAnimProgress, 0.0f);
    return true;
}

bool cLuaAnimModel::changeAnim(cFxString<char> name, eAnimStyle style, int channel,
                               eAnimInterruptible interruptible, bool* full)
{
    // *full is set to false first, so every early return leaves it defined.
    if (full != nullptr)
        *full = false;
    // Repeating the current request does nothing, so a table that names the same animation every
    // frame does not restart it.
    if (name == mRequestedAnim)
        return true;
    mRequestedAnim = name;
    // The table is consulted only when read is true; otherwise nothing is stopped and no blend
    // time is used.
    const bool read = shouldReadFromLua();
    if (read)
    {
        bool blended = false;
        tryReadBool("useBlendedAnimations", blended);
        if (!blended)
            mAnims.stopAll(0);
    }
    // An empty name only records the request, after channel 0 may already have been stopped.
    if (name.length() == 0)
        return true;
    // This lookup is case-sensitive, unlike the prop and duration lookups.
    const int index = findAnimIndex(name, true);
    if (index < 0)
    {
        // Nothing starts; what played last is no longer what was asked for.
        mPlayingAnim = cFxString<char>();
        mPlayingIndex = -1;
        if (shouldWriteToLua())
            writeString("playingAnim", "");
        return true;
    }
    float blendTime = 0.0f;
    if (read)
        tryReadFloat("blendTimeIntoCurrentAnim", blendTime);
    // A positive blend time fades the channel's other animations out over the same time this one
    // fades in. Otherwise the channel stops outright and this animation starts at full strength.
    if (blendTime > 0.0f)
        mAnims.startPlaying(index, style, blendTime, true, channel, interruptible);
    else
        mAnims.startPlaying(index, style, channel, interruptible);
    mPlayingAnim = name;
    mPlayingIndex = index;
    if (shouldWriteToLua())
        writeString("playingAnim", name);
    // Reported only after a successful start.
    if (full != nullptr)
        *full = mAnims.isFullAnim(index);
    return true;
}

void cLuaAnimModel::updateTranslations()
{
    int count = 0;
    // Events are taken and cleared every frame, even with displacement off, so none carry over
    // into a later frame.
    const sTranslationEvent* events = mAnims.getTranslationEventsAndReset(count);
    if (!mApplyRootDisplacement || count < 1)
        return;
    cFxVector4 position = getPosition();
    for (int i = 0; i < count; ++i)
        if (!events[i].mLooped)
        {
            position.x += events[i].mDisplacement.x;
            position.y += events[i].mDisplacement.y;
            position.z += events[i].mDisplacement.z;
        }
    setPosition(position);
    // The self table is pushed around updateMatrix and the position write.
    pushLuaSelf();
    updateMatrix();
    if (shouldWriteToLua())
        writePositionToLua();
    popLuaSelf();
}

void cLuaAnimModel::applyBoneTransformations()
{
    // Runs only on frames whose table is read, and only when bone storage exists.
    if (!shouldReadFromLua() || mSavedBoneMatrices == nullptr)
        return;
    cShapeAnimationController* controller = mAnims.getAnimController();
    if (controller == nullptr)
        return;
    Script::cScript& s = getScript();
    lua_State* L = s.getLuaState();
    pushLuaSelf();
    lua_getfield(L, -1, "proceduralAnimation");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "bones");
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0)
            {
                // Keys are bone names. Non-string keys, non-table values, unknown bones and
                // indexes beyond the storage are skipped.
                if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1))
                {
                    const int index = boneIndex(cFxString<char>(lua_tostring(L, -2)));
                    if (index >= 0 && index < mSavedMatrixCount)
                    {
                        cFxVector4 angles(0.0f, 0.0f, 0.0f, 0.0f);
                        // rotation is read from the bone's own table on top of the stack; when it
                        // is missing, the angles stay zero.
                        s.tryStackReadXyz("rotation", angles);
                        cFxMatrix4x4 rotation;
                        // The rotation is built from identity about Y, then X, then Z, and is
                        // post-multiplied onto the local matrix.
                        rotation.setIdentity();
                        rotation.rotateY(angles.y);
                        rotation.rotateX(angles.x);
                        rotation.rotateZ(angles.z);
                        cFxMatrix4x4& local = controller->getLocalTransforms()[index];
                        // A bone named twice keeps the matrix from before both.
                        if (!mSavedBoneMatrixSet[index])
                        {
                            mSavedBoneMatrices[index] = local;
                            mSavedBoneMatrixSet[index] = true;
                        }
                        local = local * rotation;
                    }
                }
                // Pops the value and keeps the key for lua_next.
                lua_pop(L, 1);
            }
        }
        // Pops the bones field.
        lua_pop(L, 1);
    }
    // Pops the proceduralAnimation field.
    lua_pop(L, 1);
    popLuaSelf();
}

void cLuaAnimModel::resetBoneTransformations()
{
    cShapeAnimationController* controller = mAnims.getAnimController();
    if (controller == nullptr)
        return;
    // Only slots saved this frame are restored, and their flags clear so the next frame saves
    // afresh.
    for (int i = 0; i < mSavedMatrixCount; ++i)
        if (mSavedBoneMatrixSet[i])
        {
            controller->getLocalTransforms()[i] = mSavedBoneMatrices[i];
            mSavedBoneMatrixSet[i] = false;
        }
}

void cLuaAnimModel::updateProps(float timeStep)
{
    // Props are shown and hidden through their own tables, so nothing happens when this entity
    // does not write to Lua.
    if (!shouldWriteToLua())
        return;
    for (int i = 0; i < mPropCount; ++i)
    {
        const sProp& prop = mProps[i];
        // Only Lua entities can be shown or hidden; other entities are skipped.
        auto* entity = dynamic_cast<cLuaEntity*>(prop.mEntity);
        if (entity == nullptr || prop.mAnim < 0)
            continue;
        const sAnim& anim = mAnims.getAnim(prop.mAnim);
        if (anim.isPlaying())
        {
            const float t = anim.mTime;
            // A time fires when it lies strictly inside the step just taken. With t = 1.0 and a
            // step of 0.1, a start time of 0.95 shows the prop, while a time equal to either end
            // of the step does not fire.
            if (prop.mStartTime != -1.0f && t - timeStep < prop.mStartTime && prop.mStartTime < t)
                entity->writeDoCppRender(true);
            if (prop.mEndTime != -1.0f && t - timeStep < prop.mEndTime && prop.mEndTime < t)
                entity->writeDoCppRender(false);
        }
        // An owner that is not rendered always hides its props, overriding any show above.
        if (!getIsToBeRendered())
            entity->writeDoCppRender(false);
    }
}

void cLuaAnimModel::render()
{
    // The debug switch gates the whole draw, including lighting and modifier setup.
    if (!*Debug::getIsCompAnimRenderEnabled())
        return;
    cHcGeometry* geometry = getGeom();
    commonRenderBegin();
    cHcGeometryInstanceData& instance = mAnims.getGeometryInstanceData();
    // Below the HUD render priority the world rig is used, otherwise the HUD rig; with no lighting
    // info the instance keeps its previous rig.
    if (cLightingInfo* lighting = getLightingInfo())
        instance.mLightingRig = getRenderPriority() < lighting->getHUDRenderPriority() ? &lighting->getLightingRig()
                                                                                        : &lighting->getHUDLightingRig();
    // Without a material modifier mode, the entity's own alpha modifier is used.
    instance.mMaterialModifier =
        getMaterialModifierMode() != kModifierNone ? getModel().getMaterialModifier() : &mAlphaModifier;
    if (geometry != nullptr && instance.mTransforms != nullptr)
    {
        cHcTransformSet* posed = instance.mTransforms;
        if (mObjectSpace)
        {
            // The pose is in model space: the model's matrix takes it into
            // the world for this draw.
            const int count = static_cast<int>(posed->mCount);
            // The buffer only grows, so it is reallocated only when a pose has more matrices than
            // any drawn before.
            if (count > mDrawnMatrixCapacity)
            {
                delete[] mDrawnMatrices;
                mDrawnMatrices = new cFxMatrix4x4[count];
                mDrawnMatrixCapacity = count;
            }
            const cFxMatrix4x4& world = getModel().getWorldMatrix();
            for (int i = 0; i < count; ++i)
                mDrawnMatrices[i] = hcMultiply(posed->mMatrices[i], world);
            // The copy keeps the posed set's other fields and only points its matrices at the
            // world-space ones.
            mDrawnTransformSet = *posed;
            mDrawnTransformSet.mMatrices = mDrawnMatrices;
            instance.mTransforms = &mDrawnTransformSet;
        }
        geometry->draw(instance);
        // The instance points back at the controller's set, so later frames see the live pose
        // rather than this draw's copy.
        instance.mTransforms = posed;
    }
    commonRenderEnd();
}

} // namespace Entity
