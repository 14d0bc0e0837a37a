// The fixed-function state of one shader pass as a file describes it: a
// frame alpha mode, texture stages and render states. Stand-in: the values a
// file gives are kept and nothing applies them yet.
#pragma once

#include <cstdint>

#include "render/draw/draw_interface.h"
#include "render/materials/texture_stage_state.h"
#include "render/shaders/shader_table.h"

class cHcShaderPassState
{
public:
    // One render state and the value it is set to.
    class cRenderState
    {
    public:
        eHcRenderState mType = HC_RENDER_STATE_ZWRITE_ENABLED;
        uint32_t mValue = 0;
    };

    void setStageCount(int count) { mStages.resize(count); }
    int getStageCount() const { return static_cast<int>(mStages.getCount()); }
    // Null outside the stages the count made.
    cHcTextureStageState* getStage(int index) const { return mStages.find(index); }

    void setRenderStateCount(int count) { mRenderStates.resize(count); }
    int getRenderStateCount() const { return static_cast<int>(mRenderStates.getCount()); }
    // A default state outside the table, whose elements are refused.
    cRenderState getRenderState(int index) const
    {
        const cRenderState* state = mRenderStates.find(index);
        return state != nullptr ? *state : cRenderState();
    }
    bool setRenderState(int index, const cRenderState& state) { return mRenderStates.set(index, state); }

    eFixedAlphaMode mFrameAlphaMode = FIXED_ALPHA_MODE_DISABLE;

private:
    tHcShaderTable<cHcTextureStageState> mStages{"cHcShaderPassState::Stage"};
    tHcShaderTable<cRenderState> mRenderStates{"cHcShaderPassState::RenderState"};
};
