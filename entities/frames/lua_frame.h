// A Lua entity with a place in the world: position, orientation (Euler
// angles, radians) and scale from its table, composed into a world matrix,
// and optionally attached to a bone of another entity of its own list, which
// it then follows. The base of the model entities and the particle emitter,
// and the holder of the bone queries that model kinds answer (a plain frame
// answers them with its own matrix).
//
// Matrices are read as rows (a point p maps to p·M): rows 0 to 2 are the
// scaled local axes "right", "up" and "forward", row 3 the translation.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"

struct lua_State;

namespace Entity
{

struct sFactoryData;

class cLuaFrame : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // The factory data is not used.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "position", "scale" and "orientation", builds the matrix and
    // writes "forward", "right" and "up" whatever the frequencies.
    cLuaFrame(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
              Script::cScript& script);

    // Re-reads what the frequencies ask (minimal: position and orientation;
    // full: also the attachment and the scale, and no position while
    // attached); an attached frame follows its target every update whatever
    // the frequencies. Always true.
    bool update(float time, float timeStep) override;
    void unloadAssets() override {}

    // Bone queries of a target; a plain frame has no bones.
    virtual bool hasNamedBone(cFxString<char> name) const;
    virtual void getFramefromBone(cFxString<char> name, cFxMatrix4x4& out) const;
    virtual int getBoneIdx(cFxString<char> name) const;
    virtual cFxMatrix4x4 getFramefromBoneIdx(int index) const;
    // The world matrix from position, orientation and scale: R = Rz·Rx·Ry,
    // rows scaled, translation = position.
    virtual void calculateMatrix(cFxMatrix4x4& out);
    virtual void calculateMatrixRotationOnly(cFxMatrix4x4& out);

    // Without an attachment, recomputes the matrix; then writes the axes back
    // when the entity writes back.
    void updateMatrix();
    // Into the table on top of the stack: "forward", "right" and "up"; and
    // "position".
    void writeMatrixToLua();
    void writePositionToLua();
    // From the table on top of the stack; true when the frame is attached.
    bool readAttachmentInfo(lua_State* state);
    // The world matrix that follows the attachment: orientation, scale and
    // offset expressed in the target bone's frame.
    void getAttachmentMatrix(cFxMatrix4x4& out) const;

    const cFxVector4& getPosition() const { return mPosition; }
    const cFxVector4& getRotation() const { return mOrientation; }
    const cFxVector4& getScale() const { return mScale; }
    const cFxMatrix4x4& getMatrix() const { return mMatrix; }
    // The position only; the matrix follows at its next recomputation.
    void setPosition(const cFxVector4& position) { mPosition = position; }
    bool isAttachedToEntity() const { return mAttachedTo != nullptr; }
    cLuaFrame* getAttachedTo() const { return mAttachedTo; }
    int getBoneIndex() const { return mBoneIndex; }

    // Euler angles of a rotation matrix: x = asin(-M[2][1]),
    // y = atan(M[2][0] / M[2][2]), z = atan(M[0][1] / M[1][1]).
    static void convertNormalisedMatrixToEuler(const cFxMatrix4x4& matrix, cFxVector4& angles);

private:
    void detach();

    cFxVector4 mPosition{0.0f, 0.0f, 0.0f, 1.0f};
    cFxVector4 mOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    cFxVector4 mScale{1.0f, 1.0f, 1.0f, 1.0f};
    cFxMatrix4x4 mMatrix;
    // The target must outlive the attachment; it is found in this frame's
    // own list only, and only a frame-based entity can be a target.
    cLuaFrame* mAttachedTo = nullptr;
    cFxString<char> mAttachedBone;
    int mBoneIndex = -1;
    cFxVector4 mAttachmentOffset{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace Entity
