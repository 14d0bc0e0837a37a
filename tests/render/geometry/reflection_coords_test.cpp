// Reflection texture coordinates: the mapping of a reflected direction, and
// one block of the dynamic buffer per reflection-mapped stage of the pass.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"
#include "render/geometry/vertex_type.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader_technique_wii.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;

cHcDrawInterface& draw()
{
    return cHcDrawInterface::mSingleInstance;
}

float beFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Must show: the reflected direction in view space picks the point of the
// environment image; a zero direction its centre.
TEST(ReflectionCoordsTest, ADirectionMapsAcrossTheImage)
{
    const struct
    {
        float direction[3];
        float s, t;
    } cases[] = {
        {{0, 0, 1}, 0.5f, 0.5f},
        {{1, 0, 0}, 1.0f, 0.5f},
        {{0, 1, 0}, 0.5f, 0.0f},
        {{0, 0, 0}, 0.5f, 0.5f},
        {{0, -3, 0}, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction[0] << " " << c.direction[1] << " " << c.direction[2]);
        float s = -1, t = -1;
        cHcDrawInterfaceWii::reflectionTexCoord(c.direction, s, t);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(t, c.t);
    }
}

class cTechniqueMaterial : public cHcBaseMaterial
{
public:
    void apply(unsigned int, cHcLightingRig*, bool) override {}
    void finalApply() override {}
    void unapply() override {}
    cHcBaseMaterial* clone() override { return nullptr; }
};

class ReflectionDrawTest : public PrimitiveSetHeaps
{
protected:
    void SetUp() override
    {
        PrimitiveSetHeaps::SetUp();
        startTestDisplay();
        draw().init();
        draw().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::OBJECT_SPACE,
                                                    cHcMatrixPipeline::WORLD_SPACE, gIdentity);
        draw().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                    cHcMatrixPipeline::VIEW_SPACE, gIdentity);
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        draw().mCurrentMaterial = nullptr;
        draw().shutdown();
        stopTestDisplay();
        PrimitiveSetHeaps::TearDown();
    }

    // A technique of one pass whose stages are mapped as given, on the
    // given channels.
    static cHcShaderTechniqueWii* technique(const std::vector<std::pair<bool, int>>& stages)
    {
        auto* technique = new cHcShaderTechniqueWii;
        technique->setPassCount(1);
        auto* pass = new cHcShaderTechniqueWii::cPass;
        pass->setStageCount(static_cast<int>(stages.size()));
        for (size_t i = 0; i < stages.size(); ++i)
        {
            auto* stage = new cHcShaderTechniqueWii::cStage;
            stage->mReflectionMapped = stages[i].first;
            stage->mUVChannel = stages[i].second;
            pass->setStage(static_cast<int>(i), stage);
        }
        technique->setPass(0, pass);
        return technique;
    }
};

// Must show: an unmapped stage takes no block; two mapped stages take one
// each, set on their own channels with stride 8. A surface facing the
// camera reflects the view ray straight back: the image's centre.
TEST_F(ReflectionDrawTest, EachMappedStageTakesABlockOnItsChannel)
{
    // Positions, normals and two texture coordinate arrays, separate: one
    // triangle 5 in front of the camera, facing it.
    sStrip strip;
    strip.format = HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_TEXCOORD0 | HC_VERTEX_TEXCOORD1;
    strip.vertices = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 2}};
    strip.arrays = {{floats({0, 0, 5, 1, 0, 5, 0, 1, 5})},
                    {floats({0, 0, -1})},
                    {floats({0, 0, 0, 0, 0, 0})},
                    {floats({0, 0, 0, 0, 0, 0})}};
    cHcPrimitiveSetDescWii* desc = build(strip);
    ASSERT_NE(desc, nullptr);
    cHcPrimitiveSet set(*desc);
    delete desc;
    ASSERT_NE(set.mData.mDisplayList, nullptr);

    const struct
    {
        const char* name;
        std::vector<std::pair<bool, int>> stages;
        uint32_t bytes;
        std::vector<int> channels;
    } cases[] = {
        {"unmapped", {{false, 0}}, 0, {}},
        // 3 vertices × 12 bytes, rounded to 64, per mapped stage.
        {"two mapped, one not", {{false, 0}, {true, 1}, {true, 0}}, 128, {1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTechniqueMaterial material;
        material.setShader(technique(c.stages));
        draw().setMaterial(&material, 0, nullptr);
        cHcDrawInterfaceWii& w = draw().mWii;
        const uint32_t before = w.mDynamicWriteOffset;
        uint8_t* const expectedBlock = w.mDynamicBuffers + before;
        GXHostSetRecording(true);
        draw().drawPrimitiveSet(set);
        GXHostSetRecording(false);
        EXPECT_EQ(w.mDynamicWriteOffset - before, c.bytes);
        std::vector<std::string> blockArrays;
        for (size_t i = 0; i < c.channels.size(); ++i)
        {
            char call[80];
            std::snprintf(call, sizeof call, "GXSetArray(%d, %p, 8)", 13 + c.channels[i],
                          static_cast<void*>(expectedBlock + 64 * i));
            blockArrays.push_back(call);
        }
        std::vector<std::string> recordedArrays;
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        {
            // The arrays set from the dynamic buffer (the set's own arrays
            // lie elsewhere).
            const std::string call = GXHostRecordedCall(i);
            int attribute = 0, stride = 0;
            void* base = nullptr;
            if (std::sscanf(call.c_str(), "GXSetArray(%d, %p, %d)", &attribute, &base, &stride) == 3 &&
                base >= w.mDynamicBuffers && base < w.mDynamicBuffers + 3 * w.mDynamicBufferSize)
                recordedArrays.push_back(call);
        }
        EXPECT_EQ(recordedArrays, blockArrays);
        if (!c.channels.empty())
        {
            EXPECT_EQ(beFloat(expectedBlock), 0.5f);
            EXPECT_EQ(beFloat(expectedBlock + 4), 0.5f);
        }
        draw().setMaterial(nullptr, 0, nullptr);
    }
}

} // namespace
