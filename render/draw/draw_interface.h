// The one object through which all drawing goes: the state of the frame
// being drawn (target, draw context, material and pass, textures and their
// sampling, depth, alpha, blend and fog), applied lazily to the graphics
// processor, and the 2D primitives.
//
// Every call is also counted, and while a test records, appended to a log
// (test support only; it changes nothing that is drawn).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gx/gx.h"
#include "render/draw/colour.h"
#include "render/draw/draw_primitives.h"
#include "render/draw/matrix_pipeline.h"

class cHcBaseMaterial;
class cHcCullingVolume;
class cHcDisplayManager;
class cHcDrawInterface;
class cHcDrawContext;
class cHcLightingRig;
class cHcPrimitiveSet;
class cHcPrimitiveSetDynamic;
class cHcPrimitiveSetData;
class cHcRenderTarget;
class cHcTexture;
class cHcZSortedSceneGraph;

enum eHcTextureAddrMode : int
{
    HC_TEXTURE_ADDR_MODE_BORDER = -1,
    HC_TEXTURE_ADDR_MODE_CLAMP = 0,
    HC_TEXTURE_ADDR_MODE_WRAP = 1,
    HC_TEXTURE_ADDR_MODE_MIRROR = 2,
    HC_TEXTUE_ADDR_MODE_DWORD = 0x7FFFFFFF,
};

enum eHcRenderState : unsigned int
{
    HC_RENDER_STATE_ZWRITE_ENABLED = 1,
    HC_RENDER_STATE_ALPHA_TEST_ENABLED = 2,
    HC_RENDER_STATE_ALPHA_TEST_REF = 3,
    HC_RENDER_STATE_ALPHA_TEST_FUNC = 4,
    HC_RENDER_STATE_FOG_ENABLED = 5,
    HC_RENDER_STATE_COLOUR_WRITE_ENABLED = 6,
    HC_RENDER_STATE_ZTEST_TYPE = 7,
    HC_RENDER_STATE_ANTIALIASLINE = 8,
    HC_RENDER_STATE_CULL_MODE = 9,
    HC_RENDER_STATE_FORCE_DWORD = 0x7FFFFFFF,
};

enum eHcFilterMode : int
{
    HC_FILTER_MODE_DISABLE = -1,
    HC_FILTER_MODE_NEAREST_POINT = 0,
    HC_FILTER_MODE_LINEAR = 1,
    HC_FILTER_MODE_ANISOTROPIC = 5,
    HC_FILTER_FORCE_DWORD = 0x7FFFFFFF,
};

enum eFixedAlphaMode : int
{
    FIXED_ALPHA_MODE_DISABLE = 0,
    FIXED_ALPHA_MODE_BLEND = 1,
    FIXED_ALPHA_MODE_ADDITIVE = 2,
    FIXED_ALPHA_MODE_SUBTRACTIVE = 3,
    FIXED_ALPHA_MODE_BLEND_INVALPHA = 4,
    FIXED_ALPHA_MODE_BLEND_DESTALPHA = 5,
    FIXED_ALPHA_MODE_MUL_DESTALPHA = 6,
    FIXED_ALPHA_MODE_ADDITIVE_NO_ALPHA = 7,
    FIXED_ALPHA_MODE_ADD_DESTALPHA = 8,
    FIXED_ALPHA_MODE_JUST_WRITE_ALPHA = 9,
    NUM_FIXED_ALPHA_MODES = 10,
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
    drawSkinnedSet,
    setRenderState,
    setFrameAlphaMode,
    setFilterMode,
    drawRotatedSprite,
    drawRect,
    count
};

struct sHcDrawRecord
{
    sHcDrawRecord(eHcDrawCall call) : mCall(call) {}

    eHcDrawCall mCall;
    const void* mObject = nullptr; // target or texture
    bool mFlag = false;            // force, fog enable
    int mValue = 0;                // address mode, render state, alpha mode, magnification filter
    int mStage = 0;
    unsigned int mStateValue = 0;  // render state value
    int mMinFilter = 0;
    int mMipFilter = 0;
    float mDepth = 0.0f;
    cHcColour mColour; // clear colour at the call; sprite or fog colour
    cHcDrawPrimRect mRect;
    cHcUV mUV0;
    cHcUV mUV1;
    cHcPrimCoord mPivot; // rotated sprite
    float mAngle = 0.0f;
};

enum eHcWiiProjectionType : int
{
    HC_WII_PERSPECTIVE = 0,
    HC_WII_ORTHOGRAPHIC = 1,
};

// The graphics part of the draw interface: what is specific to the console's
// graphics library.
class cHcDrawInterfaceWii
{
public:
    static constexpr int kDefaultDynamicBufferSize = 393216;
    static constexpr int kDynamicBufferCount = 3;
    static constexpr int kStages = 8;
    static constexpr unsigned int kMaxBlendingTransforms = 8;
    // Locked-cache addresses: the blending matrices that skinning reads, and
    // the skinning work area.
    static constexpr uint32_t kLockedBlendingMatrices = 0xE0003E00u;
    static constexpr uint32_t kLockedWorkArea = 0xE0002A00u;

    cHcDrawInterfaceWii();

    // The size of each of the three dynamic buffers. The buffers are one
    // block taken by init, so a change while it exists is ignored.
    void setDynamicBufferSize(int size);
    int getDynamicBufferSize() const { return mDynamicBufferSize; }
    void setAddressModes(unsigned int stage, eHcTextureAddrMode s, eHcTextureAddrMode t);
    void setPrimitiveProjection(const float& nearZ, const float& farZ);
    void startDrawPrimitives();
    void endDrawPrimitives();

    // Camera and projection: world to view, view to projected (in the
    // graphics library's layout) and projected to target.
    void setWorldToTargetMatrices(const cFxMatrix4x4& worldToView, const cFxMatrix4x4& viewToProjected,
                                  const cFxMatrix4x4& projectedToTarget, const eHcWiiProjectionType& type);
    static bool isProjectionValid(const cFxMatrix4x4& m, const eHcWiiProjectionType& type);
    // Loads a matrix mapping the vertices' space to view space as position
    // and normal matrix 0 and makes them current.
    static void loadViewMatrix(const cFxMatrix4x4& toView);

    // The weights of one vertex as a skinned set stores them: weight k
    // belongs to blending matrix k (big-endian floats, as all model blocks).
    struct weightArray
    {
        float mWeights[kMaxBlendingTransforms];
    };
    // Vertices of one locked-cache batch.
    static constexpr unsigned int kSkinBatch = 96;

    // Draws a set deformed by the blending matrices: its vertices are
    // blended into a block of the dynamic geometry buffer, which the set's
    // display list then draws from. In the second pass of an antialiased
    // frame the block of the first pass is drawn again.
    void drawSkinnedSet(const cHcPrimitiveSet& set);
    // Skin `count` vertices (3 big-endian floats each, or 6 for positions
    // interleaved with normals) batch by batch through the locked cache into
    // the write-gather pipe.
    void skinVertexArrayWithCaching(const float* vertices, const weightArray* weights, const unsigned int& count);
    void skinInterleavedVertexArrayWithCaching(const float* vertices, const weightArray* weights,
                                               const unsigned int& count);
    // One batch already in the locked cache, by the number of blending
    // transforms; a number outside 1 .. 8 stops the program.
    void skinVertexArrays(const float* vertices, const weightArray* weights, const cFxMatrix4x4* matrices,
                          const unsigned int& count);
    void skinInterleavedVertexArrays(const float* vertices, const weightArray* weights,
                                     const cFxMatrix4x4* matrices, const unsigned int& count);
    // Reflection texture coordinates for every reflection-mapped stage of
    // the current material pass (nothing without one): a block of 12 bytes a
    // vertex of the set's display list from the dynamic geometry buffer, set
    // as the stage's texture coordinate array. Positions and normals
    // interleaved in one array (6 floats a vertex, by the position index):
    void setReflectionTextureCoords(const cHcPrimitiveSet& set, unsigned int arrayCount, const float* interleaved);
    // ... or in arrays of their own; `normalEntry` and `texCoordEntries`
    // (channels 0 to 3) are positions within a vertex's index group. Without
    // normals nothing is done.
    void setReflectionTextureCoords(const cHcPrimitiveSet& set, unsigned int arrayCount, unsigned int normalEntry,
                                    const unsigned int* texCoordEntries, const float* positions,
                                    const float* normals);
    // The texture coordinate of a reflected direction in view space: its x
    // and y across the environment image; (0.5, 0.5) for a zero direction.
    static void reflectionTexCoord(const float direction[3], float& s, float& t);
    // The write-gather pipe while redirected: its cursor into the block.
    uint8_t* mPipeStart = nullptr;
    uint8_t* mPipeCursor = nullptr;
    // Points the graphics processor at a static set's vertex arrays; with
    // `send` false they are already set (see mSentVertexState) and only
    // reflection coordinates are made.
    void setArrays(const cHcPrimitiveSet& set, bool send = true);

    // The vertex-loading state (formats, indexed descriptors, arrays) a
    // static primitive set last sent, with the graphics stand-in's vertex
    // state stamp right after it. The next set that would send exactly the
    // same, with the stamp unmoved (no one has set that state since, however
    // the call was made), sends nothing: instances of one model, drawn one
    // after another, set it once.
    struct sSentVertexState
    {
        static constexpr int kMaxEntries = 16;
        bool mValid = false;
        uint32_t mStamp = 0;
        int mFormatCount = 0;
        int mDescriptorCount = 0;
        int mArrayCount = 0;
        struct sFormat
        {
            uint32_t mAttr, mCount, mType, mFrac;
        } mFormats[kMaxEntries] = {};
        struct sDescriptor
        {
            uint32_t mAttr, mType;
        } mDescriptors[kMaxEntries] = {};
        struct sArray
        {
            uint32_t mAttr;
            const uint8_t* mBase;
            uint32_t mStride;
        } mArrays[kMaxEntries] = {};

        // Whether drawing `data` would send what was last sent, unchanged since.
        bool matches(const cHcPrimitiveSetData& data) const;
        // Taken right after `data`'s state is sent (a list too long to keep
        // leaves nothing remembered).
        void remember(const cHcPrimitiveSetData& data);
    };
    sSentVertexState mSentVertexState;
    // A 32-byte aligned block of the current frame's region of the dynamic
    // geometry buffer, rounded up to the next multiple of 32 strictly above
    // `size`; valid until the region comes round again three frames later.
    // A region that cannot hold it stops the program.
    void* getDynamicGeometryBuffer(int size);

    GXTexObj mTexObjs[kStages] = {};
    GXTlutObj mTlutObjs[kStages] = {};
    struct sStage
    {
        eHcTextureAddrMode mAddressS = HC_TEXTURE_ADDR_MODE_WRAP;
        eHcTextureAddrMode mAddressT = HC_TEXTURE_ADDR_MODE_WRAP;
        int mMagFilter = 0;
        int mMinFilter = 0;
        int mMaxAniso = 0;
    } mStages[kStages];
    float mMinLod = 0.0f;
    float mLodBias = 0.0f;
    float mLodBiasOffset = -1.0f;
    bool mDepthWrite = true;
    bool mDepthTest = true;
    uint32_t mDepthFunc = GX_LEQUAL;
    bool mAlphaTest = false;
    uint32_t mAlphaRef = 127;
    uint32_t mAlphaFunc = GX_ALWAYS;
    uint32_t mBlendSrc = GX_BL_ONE;
    uint32_t mBlendDst = GX_BL_ZERO;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;
    cHcColour mFogColour;
    cHcDrawInterface* mOwner = nullptr;
    bool mMaterialApplied = false;
    cHcBaseMaterial* mLastFinalApplied = nullptr;
    cHcLightingRig* mLightingRig = nullptr;
    cFxMatrix4x4 mWorldMatrix = gIdentity;
    float mSavedProjection[7] = {};
    Mtx44 mPrimitiveProjection = {};
    uint32_t mBlendTransformCount = 0;
    cFxMatrix4x4 mBlendMatrices[kMaxBlendingTransforms];
    uint32_t mDynamicWriteOffset = 0;
    uint32_t mDynamicBufferIndex = 0;
    uint8_t* mDynamicBuffers = nullptr; // kDynamicBufferCount regions of mDynamicBufferSize bytes
    int mDynamicBufferSize = kDefaultDynamicBufferSize;
    bool mDynamicBufferEnabled = false;
    bool mDynamicUsageTracking = false;
    uint32_t mDynamicPeakUse[kDynamicBufferCount] = {};
    uint32_t mDynamicCurrentUse[kDynamicBufferCount] = {};
    uint32_t mLockedBlendingMatrices = 0;
    uint32_t mLockedWorkArea = 0;
};

class cHcDrawInterface
{
public:
    static cHcDrawInterface mSingleInstance;

    cHcDrawInterface();

    void init();
    void shutdown();
    void tidyupResources();
    void updateSelectedLights() {}

    void beginScene();
    void endScene();
    void submitScene();

    void setTarget(cHcRenderTarget* target, bool force);
    void setDrawContext(cHcDrawContext& context, bool keepMaterial);
    void clearDrawContext(cHcDrawContext& context, bool keepMaterial);
    void setMaterial(cHcBaseMaterial* material, unsigned int pass, cHcLightingRig* rig);

    void setSingleStageDefaultShader();
    void setRenderState(eHcRenderState state, unsigned int value);
    void setFrameAlphaMode(eFixedAlphaMode mode);
    void setFog(bool enable, float start, float end, float, float, const cHcColour& colour);
    void setTexture(cHcTexture* texture, unsigned int stage);
    void setTextureAddressMode(eHcTextureAddrMode mode, unsigned int stage, bool);
    void setFilterMode(eHcFilterMode mag, eHcFilterMode min, eHcFilterMode mip, unsigned int stage, bool);
    void getFilterMode(eHcFilterMode& mag, eHcFilterMode& min, eHcFilterMode& mip, unsigned int stage) const;

    void drawPrimitiveSet(const cHcPrimitiveSet& set);
    // Sends the vertices the processor wrote in immediate mode.
    void drawPrimitiveSet(const cHcPrimitiveSetDynamic& set);

    void setTransform(int index);
    void setIdentityTransform();
    // Blending matrix `slot` (below 8) becomes transform `index` of the
    // current draw context; a nonzero count makes primitive sets draw skinned.
    void setBlendingTransform(unsigned int index, unsigned int slot);
    void setNumBlendingTransforms(unsigned int count);
    // The current transform keeps its position and the scale of its axes but
    // takes the camera's orientation.
    void makeViewerFacing();

    void drawPrimitive(const cHcDrawPrimRectCol& rect, float depth, bool);
    void drawPrimitive(const cHcSprite& sprite, float depth);
    void drawPrimitive(const cHcSpriteMultiColour& sprite, float depth);
    void drawPrimitive(const cHcSpriteRotateable& sprite, float depth);
    void drawPrimitive(const cHcDrawPrimQuad& quad, float depth);
    void drawPrimitive(const cHcDrawPrimLine& line, float depth);

    // Test support: calls made so far (of each kind), and the log.
    void startRecording();
    void stopRecording();
    const std::vector<sHcDrawRecord>& getRecords() const { return mRecords; }
    int getCallCount(eHcDrawCall call) const { return mCallCounts[static_cast<int>(call)]; }
    void resetCallCounts();

    cHcRenderTarget* mCurrentTarget = nullptr;
    cHcDisplayManager* mDisplayManager = nullptr;
    cHcBaseMaterial* mCurrentMaterial = nullptr;
    unsigned int mCurrentPass = 0;
    cHcDrawContext* mDrawContext = nullptr;
    cHcZSortedSceneGraph* mZSortedSceneGraph = nullptr;
    cHcCullingVolume* mCullingVolume = nullptr;
    struct sBoundStage
    {
        float mWidth = 0.0f;
        float mHeight = 0.0f;
        cHcTexture* mTexture = nullptr;
    } mBound[8];
    cHcDrawInterfaceWii mWii;
    cHcColour mClearColour{0.0f, 1.0f, 0.0f, 1.0f};
    bool mZSortedDrawing = false;
    bool mFogEnabled = false;
    int mCurrentTransformIndex = -2;
    cHcMatrixPipeline mMatrixPipeline;
    bool mInitialised = false;

    // Vertex format, channel and stage of the 2D primitives: identity
    // position matrix, direct position, colour (and texture coordinate 0),
    // the vertex colour (times the texture on map 0).
    void beginPrimitive(bool textured);

private:
    friend class cHcDrawInterfaceWii;
    void record(const sHcDrawRecord& record);
    // update, modifier restore and modify, apply: what a change of material does.
    void applyCurrentMaterial();
    // finalApply once per change of material within a frame.
    void finalApplyCurrentMaterial();
    void sendAlphaCompare();
    void sendFog();
    cHcUV halfTexelOffset(const cHcUV& uv) const;

    bool mRecording = false;
    std::vector<sHcDrawRecord> mRecords;
    int mCallCounts[static_cast<int>(eHcDrawCall::count)] = {};
};
