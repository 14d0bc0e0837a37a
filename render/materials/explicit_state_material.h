// The material that draws: the render state it wants (depth, alpha test,
// culling, a frame alpha mode), the sampling state of each texture slot and
// the colours from which it builds the graphics processor's lighting. Its
// shader is a cHcShaderTechniqueWii; apply programs one of its passes and
// finalApply the pass's camera-dependent matrices and, for pass 0, the
// hardware lights and colour channels from the lighting rig.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/materials/base_material.h"

// The graphics library's compare values.
enum eHcZTestType : int
{
    HC_ZTEST_NEVER = 0,
    HC_ZTEST_LESS = 1,
    HC_ZTEST_LESSEQUAL = 3,
    HC_ZTEST_DEFAULT = 3,
    HC_ZTEST_GREATER = 4,
    HC_ZTEST_GREATEREQUAL = 6,
    HC_ZTEST_ALWAYS = 7,
    HC_ZTEST_FORCE_DWORD = 0x7FFFFFFF,
};

enum eHcAlphaTestType : int
{
    HC_ALPHATEST_NEVER = 0,
    HC_ALPHATEST_LESS = 1,
    HC_ALPHATEST_EQUAL = 2,
    HC_ALPHATEST_LESSEQUAL = 3,
    HC_ALPHATEST_GREATER = 4,
    HC_ALPHATEST_NOTEQUAL = 5,
    HC_ALPHATEST_GREATEREQUAL = 6,
    HC_ALPHATEST_ALWAYS = 7,
    HC_ALPHATEST_FORCE_DWORD = 0x7FFFFFFF,
};

class cHcShaderTechniqueWii;

class cHcExplicitStateMaterial : public cHcBaseMaterial
{
public:
    enum eAlphaMode : int
    {
        ALPHA_MODE_NONE = 0,
        ALPHA_MODE_ADD = 1,
        ALPHA_MODE_BLEND = 2,
        ALPHA_MODE_ADD_FIRST = 3,
        ALPHA_MODE_BLEND_FIRST = 4,
        ALPHA_MODE_ADD_NO_ALPHA = 5,
        ALPHA_MODE_MOD2X = 6,
        ALPHA_MODE_BLEND_MOD2X = 7,
        ALPHA_MODE_ADD_MOD2X = 8,
        ALPHA_MODE_ADD_NO_ALPHA_MOD2X = 9,
        ALPHA_MODE_ADD_NO_TEXTURE_ALPHA_MOD2X = 10,
        ALPHA_MODE_SUBTRACT = 11,
        NUM_ALPHA_MODES = 12,
    };

    struct sAddressModes
    {
        eHcTextureAddrMode mU = HC_TEXTURE_ADDR_MODE_WRAP;
        eHcTextureAddrMode mV = HC_TEXTURE_ADDR_MODE_WRAP;
        eHcTextureAddrMode mW = HC_TEXTURE_ADDR_MODE_WRAP;
    };

    // The texture matrix slot that apply loads with the material's UV matrix.
    static constexpr uint32_t kUVMatrixSlot = 30;

    cHcExplicitStateMaterial();
    ~cHcExplicitStateMaterial() override;

    void apply(unsigned int pass, cHcLightingRig* rig, bool setCullMode) override;
    void finalApply() override;
    void unapply() override {}
    // The base fields copied; its own fields keep the constructor's values.
    cHcBaseMaterial* clone() override;

    // Accepted and ignored on this platform.
    void setVertexFormat(unsigned int) {}

    // The frame alpha mode that pass `pass` would set, given the pass's own
    // mode: what step 8 of apply decides. A mode the platform cannot draw
    // stops the program.
    eFixedAlphaMode selectFrameAlphaMode(unsigned int pass, eFixedAlphaMode passMode) const;
    // The mode's member name ("" for a value without one).
    static const char* getAlphaModeName(eAlphaMode mode);

    void setLightGlowFadeDistance(float distance) { mLightGlowFadeDistance = distance; }
    float getLightGlowFadeDistance() const { return mLightGlowFadeDistance; }

    void setDiffuse(const cHcColour& colour) { mDiffuse = colour; }
    void setDiffuseAsVec(const cFxVector4& v) { mDiffuse = toColour(v); }
    cFxVector4 getDiffuseAsVec() const { return toVector(mDiffuse); }
    void setAmbient(const cHcColour& colour) { mAmbient = colour; }
    void setAmbientAsVec(const cFxVector4& v) { mAmbient = toColour(v); }
    cFxVector4 getAmbientAsVec() const { return toVector(mAmbient); }
    void setEmissive(const cHcColour& colour) { mEmissive = colour; }
    void setEmissiveAsVec(const cFxVector4& v) { mEmissive = toColour(v); }
    cFxVector4 getEmissiveAsVec() const { return toVector(mEmissive); }
    void setSpecularColour(const cHcColour& colour) { mSpecularColour = colour; }
    void setSpecularColourAsVec(const cFxVector4& v) { mSpecularColour = toColour(v); }
    cFxVector4 getSpecularColourAsVec() const { return toVector(mSpecularColour); }
    void setSpecularPower(float power) { mSpecularPower = power; }
    float getSpecularPower() const { return mSpecularPower; }

    void setBackFaceCulled(bool culled) { mBackFaceCulled = culled; }
    bool getBackFaceCulled() const { return mBackFaceCulled; }
    void setZWriteEnabled(bool enabled) { mZWriteEnabled = enabled; }
    bool getZWriteEnabled() const { return mZWriteEnabled; }
    void setZTestType(eHcZTestType type) { mZTestType = type; }
    eHcZTestType getZTestType() const { return mZTestType; }
    void setAlphaTestType(eHcAlphaTestType type) { mAlphaTestType = type; }
    eHcAlphaTestType getAlphaTestType() const { return mAlphaTestType; }
    void setAlphaRef(uint32_t ref) { mAlphaRef = ref; }
    uint32_t getAlphaRef() const { return mAlphaRef; }
    void setFrameAlphaMode(eAlphaMode mode) { mAlphaMode = mode; }
    eAlphaMode getFrameAlphaMode() const { return mAlphaMode; }

    // Per texture slot; the element count of these arrays is the texture
    // count. An index outside the slots is refused with a message (and the
    // getters give the default).
    void setMagFilter(int slot, eHcFilterMode mode);
    eHcFilterMode getMagFilter(int slot) const;
    void setMinFilter(int slot, eHcFilterMode mode);
    eHcFilterMode getMinFilter(int slot) const;
    void setMipFilter(int slot, eHcFilterMode mode);
    eHcFilterMode getMipFilter(int slot) const;
    void setTextureAddrModeU(int slot, eHcTextureAddrMode mode);
    eHcTextureAddrMode getTextureAddrModeU(int slot) const;
    void setTextureAddrModeV(int slot, eHcTextureAddrMode mode);
    eHcTextureAddrMode getTextureAddrModeV(int slot) const;
    void setTextureAddrModeW(int slot, eHcTextureAddrMode mode);
    eHcTextureAddrMode getTextureAddrModeW(int slot) const;
    void setMipLodBias(int slot, float bias);
    float getMipLodBias(int slot) const;

    unsigned int getCurrentPass() const { return mCurrentPass; }
    cHcLightingRig* getCurrentLightingRig() const { return mCurrentLightingRig; }

    float mLightGlowFadeDistance = 0.0f;
    cHcColour mDiffuse;
    cHcColour mAmbient;
    cHcColour mEmissive;
    cHcColour mSpecularColour;
    // Specular lights are on only above 0.
    float mSpecularPower = 0.0f;
    bool mBackFaceCulled = false;
    bool mZWriteEnabled = true;
    eHcZTestType mZTestType = HC_ZTEST_LESSEQUAL;
    eHcAlphaTestType mAlphaTestType = HC_ALPHATEST_ALWAYS;
    uint32_t mAlphaRef = 0;
    eAlphaMode mAlphaMode = ALPHA_MODE_NONE;
    eHcFilterMode mMagFilter[kMaxTextures];
    eHcFilterMode mMinFilter[kMaxTextures];
    eHcFilterMode mMipFilter[kMaxTextures];
    sAddressModes mAddressModes[kMaxTextures];
    unsigned int mCurrentPass = 0;
    cHcLightingRig* mCurrentLightingRig = nullptr;
    float mMipLodBias[kMaxTextures] = {};
    // The texture-coordinate matrix, read as rows: (u, v, 1) times rows 0 to
    // 2, so rows 0 and 1 scale and row 2 offsets. Loaded by every apply;
    // material modifiers change it for one draw.
    cFxMatrix4x4 mUVMatrix = gIdentity;

protected:
    // The fields this class adds (not the current pass and rig).
    void copyExplicitStateFields(const cHcExplicitStateMaterial& source);
    // Step 2 of apply: what goes into texture matrix slot 30 (the graphics
    // processor's column form of mUVMatrix). False leaves the slot as it is.
    virtual bool getUVMatrix(float (&rows)[2][4]) const;

private:
    static cHcColour toColour(const cFxVector4& v) { return cHcColour(v.x, v.y, v.z, v.w); }
    static cFxVector4 toVector(const cHcColour& c) { return cFxVector4(c.mR, c.mG, c.mB, c.mA); }
    // Reports a refused slot when `property` names one.
    bool checkSlot(int slot, const char* property) const;
    // The lit half of finalApply for pass 0: hardware lights and channels.
    void loadLights(const cHcShaderTechniqueWii& technique, bool vertexColour);
};
