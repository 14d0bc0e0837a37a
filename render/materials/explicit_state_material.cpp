#include "render/materials/explicit_state_material.h"

cHcExplicitStateMaterial::cHcExplicitStateMaterial()
{
    for (int i = 0; i < kMaxTextures; ++i)
    {
        mMagFilter[i] = HC_FILTER_MODE_LINEAR;
        mMinFilter[i] = HC_FILTER_MODE_LINEAR;
        mMipFilter[i] = HC_FILTER_MODE_NEAREST_POINT;
    }
}

cHcExplicitStateMaterial::~cHcExplicitStateMaterial() = default;

void cHcExplicitStateMaterial::apply(unsigned int pass, cHcLightingRig* rig, bool)
{
    mCurrentPass = pass;
    mCurrentLightingRig = rig;
}

void cHcExplicitStateMaterial::finalApply() {}

cHcBaseMaterial* cHcExplicitStateMaterial::clone()
{
    cHcExplicitStateMaterial* copy = new cHcExplicitStateMaterial;
    if (copy != nullptr)
        copy->copyBaseFields(*this);
    return copy;
}

eFixedAlphaMode cHcExplicitStateMaterial::selectFrameAlphaMode(unsigned int, eFixedAlphaMode passMode) const
{
    return passMode;
}

const char* cHcExplicitStateMaterial::getAlphaModeName(eAlphaMode)
{
    return "";
}

bool cHcExplicitStateMaterial::checkSlot(int slot, const char*)
{
    return slot >= 0 && slot < kMaxTextures;
}

#define HC_SLOT_PROPERTY(Name, field, Type, fallback)                                                        \
    void cHcExplicitStateMaterial::set##Name(int slot, Type value)                                           \
    {                                                                                                        \
        if (checkSlot(slot, #Name))                                                                          \
            field = value;                                                                                   \
    }                                                                                                        \
    Type cHcExplicitStateMaterial::get##Name(int slot) const                                                 \
    {                                                                                                        \
        return checkSlot(slot, nullptr) ? field : fallback;                                                  \
    }

HC_SLOT_PROPERTY(MagFilter, mMagFilter[slot], eHcFilterMode, HC_FILTER_MODE_LINEAR)
HC_SLOT_PROPERTY(MinFilter, mMinFilter[slot], eHcFilterMode, HC_FILTER_MODE_LINEAR)
HC_SLOT_PROPERTY(MipFilter, mMipFilter[slot], eHcFilterMode, HC_FILTER_MODE_NEAREST_POINT)
HC_SLOT_PROPERTY(TextureAddrModeU, mAddressModes[slot].mU, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(TextureAddrModeV, mAddressModes[slot].mV, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(TextureAddrModeW, mAddressModes[slot].mW, eHcTextureAddrMode, HC_TEXTURE_ADDR_MODE_WRAP)
HC_SLOT_PROPERTY(MipLodBias, mMipLodBias[slot], float, 0.0f)

#undef HC_SLOT_PROPERTY

bool cHcExplicitStateMaterial::getUVMatrix(float (&rows)[2][4]) const
{
    rows[0][0] = 1.0f;
    rows[0][1] = rows[0][2] = rows[0][3] = 0.0f;
    rows[1][0] = rows[1][2] = rows[1][3] = 0.0f;
    rows[1][1] = 1.0f;
    return true;
}
