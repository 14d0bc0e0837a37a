/*
 * Keeps a technique's passes in an owning pointer table and its light types in a plain table.
 * setPassCount keeps mNumPasses equal to the pass table's count. The lighting-channel setter
 * writes to every stage of every set pass, while the getters read only pass 0, stage 0 and light
 * 0, with a default when these are absent.
 */
#include "render/shaders/shader_technique_wii.h"

cHcShaderTechniqueWii::~cHcShaderTechniqueWii() = default;

void cHcShaderTechniqueWii::setPassCount(int count)
{
    // A negative count is refused by the table, which keeps its old passes, so mNumPasses stays at
    // the old count.
    mPasses.resize(count);
    mNumPasses = mPasses.getCount();
}

bool cHcShaderTechniqueWii::setPass(int index, cPass* pass)
{
    return mPasses.set(index, pass);
}

cHcShaderTechniqueWii::cPass* cHcShaderTechniqueWii::getPass(int index) const
{
    return mPasses.find(index);
}

void cHcShaderTechniqueWii::setLightingChannel(eLightingChannel channel)
{
    // Passes never set are null in the table and are skipped.
    for (uint32_t p = 0; p < mPasses.getCount(); ++p)
    {
        const cPass* pass = mPasses.find(static_cast<int>(p));
        for (int s = 0; pass != nullptr && s < pass->getStageCount(); ++s)
        {
            if (cStage* stage = pass->getStage(s))
                stage->mStageLightingChannel = channel;
        }
    }
}

cHcShaderTechniqueWii::eLightingChannel cHcShaderTechniqueWii::getLightingChannel() const
{
    const cPass* pass = getPass(0);
    const cStage* stage = pass != nullptr ? pass->getStage(0) : nullptr;
    // CHANNEL_COLOUR0A0 is returned when there is no pass 0 or it has no stage 0.
    return stage != nullptr ? stage->mStageLightingChannel : CHANNEL_COLOUR0A0;
}

void cHcShaderTechniqueWii::setLightType(eLightType type)
{
    // A table sized by `Light` may be shorter than the eight filled here.
    if (mLights.getCount() != kLights)
        mLights.resize(kLights);
    // Example: a Light table of 2 is first resized to kLights fresh elements, losing its 2 values,
    // and then every element is set to `type`.
    for (uint32_t i = 0; i < kLights; ++i)
        mLights[i] = type;
}

cHcShaderTechniqueWii::eLightType cHcShaderTechniqueWii::getLightType() const
{
    // Light 0, or LT_NONE when the light table is empty.
    return getLight(0);
}

void cHcShaderTechniqueWii::setLightCount(int count)
{
    mLights.resize(count);
}

bool cHcShaderTechniqueWii::setLight(int index, eLightType type)
{
    return mLights.set(index, type);
}

cHcShaderTechniqueWii::eLightType cHcShaderTechniqueWii::getLight(int index) const
{
    const eLightType* light = mLights.find(index);
    return light != nullptr ? *light : LT_NONE;
}
