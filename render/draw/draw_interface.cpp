#include "render/draw/draw_interface.h"

#include "render/display/display_manager.h"
#include "render/viewports/render_target.h"

cHcDrawInterface cHcDrawInterface::mSingleInstance;

void cHcDrawInterfaceWii::setPrimitiveProjection(float nearZ, float farZ)
{
    mPrimitiveNear = nearZ;
    mPrimitiveFar = farZ;
}

void cHcDrawInterfaceWii::startDrawPrimitives()
{
    cHcDrawInterface::mSingleInstance.record({eHcDrawCall::startDrawPrimitives});
}

void cHcDrawInterfaceWii::endDrawPrimitives()
{
    cHcDrawInterface::mSingleInstance.record({eHcDrawCall::endDrawPrimitives});
}

cHcDrawInterface::cHcDrawInterface() = default;

void cHcDrawInterface::init()
{
    mDisplayManager = &cHcDisplayManager::mSingleInstance;
    mInitialised = true;
    record({eHcDrawCall::init});
}

void cHcDrawInterface::shutdown()
{
    mInitialised = false;
    record({eHcDrawCall::shutdown});
}

void cHcDrawInterface::tidyupResources()
{
    record({eHcDrawCall::tidyupResources});
}

void cHcDrawInterface::beginScene()
{
    mCurrentTarget = nullptr;
    if (mDisplayManager != nullptr)
        mDisplayManager->applySceneStart();
    record({eHcDrawCall::beginScene});
}

void cHcDrawInterface::endScene()
{
    for (cHcTexture*& texture : mBoundTextures)
        texture = nullptr;
    record({eHcDrawCall::endScene});
}

void cHcDrawInterface::submitScene()
{
    record({eHcDrawCall::submitScene});
    if (mDisplayManager != nullptr)
        mDisplayManager->displayScene();
}

void cHcDrawInterface::setTarget(cHcRenderTarget* target, bool force)
{
    sHcDrawRecord entry{eHcDrawCall::setTarget};
    entry.mObject = target;
    entry.mFlag = force;
    record(entry);
    if (target != mCurrentTarget || force)
    {
        mCurrentTarget = target;
        if (target != nullptr)
            target->apply(*this, force);
    }
}

void cHcDrawInterface::setSingleStageDefaultShader()
{
    record({eHcDrawCall::setSingleStageDefaultShader});
}

void cHcDrawInterface::setFog(bool enable, float, float, float, float, const cHcColour& colour)
{
    mFogEnabled = enable;
    sHcDrawRecord entry{eHcDrawCall::setFog};
    entry.mFlag = enable;
    entry.mColour = colour;
    record(entry);
}

void cHcDrawInterface::setTexture(cHcTexture* texture, unsigned int stage)
{
    if (stage < 8)
        mBoundTextures[stage] = texture;
    sHcDrawRecord entry{eHcDrawCall::setTexture};
    entry.mObject = texture;
    entry.mStage = static_cast<int>(stage);
    record(entry);
}

void cHcDrawInterface::setTextureAddressMode(eHcTextureAddrMode mode, unsigned int stage, bool)
{
    sHcDrawRecord entry{eHcDrawCall::setTextureAddressMode};
    entry.mValue = static_cast<int>(mode);
    entry.mStage = static_cast<int>(stage);
    record(entry);
}

void cHcDrawInterface::drawPrimitive(const cHcSprite& sprite, float depth)
{
    sHcDrawRecord entry{eHcDrawCall::drawSprite};
    entry.mObject = mBoundTextures[0];
    entry.mColour = sprite.mColour;
    entry.mRect = sprite.mRect;
    entry.mUV0 = sprite.mUV0;
    entry.mUV1 = sprite.mUV1;
    entry.mDepth = depth;
    record(entry);
}

void cHcDrawInterface::startRecording()
{
    mRecords.clear();
    mRecording = true;
}

void cHcDrawInterface::stopRecording()
{
    mRecording = false;
    mRecords.clear();
    mRecords.shrink_to_fit();
}

void cHcDrawInterface::resetCallCounts()
{
    for (int& count : mCallCounts)
        count = 0;
}

void cHcDrawInterface::record(const sHcDrawRecord& entry)
{
    ++mCallCounts[static_cast<int>(entry.mCall)];
    if (!mRecording)
        return;
    sHcDrawRecord copy = entry;
    // The clear colour travels with the calls that begin a frame, so a test
    // can see which colour a frame started with.
    if (copy.mCall == eHcDrawCall::beginScene)
        copy.mColour = mClearColour;
    mRecords.push_back(copy);
}
