// Shared set-up of the material tests: the shader heaps, a console technique
// built in code, the draw interface's camera, and the graphics calls the
// material makes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/draw_start_up.h"
#include "render/shaders/shader_technique_wii.h"
#include "tests/render/shaders/shader_test_support.h"

namespace mattest
{

using cTechnique = cHcShaderTechniqueWii;

inline std::vector<std::string> recorded()
{
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        calls.emplace_back(GXHostRecordedCall(i));
    return calls;
}

inline std::vector<std::string> recordedNamed(const char* name)
{
    std::vector<std::string> calls;
    const std::string prefix = std::string(name) + "(";
    for (const std::string& call : recorded())
        if (call.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(call);
    return calls;
}

// An error line's message: without the "ERROR: " before it and the
// reporting site after it, where the line names one (" (file,line,stream)").
inline std::string errorText(const char* line)
{
    std::string text(line);
    if (text.rfind("ERROR: ", 0) == 0)
        text.erase(0, 7);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t site = text.rfind(" (");
    if (site != std::string::npos && text.back() == ')' && text.find(',', site) != std::string::npos)
        text.erase(site);
    return text;
}

// The calls' text after the light object's address ("%p, ...").
inline std::vector<std::string> lightArguments(const char* name)
{
    std::vector<std::string> out;
    for (const std::string& call : recordedNamed(name))
    {
        const size_t comma = call.find(", ");
        out.push_back(comma == std::string::npos ? call : call.substr(comma + 2, call.size() - comma - 3));
    }
    return out;
}

// One pass of one stage that shows colour channel 0 (times texture map 0
// when textured), with the given frame alpha mode.
inline cTechnique::cPass* makePass(bool textured, eFixedAlphaMode frameAlphaMode = FIXED_ALPHA_MODE_DISABLE)
{
    auto* pass = new cTechnique::cPass;
    pass->mFrameAlphaMode = frameAlphaMode;
    pass->setStageCount(1);
    auto* stage = new cTechnique::cStage;
    stage->mColourInputA = cTechnique::COLOURINPUT_ZERO;
    stage->mColourInputB = textured ? cTechnique::COLOURINPUT_TEXTURERGB : cTechnique::COLOURINPUT_ZERO;
    stage->mColourInputC = textured ? cTechnique::COLOURINPUT_VERTEXRGB : cTechnique::COLOURINPUT_ZERO;
    stage->mColourInputD = textured ? cTechnique::COLOURINPUT_ZERO : cTechnique::COLOURINPUT_VERTEXRGB;
    stage->mAlphaInputA = cTechnique::ALPHAINPUT_ZERO;
    stage->mAlphaInputB = cTechnique::ALPHAINPUT_ZERO;
    stage->mAlphaInputC = cTechnique::ALPHAINPUT_ZERO;
    stage->mAlphaInputD = cTechnique::ALPHAINPUT_VERTEXALPHA;
    stage->mClamp = true;
    stage->mTextureIndex = textured ? 0 : GX_TEXMAP_NULL;
    stage->mUVChannel = textured ? 0 : GX_TEXCOORD_NULL;
    stage->mMaterialTexturePass =
        textured ? cHcTextureStageState::MTP_0 : cHcTextureStageState::MTP_UNTEXTURED;
    pass->setStage(0, stage);
    if (textured)
    {
        // Texture coordinate 0 through the material's UV matrix (slot 30).
        pass->setTexGenCount(1);
        cTechnique::cTexGen texGen;
        texGen.mFunc = cTechnique::TEXGENFUNC_MATRIX2X4;
        texGen.mSource = cTechnique::TEXGENSRC_TEX0;
        texGen.mMatrix = cTechnique::TEXGENMTX_MATRIX0;
        pass->setTexGen(0, texGen);
    }
    return pass;
}

// A technique with the given vertex format and lights and `passes` passes
// (each as makePass gives it, the pass modes taken in order).
inline cTechnique* makeTechnique(cTechnique::eVertexFormat format,
                                 std::initializer_list<cTechnique::eLightType> lights, int passes = 1,
                                 bool textured = false, std::initializer_list<eFixedAlphaMode> modes = {})
{
    auto* technique = new cTechnique;
    technique->setVertexFormat(format);
    technique->setLightCount(static_cast<int>(lights.size()));
    int i = 0;
    for (cTechnique::eLightType type : lights)
        technique->setLight(i++, type);
    technique->setPassCount(passes);
    for (int p = 0; p < passes; ++p)
    {
        const eFixedAlphaMode mode =
            p < static_cast<int>(modes.size()) ? modes.begin()[p] : FIXED_ALPHA_MODE_DISABLE;
        technique->setPass(p, makePass(textured, mode));
    }
    return technique;
}

// The shader heaps, and the draw interface the materials program (its
// projection set, so that its fog state can be sent; the camera at the
// world's origin).
class MaterialTest : public shadertest::ShaderHeapTest
{
protected:
    void SetUp() override
    {
        ShaderHeapTest::SetUp();
        GXHostReset();
        cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
        draw.mCurrentMaterial = nullptr;
        draw.mWii.mLastFinalApplied = nullptr;
        draw.mFogEnabled = false;
        Mtx44 projection;
        C_MTXPerspective(projection, 44.0f, 640.0f / 448.0f, 0.25f, 100.0f);
        cFxMatrix4x4 viewToProjected;
        std::memcpy(viewToProjected.m, projection, sizeof projection);
        draw.mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::VIEW_SPACE,
                                                  cHcMatrixPipeline::PROJECTED_SPACE, viewToProjected);
        draw.mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                  cHcMatrixPipeline::VIEW_SPACE, gIdentity);
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
        draw.mCurrentMaterial = nullptr;
        draw.mWii.mLastFinalApplied = nullptr;
        ShaderHeapTest::TearDown();
    }
};

// With the draw start-up's clocks put back after each test.
class MaterialClockTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        mSavedFrame = gHcDrawFrameNo;
        mSavedTime = gHcSimulationTime;
    }
    void TearDown() override
    {
        gHcDrawFrameNo = mSavedFrame;
        gHcSimulationTime = mSavedTime;
        MaterialTest::TearDown();
    }
    // The next drawn frame, at time t.
    static void frameAt(float t)
    {
        ++gHcDrawFrameNo;
        gHcSimulationTime = t;
    }

    uint32_t mSavedFrame = 0;
    float mSavedTime = 0.0f;
};

} // namespace mattest
