/*
 * Keeps a transform frame in step with its Lua table. Position, Euler orientation and scale read
 * from the table build a 4x4 matrix, and three groups of that matrix are written back as forward,
 * right and up. The constructor reads the three values once; update re-reads them according to the
 * base class's read flags. When the table names an attachedTo frame, update derives the matrix
 * from that target instead. Every read and write acts on the self table, so it must sit between
 * pushLuaSelf and popLuaSelf.
 */
#include "entities/frames/lua_frame.h"

#include <cmath>

extern "C"
{
#include "lua.h"
}

#include "entities/lua/entity_keys.h"
#include "game/script/script.h"

namespace Entity
{

namespace
{
// Elements 4i to 4i+3 of the matrix storage.
cFxVector4 row(const cFxMatrix4x4& m, int i)
{
    return cFxVector4(m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2], m.m[4 * i + 3]);
}

// R = Rz·Rx·Ry over the identity: each rotation multiplies on the left.
void rotationFromEuler(const cFxVector4& angles, cFxMatrix4x4& out)
{
    out.setIdentity();
    out.rotateY(angles.y);
    out.rotateX(angles.x);
    out.rotateZ(angles.z);
}
} // namespace

iEntity* cLuaFrame::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData*)
{
    // No heap is passed, so the frame comes from the global operator new; the Lua path becomes the
    // entity's full name.
    return create<cLuaFrame>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cLuaFrame::cLuaFrame(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                     Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script)
{
    Script::cScript& s = getScript();
    pushLuaSelf();
    // A missing key leaves that member at its default; the axes are written regardless.
    s.tryStackReadXyz("position", mPosition);
    s.tryStackReadXyz("scale", mScale);
    s.tryStackReadXyz("orientation", mOrientation);
    calculateMatrix(mMatrix);
    writeMatrixToLua();
    popLuaSelf();
}

bool cLuaFrame::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    const bool full = shouldReadFromLua();
    const bool minimal = shouldReadMinimalFromLua();
    Script::cScript& s = getScript();
    pushLuaSelf();
    if (full)
        readAttachmentInfo(s.getLuaState());
    bool changed = false;
    if (full || minimal)
    {
        // An attached frame takes its position from its target, so the script's position is
        // ignored.
        if (!isAttachedToEntity())
            changed |= s.tryStackReadXyz(Keys::kPosition, mPosition);
        changed |= s.tryStackReadXyz(Keys::kOrientation, mOrientation);
        if (full)
            changed |= s.tryStackReadXyz(Keys::kScale, mScale);
    }
    // An attached frame is recomputed on every update whatever the read flags are, and changed is
    // forced so the axes are written.
    if (isAttachedToEntity())
    {
        getAttachmentMatrix(mMatrix);
        mMatrix.getTranslation(mPosition);
        if (shouldWriteToLua())
            writePositionToLua();
        changed = true;
    }
    if (changed)
        updateMatrix();
    popLuaSelf();
    return true;
}

// A plain frame has no bones: any bone name or index gives its whole matrix, so a frame attached
// to another frame follows that frame's full transform.
bool cLuaFrame::hasNamedBone(cFxString<char>) const
{
    return false;
}

void cLuaFrame::getFramefromBone(cFxString<char>, cFxMatrix4x4& out) const
{
    out = mMatrix;
}

int cLuaFrame::getBoneIdx(cFxString<char>) const
{
    return -1;
}

cFxMatrix4x4 cLuaFrame::getFramefromBoneIdx(int) const
{
    return mMatrix;
}

void cLuaFrame::calculateMatrix(cFxMatrix4x4& out)
{
    rotationFromEuler(mOrientation, out);
    out.scaleBy(mScale.x, mScale.y, mScale.z);
    out.setTranslation(mPosition);
}

void cLuaFrame::calculateMatrixRotationOnly(cFxMatrix4x4& out)
{
    rotationFromEuler(mOrientation, out);
}

void cLuaFrame::updateMatrix()
{
    // When attached, mMatrix already holds the attachment result from update and is not rebuilt.
    if (!isAttachedToEntity())
        calculateMatrix(mMatrix);
    if (shouldWriteToLua())
        writeMatrixToLua();
}

void cLuaFrame::writeMatrixToLua()
{
    Script::cScript& s = getScript();
    s.stackWriteXyz(Keys::kForward, row(mMatrix, 2));
    s.stackWriteXyz(Keys::kRight, row(mMatrix, 0));
    s.stackWriteXyz(Keys::kUp, row(mMatrix, 1));
}

void cLuaFrame::writePositionToLua()
{
    getScript().stackWriteXyz(Keys::kPosition, mPosition);
}

void cLuaFrame::detach()
{
    mAttachedTo = nullptr;
    mBoneIndex = -1;
}

// Expects the self table on top of the stack; a pushed attachedTo table is popped on both exits.
bool cLuaFrame::readAttachmentInfo(lua_State* state)
{
    Script::cScript& s = getScript();
    if (!s.stackEnsureTable(Keys::kAttachedToTable, false))
    {
        detach();
        return false;
    }
    cFxString<char> name;
    cFxString<char> bone;
    bool haveName = false;
    bool haveBone = false;
    if (lua_istable(state, -1))
    {
        if (s.stackEnsureTable(Keys::kEntity, false))
        {
            haveName = lua_istable(state, -1) && s.tryStackReadString(Keys::kName, name);
            lua_pop(state, 1);
        }
        haveBone = s.tryStackReadString(Keys::kBone, bone);
    }
    cLuaFrame* target = nullptr;
    // Keeping the current target while its name still matches skips the owner's search, which
    // returns the first entity with that name in entry order.
    if (haveName && haveBone)
    {
        if (mAttachedTo != nullptr && mAttachedTo->getName() == name)
            target = mAttachedTo;
        else
            target = dynamic_cast<cLuaFrame*>(getOwner()->contains(name.getCStr()));
    }
    if (target == nullptr)
    {
        lua_pop(state, 1);
        detach();
        return false;
    }
    // The bone index is looked up only when the target or bone changes; detach nulls mAttachedTo,
    // so the next attach always looks it up.
    if (target != mAttachedTo || !(bone == mAttachedBone))
    {
        mAttachedTo = target;
        mAttachedBone = bone;
        mBoneIndex = target->getBoneIdx(bone);
    }
    s.tryStackReadXyz(Keys::kOffset, mAttachmentOffset);
    lua_pop(state, 1);
    return true;
}

void cLuaFrame::getAttachmentMatrix(cFxMatrix4x4& out) const
{
    // Only the target's translation is set aside; its rotation and scale stay in m, and this
    // frame's scale and rotations are added on top.
    cFxMatrix4x4 m = mAttachedTo->getFramefromBoneIdx(mBoneIndex);
    cFxVector4 translation;
    m.getTranslation(translation);
    m.setTranslation(cFxVector4(0.0f, 0.0f, 0.0f, 1.0f));
    m.scaleBy(mScale.x, mScale.y, mScale.z);
    m.rotateY(mOrientation.y);
    m.rotateX(mOrientation.x);
    m.rotateZ(mOrientation.z);
    // The offset through the rotation and scale part only.
    const cFxVector4 offset =
        m * cFxVector4(mAttachmentOffset.x, mAttachmentOffset.y, mAttachmentOffset.z, 0.0f);
    // Example: a target at (10, 0, 0) with no rotation, scale 1, zero orientation and offset (0,
    // 2, 0) gives position (10, 2, 0).
    m.setTranslation(
        cFxVector4(translation.x + offset.x, translation.y + offset.y, translation.z + offset.z, 1.0f));
    out = m;
}

void cLuaFrame::convertNormalisedMatrixToEuler(const cFxMatrix4x4& matrix, cFxVector4& angles)
{
    const float* m = matrix.m;
    // Because atan is used, y and z lie between -π/2 and π/2. For the identity matrix every angle
    // is 0: asin(0), atan(0/1) and atan(0/1).
    angles.x = std::asin(-m[9]);
    angles.y = std::atan(m[8] / m[10]);
    angles.z = std::atan(m[1] / m[5]);
}

} // namespace Entity
