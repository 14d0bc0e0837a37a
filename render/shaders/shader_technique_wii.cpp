#include "render/shaders/shader_technique_wii.h"

#include "render/shaders/shader_heap_internal.h"
#include "render/shaders/shader_list.h"

cHcShaderTechniqueWii::~cHcShaderTechniqueWii()
{
    freePasses();
    freeLights();
}

void cHcShaderTechniqueWii::freePasses()
{
    for (uint32_t i = 0; i < mNumPasses; ++i)
        delete mPasses[i];
    hcShaderFreeArray(mPasses, static_cast<int>(mNumPasses));
    mPasses = nullptr;
    mNumPasses = 0;
}

void cHcShaderTechniqueWii::freeLights()
{
    hcShaderFreeArray(mLightTypes, static_cast<int>(mLightCount));
    mLightTypes = nullptr;
    mLightCount = 0;
}

void cHcShaderTechniqueWii::setPassCount(int count)
{
    if (!hcShaderTableCountValid(count, "cHcShaderTechniqueWii::Pass"))
        return;
    freePasses();
    mPasses = hcShaderAllocArray<cPass*>(count, "a pass table");
    for (int i = 0; i < count; ++i)
        mPasses[i] = nullptr;
    mNumPasses = static_cast<uint32_t>(count);
}

bool cHcShaderTechniqueWii::setPass(int index, cPass* pass)
{
    if (!hcShaderTableIndexValid(index, mNumPasses, "cHcShaderTechniqueWii::Pass"))
        return false;
    if (mPasses[index] != pass)
        delete mPasses[index];
    mPasses[index] = pass;
    return true;
}

cHcShaderTechniqueWii::cPass* cHcShaderTechniqueWii::getPass(int index) const
{
    return index >= 0 && static_cast<uint32_t>(index) < mNumPasses ? mPasses[index] : nullptr;
}

void cHcShaderTechniqueWii::setLightingChannel(eLightingChannel channel)
{
    for (uint32_t p = 0; p < mNumPasses; ++p)
    {
        if (mPasses[p] == nullptr)
            continue;
        for (int s = 0; s < mPasses[p]->getStageCount(); ++s)
        {
            if (cStage* stage = mPasses[p]->getStage(s))
                stage->mStageLightingChannel = channel;
        }
    }
}

cHcShaderTechniqueWii::eLightingChannel cHcShaderTechniqueWii::getLightingChannel() const
{
    const cPass* pass = getPass(0);
    const cStage* stage = pass != nullptr ? pass->getStage(0) : nullptr;
    return stage != nullptr ? stage->mStageLightingChannel : CHANNEL_COLOUR0A0;
}

void cHcShaderTechniqueWii::setLightType(eLightType type)
{
    // A table sized by `Light` may be shorter than the eight filled here.
    if (mLightTypes == nullptr || mLightCount != kLights)
    {
        freeLights();
        mLightTypes = hcShaderAllocArray<eLightType>(kLights, "a light table");
        mLightCount = kLights;
    }
    for (int i = 0; i < kLights; ++i)
        mLightTypes[i] = type;
}

cHcShaderTechniqueWii::eLightType cHcShaderTechniqueWii::getLightType() const
{
    return getLight(0);
}

void cHcShaderTechniqueWii::setLightCount(int count)
{
    if (!hcShaderTableCountValid(count, "cHcShaderTechniqueWii::Light"))
        return;
    freeLights();
    mLightTypes = hcShaderAllocArray<eLightType>(count, "a light table");
    for (int i = 0; i < count; ++i)
        mLightTypes[i] = LT_NONE;
    mLightCount = static_cast<uint32_t>(count);
}

bool cHcShaderTechniqueWii::setLight(int index, eLightType type)
{
    if (!hcShaderTableIndexValid(index, mLightCount, "cHcShaderTechniqueWii::Light"))
        return false;
    mLightTypes[index] = type;
    return true;
}

cHcShaderTechniqueWii::eLightType cHcShaderTechniqueWii::getLight(int index) const
{
    return index >= 0 && static_cast<uint32_t>(index) < mLightCount ? mLightTypes[index] : LT_NONE;
}
