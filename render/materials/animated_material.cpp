#include "render/materials/animated_material.h"

void cHcAnimatedMaterial::cTextureAnimator::setFrameCount(int count)
{
    mFrameCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    mActive = count > 0;
}

void cHcAnimatedMaterial::cTextureAnimator::setFrame(int, cFxName<char>) {}

cFxName<char> cHcAnimatedMaterial::cTextureAnimator::getFrame(int) const
{
    return cFxName<char>();
}

cHcTexture* cHcAnimatedMaterial::cTextureAnimator::getFrameTexture(int) const
{
    return nullptr;
}

void cHcAnimatedMaterial::cTextureAnimator::freeFrames() {}

void cHcAnimatedMaterial::cTextureAnimator::copyFrames(const cTextureAnimator&) {}

cHcAnimatedMaterial::cHcAnimatedMaterial() = default;

cHcAnimatedMaterial::~cHcAnimatedMaterial() = default;

void cHcAnimatedMaterial::update() {}

cHcBaseMaterial* cHcAnimatedMaterial::clone()
{
    return nullptr;
}

void cHcAnimatedMaterial::setUVControllerCount(int count)
{
    mUVControllerCount = static_cast<uint32_t>(count);
}

void cHcAnimatedMaterial::setUVController(int index, cUVControllerDesc desc)
{
    mUVControllers[index].mUVChannel = desc.mUVChannel;
    mUVControllers[index].mSpeedU = desc.mSpeedU;
    mUVControllers[index].mSpeedV = desc.mSpeedV;
    mUVControllers[index].mActive = true;
}

cHcAnimatedMaterial::cUVControllerDesc cHcAnimatedMaterial::getUVController(int index) const
{
    return {mUVControllers[index].mUVChannel, mUVControllers[index].mSpeedU, mUVControllers[index].mSpeedV};
}

void cHcAnimatedMaterial::setTextureAnimatorCount(int count)
{
    mTextureAnimatorCount = static_cast<uint32_t>(count);
}

cHcAnimatedMaterial::cTextureAnimator* cHcAnimatedMaterial::getTextureAnimator(int index)
{
    return &mTextureAnimators[index];
}

bool cHcAnimatedMaterial::getUVMatrix(float (&)[2][4]) const
{
    return false;
}
