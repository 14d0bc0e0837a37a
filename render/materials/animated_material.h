// An explicit-state material whose texture coordinates scroll with the
// game's simulation time and whose texture slots can flip through frames.
// update advances the animation at most once per drawn frame; apply loads
// the last UV controller's matrix as texture matrix 0.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "foundation/text/name.h"
#include "render/materials/explicit_state_material.h"

class cHcAnimatedMaterial : public cHcExplicitStateMaterial
{
public:
    static constexpr int kMaxUVControllers = 2;
    static constexpr int kMaxTextureAnimators = 4;

    // The value form of a UV controller in files.
    class cUVControllerDesc
    {
    public:
        uint32_t mUVChannel = 0;
        float mSpeedU = 0.0f;
        float mSpeedV = 0.0f;
    };

    class cUVController
    {
    public:
        uint32_t mUVChannel = 0;
        float mSpeedU = 0.0f;
        float mSpeedV = 0.0f;
        bool mActive = false;
        // Scale in [0][0] and [1][1], scroll in [2][0] and [2][1].
        cFxMatrix4x4 mUVMatrix = gIdentity;
    };

    // Flips the texture of one material slot through its frames.
    class cTextureAnimator
    {
    public:
        cTextureAnimator() = default;
        // The frames array belongs to the material (see ~cHcAnimatedMaterial).
        cTextureAnimator(const cTextureAnimator&) = delete;
        cTextureAnimator& operator=(const cTextureAnimator&) = delete;

        void setStageIndex(uint32_t index) { mStageIndex = index; }
        uint32_t getStageIndex() const { return mStageIndex; }
        void setFrameRate(float rate) { mFrameRate = rate; }
        float getFrameRate() const { return mFrameRate; }

        // A frames array of `count` entries (null textures) from the main
        // heap, replacing any earlier one; active when count > 0. A negative
        // count, or a heap without room, leaves no frames.
        void setFrameCount(int count);
        int getFrameCount() const { return static_cast<int>(mFrameCount); }
        // Frame `index` becomes the texture of that name (null when there is
        // none). An index outside the frames is refused with a message.
        void setFrame(int index, cFxName<char> name);
        // The name of frame `index`'s texture; empty for none.
        cFxName<char> getFrame(int index) const;
        cHcTexture* getFrameTexture(int index) const;

        // Frees the frames array into the main heap.
        void freeFrames();
        // The frames of `source` in a new array of this animator.
        void copyFrames(const cTextureAnimator& source);

        uint32_t mStageIndex = 0;
        float mFrameRate = 0.0f;
        bool mActive = false;
        uint32_t mFrameCount = 0;
        cHcTexture** mFrames = nullptr;
    };

    cHcAnimatedMaterial();

    ~cHcAnimatedMaterial() override;

    void update() override;
    // Every field copied; the animators get arrays of their own.
    cHcBaseMaterial* clone() override;

    // A count above kMaxUVControllers (or below 0) is refused with a message
    // and the material keeps that many (or none).
    void setUVControllerCount(int count);
    int getUVControllerCount() const { return static_cast<int>(mUVControllerCount); }
    // An index outside the records is refused with a message.
    void setUVController(int index, cUVControllerDesc desc);
    cUVControllerDesc getUVController(int index) const;

    // As setUVControllerCount, for the animators.
    void setTextureAnimatorCount(int count);
    int getTextureAnimatorCount() const { return static_cast<int>(mTextureAnimatorCount); }
    // Record `index`, which a load fills in place; null outside the records.
    cTextureAnimator* getTextureAnimator(int index);

    int32_t mLastUpdateFrame = -1;
    uint32_t mUVControllerCount = 0;
    cUVController mUVControllers[kMaxUVControllers];
    uint32_t mTextureAnimatorCount = 0;
    cTextureAnimator mTextureAnimators[kMaxTextureAnimators];

protected:
    bool getUVMatrix(float (&rows)[2][4]) const override;
};
