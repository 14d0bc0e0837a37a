// The one object through which all drawing goes.
//
// For now a recording stand-in: it keeps the state the frame loop and the
// gamestates set (clear colour, target, fog, bound texture, dynamic buffer
// size, primitive projection), counts every call, and, while recording is
// switched on, appends each call to a log that tests read. Nothing reaches a
// graphics processor yet.
#pragma once

#include <cstdint>
#include <vector>

#include "render/draw/colour.h"
#include "render/draw/draw_primitives.h"

class cHcDisplayManager;
class cHcRenderTarget;
class cHcTexture;

enum eHcTextureAddrMode : int
{
    HC_TEXTURE_ADDR_MODE_BORDER = -1,
    HC_TEXTURE_ADDR_MODE_CLAMP = 0,
    HC_TEXTURE_ADDR_MODE_WRAP = 1,
    HC_TEXTURE_ADDR_MODE_MIRROR = 2,
};

// What a logged call was.
enum class eHcDrawCall
{
    init,
    shutdown,
    tidyupResources,
    beginScene,
    endScene,
    submitScene,
    setTarget,
    setSingleStageDefaultShader,
    setFog,
    setTexture,
    setTextureAddressMode,
    startDrawPrimitives,
    endDrawPrimitives,
    drawSprite,
    count
};

struct sHcDrawRecord
{
    sHcDrawRecord(eHcDrawCall call) : mCall(call) {}

    eHcDrawCall mCall;
    const void* mObject = nullptr; // target or texture
    bool mFlag = false;            // force, fog enable
    int mValue = 0;                // address mode
    int mStage = 0;
    float mDepth = 0.0f;
    cHcColour mColour; // clear colour at the call; sprite or fog colour
    cHcDrawPrimRect mRect;
    cHcUV mUV0;
    cHcUV mUV1;
};

// The graphics part of the draw interface.
class cHcDrawInterfaceWii
{
public:
    static constexpr int kDefaultDynamicBufferSize = 393216;

    void setDynamicBufferSize(int size) { mDynamicBufferSize = size; }
    int getDynamicBufferSize() const { return mDynamicBufferSize; }
    void setPrimitiveProjection(float nearZ, float farZ);
    void startDrawPrimitives();
    void endDrawPrimitives();

    int mDynamicBufferSize = kDefaultDynamicBufferSize;
    float mPrimitiveNear = 0.0f;
    float mPrimitiveFar = 0.0f;
};

class cHcDrawInterface
{
public:
    static cHcDrawInterface mSingleInstance;

    cHcDrawInterface();

    void init();
    void shutdown();
    void tidyupResources();

    void beginScene();
    void endScene();
    void submitScene();

    void setTarget(cHcRenderTarget* target, bool force);
    void setSingleStageDefaultShader();
    void setFog(bool enable, float start, float end, float, float, const cHcColour& colour);
    void setTexture(cHcTexture* texture, unsigned int stage);
    void setTextureAddressMode(eHcTextureAddrMode mode, unsigned int stage, bool);
    void drawPrimitive(const cHcSprite& sprite, float depth);

    // Test support: calls made so far (of each kind), and the log.
    void startRecording();
    void stopRecording();
    const std::vector<sHcDrawRecord>& getRecords() const { return mRecords; }
    int getCallCount(eHcDrawCall call) const { return mCallCounts[static_cast<int>(call)]; }
    void resetCallCounts();

    cHcRenderTarget* mCurrentTarget = nullptr;
    cHcDisplayManager* mDisplayManager = nullptr;
    cHcTexture* mBoundTextures[8] = {};
    cHcDrawInterfaceWii mWii;
    cHcColour mClearColour{0.0f, 1.0f, 0.0f, 1.0f};
    bool mFogEnabled = false;
    bool mInitialised = false;

private:
    friend class cHcDrawInterfaceWii;
    void record(const sHcDrawRecord& record);

    bool mRecording = false;
    std::vector<sHcDrawRecord> mRecords;
    int mCallCounts[static_cast<int>(eHcDrawCall::count)] = {};
};
